// The lyric dialogs against real dialogs under Xvfb: each main road, its cancel where it has one, what
// the stand-in lyrics window gets, and what happens after the window moved on to another track.
#include <gtest/gtest.h>
#include "dialog_harness.h"
#include "config/lyric_config.h"
#include "dialogs/dialog_association.h"
#include "dialogs/dialog_codepage.h"
#include "dialogs/dialog_config_editbox.h"
#include "dialogs/dialog_lyrics_info.h"
#include "dialogs/dialog_offset_adjust.h"
#include "host.h"
#include "fb/playlist.h"
#include "res/resource.h"
#include "search/lyric_data.h"
#include "search/lyric_sheet.h"
#include "store/profile_manager.h"
#include "test_files.h"
#include "test_paths.h"
#include <commctrl.h>
#include <fstream>
#include <sstream>

namespace {

// Drives real modal dialogs and checks what they show, store and send. A modal call blocks, so a
// test first queues its steps with Drive and then calls DoModal; the steps run inside the dialog's
// loop, copy what they see into local variables and press a button, and most checks follow once
// the loop has ended. The request number handed to a dialog stands for the track the lyrics window
// is on, and changing it during a step plays a track change. The association tests also write the
// profile XML before opening the dialog and read it back from disk afterwards.
const wchar_t kOffsetCaption[] = L"Adjust offset for this song";

TEST(OffsetDialog, ShowsTheOffsetAndAppliesTypedMillisecondsOnce) {
    recording_window window;
    lyric_config settings;
    lyric_sheet sheet;
    sheet.Parse(L"[00:01.00]one\r\n[00:02.00]two");
    // The sheet counts in seconds and the dialog in milliseconds: 0.5 is shown as "500", and the
    // typed "-1500" is stored as -1.5.
    sheet.offset = 0.5;
    uint32_t request = 7;
    // The key has to notice later changes of request, so the variable must live as long as the
    // dialog.
    dialog_offset_adjust dialog(window.hwnd, sheet, settings, lyric_request_key::Of(request));
    std::wstring shown;
    Drive({[&] {
               HWND d = FindDialog(kOffsetCaption);
               // Answering false makes the driver try this step again, which covers the time until
               // the dialog is open.
               if (!d) return false;
               shown = ItemText(d, IDC_OFFSET_EDIT);
               SaveScreen(d, L"offset");
               SetItemText(d, IDC_OFFSET_EDIT, L"-1500");
               // OK applies the value and leaves the dialog open, so the step can go on and the
               // modal call ends with IDCANCEL further down.
               SendMessageW(d, WM_COMMAND, IDOK, 0);
               SetItemText(d, IDC_OFFSET_EDIT, L"");  // an empty edit applies nothing
               SendMessageW(d, WM_COMMAND, IDOK, 0);
               PressButton(d, IDCANCEL);
               return true;
           }});
    EXPECT_EQ(IDCANCEL, dialog.DoModal(window.hwnd));
    ASSERT_TRUE(DriveFinished());
    EXPECT_EQ(L"500", shown);
    // Closing with Cancel does not take back an offset already applied.
    EXPECT_DOUBLE_EQ(-1.5, sheet.offset);
    // Only the start is compared, since Take may add "paint" after the name.
    ASSERT_EQ("text", window.Take().substr(0, 4));
    EXPECT_EQ(1, dialog.applied);
    // A filled-in length shows that the dialog stored its window placement.
    EXPECT_EQ(sizeof(WINDOWPLACEMENT), settings.offset_dialog_placement.length);
}

// After a track change the window's sheet holds another lyric; after a stop it is empty.
TEST(OffsetDialog, LeavesTheLyricAloneOnceTheWindowMovedOn) {
    recording_window window;
    lyric_config settings;
    lyric_sheet sheet;
    sheet.Parse(L"[00:01.00]one");
    uint32_t request = 7;
    dialog_offset_adjust dialog(window.hwnd, sheet, settings, lyric_request_key::Of(request));
    Drive({[&] {
        HWND d = FindDialog(kOffsetCaption);
        if (!d) return false;
        request = 8;  // a new track's search
        SetItemText(d, IDC_OFFSET_EDIT, L"300");
        SendMessageW(d, WM_COMMAND, IDOK, 0);
        // With the old number back the request matches again, so it is the emptied sheet alone
        // that must stop the second OK.
        request = 7;
        sheet.Clear();  // a stop
        SendMessageW(d, WM_COMMAND, IDOK, 0);
        PressButton(d, IDCANCEL);
        return true;
    }});
    dialog.DoModal(window.hwnd);
    ASSERT_TRUE(DriveFinished());
    // Neither OK counted as applied, and the window got no message from either.
    EXPECT_EQ(0, dialog.applied);
    EXPECT_EQ("", window.Take());
}

TEST(CodePageDialog, ReinterpretsTheSystemCodePagesBytes) {
    // Under the test's system code page 1252, "Ã©" are the bytes of UTF-8 "é".
    ASSERT_EQ(1252u, GetACP());
    // The text is turned into bytes of the system code page, and these are read as the chosen
    // page. U+00C0 is byte C0 in 1252, and C0 in 1251 is U+0410; C3 A9 read as UTF-8 is one
    // U+00E9. Page 0 means the system code page itself, so the text stays as it is.
    struct row {
        const wchar_t* text;
        UINT code_page;
        bool lossless;
        const wchar_t* expected;
    } rows[] = {
        {L"caf\u00c3\u00a9", 65001, true, L"caf\u00e9"},
        {L"plain", 65001, true, L"plain"},
        {L"\u00e9t\u00e9", 0, true, L"\u00e9t\u00e9"},
        {L"\u00c0", 1251, true, L"\u0410"},
        {L"", 65001, true, L""},
        // Not in 1252: Hebrew, and a letter 1252 only has a look-alike for (best fit would make it "A").
        {L"\u05e9\u05dc\u05d5\u05dd", 1252, false, L"unchanged"},
        {L"\u0100bc", 1252, false, L"unchanged"},
    };
    for (const row& r : rows) {
        // Set afresh for each row, so that a refused conversion shows it left the output alone.
        std::wstring out = L"unchanged";
        EXPECT_EQ(r.lossless, dialog_codepage::Reinterpret(r.text, r.code_page, out)) << r.code_page;
        EXPECT_EQ(r.expected, out) << r.code_page;
    }
}

// Finds the first entry that begins with the given text, as entries carry more than the bare
// number. Gives -1 when none does or the list is empty.
int ComboIndexOf(HWND d, int id, const wchar_t* starts) {
    int n = (int)SendDlgItemMessageW(d, id, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; i++) {
        wchar_t text[256] = L"";
        SendDlgItemMessageW(d, id, CB_GETLBTEXT, i, (LPARAM)text);
        if (wcsncmp(text, starts, wcslen(starts)) == 0) return i;
    }
    return -1;
}

TEST(CodePageDialog, PreviewFollowsTheChoiceAndOkSendsPageAndText) {
    recording_window window;
    lyric_config settings;
    uint32_t request = 3;
    dialog_codepage dialog(window.hwnd, L"[00:01.00]\u00c0\u00c1", settings, lyric_request_key::Of(request));
    std::wstring preview;
    // Stays -1 if the step never ran or found no entry; the assertion after the loop catches both.
    int utf8 = -1;
    Drive({[&] {
        HWND d = FindDialog(L"Codepage");
        if (!d) return false;
        EXPECT_GE(ComboIndexOf(d, IDC_CODEPAGE_LIST, L"1252"), 0);
        utf8 = ComboIndexOf(d, IDC_CODEPAGE_LIST, L"1251");
        // The choice comes before the preview is read, as the preview has to follow it without OK
        // being pressed.
        SelectCombo(d, IDC_CODEPAGE_LIST, utf8);
        preview = ItemText(d, IDC_CODEPAGE_PREVIEW);
        SaveScreen(d, L"codepage");
        PressButton(d, IDOK);
        return true;
    }});
    EXPECT_EQ(IDOK, dialog.DoModal(window.hwnd));
    ASSERT_TRUE(DriveFinished());
    ASSERT_GE(utf8, 0);
    EXPECT_EQ(L"[00:01.00]\u0410\u0411", preview);
    // One message carries both results: the page as its number and the converted lyric as its
    // text. The assertion also protects the reads of messages[0].
    ASSERT_EQ(1u, window.messages.size());
    EXPECT_EQ("codepage", window.messages[0].name);
    EXPECT_EQ(1251u, window.messages[0].wparam);
    EXPECT_EQ(L"[00:01.00]\u0410\u0411", window.messages[0].text);
    // The chosen position is kept in the settings for a later opening.
    EXPECT_EQ(utf8, settings.code_page_index);
}

TEST(CodePageDialog, KeepsALyricTheSystemCodePageCannotHold) {
    // The multi-language sample's kind of text: under 1252 every non-Latin letter would become "?".
    recording_window window;
    lyric_config settings;
    uint32_t request = 3;
    // Latin, Hebrew, Arabic and Chinese in one lyric: a single letter outside 1252 is enough to
    // refuse the whole text, so the Latin line is not converted by itself.
    const std::wstring text = L"[00:01.00]Hello\r\n[00:02.00]\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627 \u4f60\u597d";
    dialog_codepage dialog(window.hwnd, text, settings, lyric_request_key::Of(request));
    std::wstring preview, selected;
    Drive({[&] {
        HWND d = FindDialog(L"Codepage");
        if (!d) return false;
        // Read before the selection below changes it, to see what the dialog chose when it opened.
        selected = ItemText(d, IDC_CODEPAGE_LIST);
        SelectCombo(d, IDC_CODEPAGE_LIST, ComboIndexOf(d, IDC_CODEPAGE_LIST, L"1252"));
        preview = ItemText(d, IDC_CODEPAGE_PREVIEW);
        SaveScreen(d, L"codepage-kept");
        PressButton(d, IDOK);
        return true;
    }});
    EXPECT_EQ(IDOK, dialog.DoModal(window.hwnd));
    ASSERT_TRUE(DriveFinished());
    // The preview shows the notice, a line break and the lyric unchanged, although the page picked
    // was the system's own.
    EXPECT_EQ(std::wstring(dialog_codepage::kNotInSystemCodePage) + L"\r\n" + text, preview);
    EXPECT_EQ("", window.Take()) << "OK sends nothing";
    EXPECT_EQ(L"1252", selected.substr(0, 4)) << "the list starts at the code page in use, not at its first entry";
}

TEST(CodePageDialog, ListSelectsTheCodePageInUseBeforeTheStoredIndex) {
    recording_window window;
    // Without an assumed page the system's 1252 is selected. With one, its entry wins over the
    // stored index: 1251 is selected although the index says 0. A page that no entry has falls
    // back to the index, here 2.
    struct row {
        bool assume;
        int code_page, index;
        const wchar_t* selected;  // the entry's start
    } rows[] = {{false, 0, 0, L"1252"}, {true, 1251, 0, L"1251"}, {true, 1250, 3, L"1250"}, {true, 424242, 2, nullptr}};
    for (const row& r : rows) {
        lyric_config settings;
        settings.assume_code_page = r.assume;
        settings.code_page = r.code_page;
        settings.code_page_index = r.index;
        // No request key is passed here; the dialog is only opened, read and cancelled.
        dialog_codepage dialog(window.hwnd, L"text", settings);
        std::wstring selected, at_index;
        Drive({[&] {
            HWND d = FindDialog(L"Codepage");
            if (!d) return false;
            selected = ItemText(d, IDC_CODEPAGE_LIST);
            wchar_t entry[256] = L"";
            // Fetches the entry at the stored index in the same step, as the list is gone once the
            // dialog closes. The last row compares against it.
            SendDlgItemMessageW(d, IDC_CODEPAGE_LIST, CB_GETLBTEXT, r.index, (LPARAM)entry);
            at_index = entry;
            PressButton(d, IDCANCEL);
            return true;
        }});
        dialog.DoModal(window.hwnd);
        ASSERT_TRUE(DriveFinished());
        if (r.selected) EXPECT_EQ(0u, selected.find(r.selected)) << selected;
        else EXPECT_EQ(at_index, selected) << "no entry is that page: the stored index";
    }
}

TEST(CodePageDialog, OkAfterATrackChangeSendsNothingAndCancelNeither) {
    recording_window window;
    lyric_config settings;
    uint32_t request = 3;
    for (int button : {IDOK, IDCANCEL}) {
        // The key is made anew in each round from the current number, 3 and then 4, so both
        // dialogs start out valid and lose their track only in the step.
        dialog_codepage dialog(window.hwnd, L"text", settings, lyric_request_key::Of(request));
        Drive({[&] {
            HWND d = FindDialog(L"Codepage");
            if (!d) return false;
            request++;
            PressButton(d, button);
            return true;
        }});
        // OK still closes the dialog with IDOK after a track change; what is left out is the
        // message to the window, checked once for both rounds below.
        EXPECT_EQ(button, dialog.DoModal(window.hwnd));
        EXPECT_TRUE(DriveFinished());
    }
    EXPECT_EQ("", window.Take());
}

TEST(LyricsInfoDialog, NamesKindAndQuality) {
    EXPECT_STREQ(L"Tag", dialog_lyrics_info::KindText(0));
    EXPECT_STREQ(L"Association", dialog_lyrics_info::KindText(1));
    EXPECT_STREQ(L"File search", dialog_lyrics_info::KindText(2));
    EXPECT_STREQ(L"Internet", dialog_lyrics_info::KindText(3));
    // Numbers outside the known ones, 4 for the kind and 7 for the quality, give "Unknown" rather
    // than failing.
    EXPECT_STREQ(L"Unknown", dialog_lyrics_info::KindText(4));
    EXPECT_STREQ(L"Bad", dialog_lyrics_info::QualityText(0));
    EXPECT_STREQ(L"Medium", dialog_lyrics_info::QualityText(1));
    EXPECT_STREQ(L"Good", dialog_lyrics_info::QualityText(2));
    EXPECT_STREQ(L"Unknown", dialog_lyrics_info::QualityText(7));

    lyric_data lyric;
    lyric.kind = lyric_kind_online;
    lyric.path = L"http://127.0.0.1/x.lrc";
    lyric.synced = true;
    lyric.quality = 2;
    dialog_lyrics_info dialog(lyric);
    std::wstring texts[4];
    Drive({[&] {
        HWND d = FindDialog(L"About current lyrics");
        if (!d) return false;
        int ids[] = {IDC_INFO_KIND, IDC_INFO_SOURCE, IDC_INFO_SYNCED, IDC_INFO_QUALITY};
        for (int i = 0; i < 4; i++) texts[i] = ItemText(d, ids[i]);
        SaveScreen(d, L"lyrics_info");
        PressButton(d, IDOK);
        return true;
    }});
    EXPECT_EQ(IDOK, dialog.DoModal(nullptr));
    EXPECT_EQ(L"Internet", texts[0]);
    EXPECT_EQ(L"http://127.0.0.1/x.lrc", texts[1]);
    EXPECT_EQ(L"Yes", texts[2]);
    EXPECT_EQ(L"Good", texts[3]);
}

// Answers the message box that opens next with its only button, noting its text.
std::function<bool()> AnswerMessageBox(std::wstring& text) {
    return [&text] {
        HWND box = FindDialog(L"");
        // Item 0xFFFF holds the message. Asking for it tells the message box from another window
        // without a caption, and until it exists the step is tried again.
        if (!box || !GetDlgItem(box, 0xFFFF)) return false;
        text = ItemText(box, 0xFFFF);
        PressButton(box, IDOK);
        return true;
    };
}

TEST(EditBox, NewPairNeedsAFreshNameInAnyCase) {
    string_pair_list list = {{L"title", L"%title%"}};
    string_pair pair;
    // The last argument marks a new pair, whose name can be typed; with false the name field is
    // read-only, as the next test shows.
    dialog_config_editbox dialog(pair, list, true);
    std::wstring empty_name, duplicate;
    HWND d = nullptr;
    Drive({[&] {
               // Kept outside the step because the later steps go on with the same dialog after a
               // message box has closed.
               d = FindDialog(L"Edit box");
               if (!d) return false;
               SetItemText(d, IDC_EDIT_VALUE, L"%artist%");
               PressButton(d, IDOK);
               return true;
           },
           AnswerMessageBox(empty_name),
           [&] {
               // Differs from the listed "title" only in case and must still be refused as a
               // duplicate.
               SetItemText(d, IDC_EDIT_NAME, L"Title");
               PressButton(d, IDOK);
               return true;
           },
           AnswerMessageBox(duplicate),
           [&] {
               SetItemText(d, IDC_EDIT_NAME, L"Artist");
               PressButton(d, IDOK);
               return true;
           }});
    EXPECT_EQ(IDOK, dialog.DoModal(nullptr));
    ASSERT_TRUE(DriveFinished());
    EXPECT_EQ(L"Please enter a valid name.", empty_name);
    EXPECT_EQ(L"View of this name already exists. Please enter another one.", duplicate);
    // The value typed in the first step has survived both refusals.
    EXPECT_EQ((string_pair{L"Artist", L"%artist%"}), pair);
}

TEST(EditBox, ExistingPairKeepsItsNameShowsThePreviewAndCancelChangesNothing) {
    // The track has to be playing, because the preview formats the playing track first.
    MakeTrack(L"edit box.mp3", "artist=Ann\ntitle=Song\n", true);
    string_pair_list list = {{L"title", L"%title%"}};
    string_pair pair = list[0];
    std::wstring preview, typed_preview;
    bool name_read_only = false;
    // Cancel goes first, while pair still equals the list's entry; after the OK round it is
    // changed and could no longer show that Cancel leaves it alone.
    for (int button : {IDCANCEL, IDOK}) {
        dialog_config_editbox dialog(pair, list, false);
        Drive({[&] {
            HWND d = FindDialog(L"Edit box");
            if (!d) return false;
            name_read_only = (GetWindowLongW(GetDlgItem(d, IDC_EDIT_NAME), GWL_STYLE) & ES_READONLY) != 0;
            preview = ItemText(d, IDC_EDIT_PREVIEW);
            SetItemText(d, IDC_EDIT_VALUE, L"%artist% - %title%");
            // The preview follows the typing at once, before a button is pressed: "Song" becomes
            // "Ann - Song".
            typed_preview = ItemText(d, IDC_EDIT_PREVIEW);
            if (button == IDOK) SaveScreen(d, L"edit_box");
            PressButton(d, button);
            return true;
        }});
        EXPECT_EQ(button, dialog.DoModal(nullptr));
        if (button == IDCANCEL) EXPECT_EQ(list[0], pair);
    }
    // The player is shared by the dialog tests, and a track left playing would also decide the
    // preview in other tests.
    StopPlayback();
    EXPECT_TRUE(name_read_only);
    EXPECT_EQ(L"Song", preview);
    EXPECT_EQ(L"Ann - Song", typed_preview);
    EXPECT_EQ((string_pair{L"title", L"%artist% - %title%"}), pair);
}

// With nothing playing the preview takes a track from the playlists: the active one's first selected entry,
// else its first entry, else the first entry of the first playlist that has one.
TEST(EditBox, PreviewWithoutPlaybackUsesATrackFromThePlaylists) {
    StopPlayback();
    auto playlists = standard_api_create_t<playlist_manager>();
    const size_t before = playlists->get_playlist_count();
    // A track in an existing playlist would be found before the ones added here and spoil the
    // first two steps.
    for (size_t p = 0; p < before; p++) ASSERT_EQ(0u, playlists->playlist_get_item_count(p)) << "the player's own playlists";
    // SIZE_MAX appends, so this playlist comes before the active one and both come after those
    // that were there already.
    const size_t first = playlists->create_playlist("sample first", SIZE_MAX);
    const size_t active = playlists->create_playlist("sample active", SIZE_MAX);
    metadb_handle_ptr a = MakeTrack(L"sample a.mp3", "title=Alpha\n", false);
    metadb_handle_ptr b = MakeTrack(L"sample b.mp3", "title=Beta\n", false);
    metadb_handle_ptr c = MakeTrack(L"sample c.mp3", "title=Gamma\n", false);
    playlists->set_active_playlist(active);
    // The changes add up. Once Gamma is in the other playlist, adding Alpha and Beta to the active
    // one makes Alpha win as its first entry; then a second Beta, added as selected, beats Alpha
    // although it stands last.
    struct step {
        const char* what;
        std::function<void()> change;
        const wchar_t* preview;
    } steps[] = {
        {"every playlist empty", [] {}, L""},
        {"another playlist's first entry", [&] { playlists->playlist_add_items(first, metadb_handle_list{c}, false); }, L"Gamma"},
        {"the active playlist's first entry", [&] { playlists->playlist_add_items(active, metadb_handle_list{a, b}, false); },
         L"Alpha"},
        {"its first selected entry", [&] { playlists->playlist_add_items(active, metadb_handle_list{b}, true); }, L"Beta"},
    };
    string_pair_list list;
    for (const step& st : steps) {
        SCOPED_TRACE(st.what);
        st.change();
        string_pair pair{L"p", L"%title%"};
        dialog_config_editbox dialog(pair, list, false);
        // Tells a preview that was never read from one that is empty, which is what the first step
        // expects.
        std::wstring preview = L"(not shown)";
        Drive({[&] {
            HWND d = FindDialog(L"Edit box");
            if (!d) return false;
            preview = ItemText(d, IDC_EDIT_PREVIEW);
            PressButton(d, IDCANCEL);
            return true;
        }});
        dialog.DoModal(nullptr);
        ASSERT_TRUE(DriveFinished());
        EXPECT_EQ(st.preview, preview);
    }
    // Removed from the higher index down, so that the index of the other playlist stays valid.
    playlists->remove_playlist(active);
    playlists->remove_playlist(first);
    EXPECT_EQ(before, playlists->get_playlist_count());
}

// Gives each test an emptied folder and writes the profile's XML by hand. The profile manager
// keeps a document in memory, so it is told to forget it after each write; otherwise the dialog
// could show the associations of an earlier test.
class AssociationDialog : public ::testing::Test {
protected:
    void SetUp() override {
        m_xml = TestPlayer().profile_dir() + L"\\brisquel.xml";
        LyricProfileManager::ForgetKeptDocument();
        m_dir = test_scratch_path(L"association_dialog");
        // The scratch folder is created but not emptied by the call above, and a leftover file
        // would make a lyric that should be gone exist.
        test_remove_tree(m_dir);
        CreateDirectoryW(m_dir.c_str(), nullptr);
    }
    std::wstring File(const wchar_t* name) {
        std::wstring p = m_dir + L"\\" + name;
        WriteTestFile(p, "[00:01.00]x");
        return p;
    }
    // The elements go into the file as they are, without escaping, so names used here must not
    // contain XML's special characters.
    void Profile(const std::wstring& elements) {
        WriteTestFile(m_xml, "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\r\n\r\n<Lyrics>\r\n" +
                                 fb_utf8(elements) + "</Lyrics>\r\n");
        LyricProfileManager::ForgetKeptDocument();
    }
    // A null for disabled leaves the attribute out altogether, which is a case of its own beside
    // "true" and "false".
    static std::wstring Element(const std::wstring& src, const std::wstring& file, const wchar_t* disabled,
                                const wchar_t* index = L"0") {
        std::wstring e = L"<Association src=\"" + src + L"\" index=\"" + index + L"\"";
        if (disabled) e += std::wstring(L" disabled=\"") + disabled + L"\"";
        return e + L">" + file + L"</Association>\r\n";
    }
    // Reads the file itself, not the manager's copy, so the checks see what was really saved.
    std::string Xml() {
        std::ifstream f(m_xml.c_str(), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Opens the dialog, runs steps on it, closes it.
    void Run(lyric_config& settings, std::function<void(HWND)> steps) {
        dialog_association dialog(settings);
        Drive({[&] {
            HWND d = FindDialog(L"Lyrics associations");
            if (!d) return false;
            steps(d);
            PressButton(d, IDCANCEL);
            return true;
        }});
        EXPECT_EQ(IDCANCEL, dialog.DoModal(nullptr));
        EXPECT_TRUE(DriveFinished());
    }
    // The calling step holds up the dialog's own loop, so messages have to be dispatched here for
    // the check to finish. Gives up after 400 rounds of 5 ms, about two seconds, without reporting
    // it; the callers' checks then fail on what they read.
    static void PumpUntilEnabled(HWND d, int id) {
        for (int i = 0; i < 400 && !ItemEnabled(d, id); i++) {
            MSG msg;
            // Not the driver's own timer: its steps must not run inside one another.
            while (PeekMessageW(&msg, nullptr, 0, WM_TIMER - 1, PM_REMOVE) ||
                   PeekMessageW(&msg, nullptr, WM_TIMER + 1, 0xFFFF, PM_REMOVE)) {
                // Handles dialog keys as the modal loop would; other messages take the usual way.
                if (!IsDialogMessageW(d, &msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
            }
            Sleep(5);
        }
    }
    std::wstring m_xml, m_dir;
};

// At the default size (no placement stored) every column shows its header and Index is wholly in view:
// File and Lyrics share the list's width.
TEST_F(AssociationDialog, ColumnsFitTheListAtItsDefaultSize) {
    std::wstring track = File(L"a.mp3"), lyric = File(L"a.lrc");
    Profile(Element(track, lyric, L"false"));
    lyric_config settings;
    int widths[3] = {}, header[3] = {};
    RECT client = {};
    Run(settings, [&](HWND d) {
        HWND list = GetDlgItem(d, IDC_ASSOCIATION_LIST);
        GetClientRect(list, &client);
        const wchar_t* titles[3] = {L"File", L"Lyrics", L"Index"};
        for (int i = 0; i < 3; i++) {
            widths[i] = (int)SendMessageW(list, LVM_GETCOLUMNWIDTH, i, 0);
            // The message measures the text alone, so 12 pixels are added as room around it in the
            // header.
            header[i] = (int)SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, (LPARAM)titles[i]) + 12;
        }
        SaveScreen(d, L"association_default");
    });
    for (int i = 0; i < 3; i++) EXPECT_GE(widths[i], header[i]) << "column " << i;
    // A client rectangle starts at 0, so its right edge is the width the three columns may fill.
    EXPECT_LE(widths[0] + widths[1] + widths[2], client.right) << "Index ends inside the list";
}

TEST_F(AssociationDialog, ListsEnabledRowsAndRemoveAllMarksOnlyTheGoneOnes) {
    std::wstring track = File(L"a.mp3"), lyric = File(L"a.lrc"), other = File(L"b.mp3");
    // This file is never created, which makes the second association the one with a missing lyric.
    std::wstring gone = m_dir + L"\\gone.lrc";
    // Two of the four are listed: "False" and "false" count as enabled in either spelling, while a
    // missing attribute and "true" keep the others out.
    Profile(Element(track, lyric, L"False") + Element(other, gone, L"false") + Element(track, lyric, nullptr, L"1") +
            Element(other, lyric, L"true", L"2"));
    lyric_config settings;
    int rows = 0;
    std::wstring cells[2];
    bool disabled_while_checking = false;
    Run(settings, [&](HWND d) {
        rows = (int)SendDlgItemMessageW(d, IDC_ASSOCIATION_LIST, LVM_GETITEMCOUNT, 0, 0);
        // A size other than the default, so that the second opening can show it was restored.
        SetWindowPos(d, nullptr, 0, 0, 700, 520, SWP_NOMOVE | SWP_NOZORDER);
        SaveScreen(d, L"association");
        ClickItem(d, IDC_ASSOCIATION_REMOVE_ALL);
        // Read straight after the click and before messages are pumped, while the check is still
        // under way.
        disabled_while_checking = !ItemEnabled(d, IDC_ASSOCIATION_REMOVE_ALL);
        PumpUntilEnabled(d, IDC_ASSOCIATION_REMOVE_ALL);
        cells[0] = ListCell(d, IDC_ASSOCIATION_LIST, 0, 1);
        cells[1] = ListCell(d, IDC_ASSOCIATION_LIST, 1, 1);
    });
    EXPECT_EQ(2, rows);
    EXPECT_TRUE(disabled_while_checking);
    EXPECT_EQ(lyric, cells[0]);
    // A removed association keeps its row with an empty lyric cell, so the row numbers do not
    // shift while the dialog is open.
    EXPECT_EQ(L"", cells[1]);
    std::string xml = Xml();
    EXPECT_NE(std::string::npos, xml.find(fb_utf8(track).c_str()));
    EXPECT_EQ(std::string::npos, xml.find("gone.lrc")) << xml;
    EXPECT_NE(std::string::npos, xml.find("disabled=\"true\"")) << "the disabled one is not listed, so it stays";
    EXPECT_EQ(sizeof(WINDOWPLACEMENT), settings.association_dialog_placement.length);

    // The placement and column widths come back at the next opening.
    settings.association_file_column_width = 123;
    RECT before = settings.association_dialog_placement.rcNormalPosition, after = {};
    int width = 0;
    Run(settings, [&](HWND d) {
        width = (int)SendDlgItemMessageW(d, IDC_ASSOCIATION_LIST, LVM_GETCOLUMNWIDTH, 0, 0);
        GetWindowRect(d, &after);
    });
    EXPECT_EQ(123, width);
    // Compares widths, not positions, as the stored rectangle may be counted from the work area
    // and the window's from the screen.
    EXPECT_EQ(before.right - before.left, after.right - after.left);
}

TEST_F(AssociationDialog, RemoveMarksTheSelectionAndAnEmptyListReenablesAtOnce) {
    std::wstring track = File(L"c.mp3"), lyric = File(L"c.lrc");
    Profile(Element(track, lyric, L"false"));
    lyric_config settings;
    Run(settings, [&](HWND d) {
        LVITEMW state = {};
        // The mask names the bits to change and the state gives their values; both need the flag
        // or the row would not become selected.
        state.stateMask = state.state = LVIS_SELECTED;
        SendDlgItemMessageW(d, IDC_ASSOCIATION_LIST, LVM_SETITEMSTATE, 0, (LPARAM)&state);
        ClickItem(d, IDC_ASSOCIATION_REMOVE);
        // Unlike "remove all", this needs no check of the files: the lyric exists, and its cell is
        // empty as soon as the click returns.
        EXPECT_EQ(L"", ListCell(d, IDC_ASSOCIATION_LIST, 0, 1));
        SendMessageW(d, WM_COMMAND, IDOK, 0);  // Enter does not close it
        EXPECT_TRUE(IsWindowVisible(d));
    });
    EXPECT_EQ(std::string::npos, Xml().find("c.lrc"));

    Run(settings, [&](HWND d) {
        // The row that was only blanked before is gone at the next opening, since its association
        // is no longer listed.
        EXPECT_EQ(0, SendDlgItemMessageW(d, IDC_ASSOCIATION_LIST, LVM_GETITEMCOUNT, 0, 0));
        ClickItem(d, IDC_ASSOCIATION_REMOVE_ALL);
        PumpUntilEnabled(d, IDC_ASSOCIATION_REMOVE_ALL);
        EXPECT_TRUE(ItemEnabled(d, IDC_ASSOCIATION_REMOVE_ALL));
    });
}

// A filesystem that refuses every look, as a share that is down or an access error does.
class refusing_filesystem : public filesystem {
public:
    bool is_our_path(const char* path) override { return strncmp(path, "refused://", 10) == 0; }
    bool get_canonical_path(const char* path, string8& out) override { out = path; return true; }
    bool get_display_path(const char* path, string8& out) override { out = path; return true; }
    void open(file_ptr&, const char*, t_open_mode, abort_callback&) override { Refuse(); }
    void remove(const char*, abort_callback&) override { Refuse(); }
    void move(const char*, const char*, abort_callback&) override { Refuse(); }
    bool is_remote(const char*) override { return true; }
    // Throws instead of reporting that the file does not exist: "no answer" and "not there" must
    // stay different for the caller.
    void get_stats(const char*, t_filestats&, bool&, abort_callback&) override { Refuse(); }
    void create_directory(const char*, abort_callback&) override { Refuse(); }
    void list_directory(const char*, directory_callback&, abort_callback&) override { Refuse(); }
    bool supports_content_types() override { return false; }
    bool relative_path_create(const char*, const char*, string8&) override { return false; }
    bool relative_path_parse(const char*, const char*, string8&) override { return false; }

private:
    [[noreturn]] static void Refuse() { throw exception_io_denied(); }
};
// Registers the one instance during static initialisation, which is how the player's services come
// to find it by path.
service_factory_single_t<refusing_filesystem> g_refusing_filesystem;

TEST_F(AssociationDialog, ACheckThatCannotTellKeepsTheRow) {
    std::wstring track = File(L"d.mp3");
    // One row has a lyric that cannot be looked at, the other a track that cannot; in both the
    // other file exists. Neither counts as gone, so both rows must keep their lyric.
    Profile(Element(track, L"refused://share/d.lrc", L"false") + Element(L"refused://share/e.mp3", File(L"e.lrc"), L"false"));
    lyric_config settings;
    std::wstring cells[2];
    Run(settings, [&](HWND d) {
        ClickItem(d, IDC_ASSOCIATION_REMOVE_ALL);
        PumpUntilEnabled(d, IDC_ASSOCIATION_REMOVE_ALL);
        for (int row = 0; row < 2; row++) cells[row] = ListCell(d, IDC_ASSOCIATION_LIST, row, 1);
    });
    EXPECT_EQ(L"refused://share/d.lrc", cells[0]);
    EXPECT_EQ(m_dir + L"\\e.lrc", cells[1]);
    // The row is kept in the saved file too, not just on the screen.
    EXPECT_NE(std::string::npos, Xml().find("refused://share/d.lrc"));
}

}  // namespace
