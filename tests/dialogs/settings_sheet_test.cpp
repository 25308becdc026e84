// The settings sheet and its pages under Xvfb: the sheet's life, every kind of control against its field
// as the pages read them, the notifications the stand-in lyrics window gets, the pair lists, import and
// export of display-settings files, and the preferences page's switches.
#include <gtest/gtest.h>
#include "dialog_harness.h"
#include "config/lyric_config.h"
#include "config/verbose_log.h"
#include "dialogs/settings/dialog_config.h"
#include "dialogs/settings/dialog_page_format.h"
#include "dialogs/settings/uie_lyrics_config.h"
#include "config/prefs_tab.h"
#include "dialogs/settings/settings_file.h"
#include "res/resource.h"
#include "test_files.h"
#include "test_paths.h"
#include "wpf/helpers/common_dialogs.h"
#include <commctrl.h>

namespace {

// The caption by which FindDialog picks the sheet out from other windows; a sheet with another
// title would never be found and the steps would not start.
const wchar_t kSheet[] = L"brisquel Settings";
// The values serve both as tab positions for TCM_SETCURSEL and as subscripts into the sheet's
// pages, so their order must match the sheet's own. tab_display is 3, for example, and the fourth
// caption read below is "Display".
enum { tab_setting, tab_internet, tab_databases, tab_display, tab_format, tab_misc };

// The sheet that opens next: each step gets the page of its tab, shown.
struct sheet_driver {
    // Borrowed, not owned: the sheet is a local of whoever runs it and must outlive the driver.
    dialog_config* sheet;
    // Looked up afresh at each call. It gives null until the sheet is up, which the first step of
    // a drive uses to tell whether to wait.
    HWND Window() const { return FindDialog(kSheet); }
    // Selecting a tab by message does not make the tab control notify its parent, so the change
    // notification is sent by hand. SendMessageW returns after the sheet has handled it, so the
    // page's handle is read once the switch is done.
    HWND Page(int tab) const {
        HWND w = Window();
        SendDlgItemMessageW(w, IDC_SHEET_TAB, TCM_SETCURSEL, tab, 0);
        NMHDR n = {GetDlgItem(w, IDC_SHEET_TAB), IDC_SHEET_TAB, (UINT)TCN_SELCHANGE};
        SendMessageW(w, WM_NOTIFY, IDC_SHEET_TAB, reinterpret_cast<LPARAM>(&n));
        return sheet->pages[tab]->hwnd;
    }
};

// Runs the sheet on settings with steps(page driver) played once it is open, then closes it with OK.
void RunSheet(lyric_config& settings, recording_window& window, std::function<void(sheet_driver&)> steps) {
    // The sheet gets a pointer to the caller's record and writes into it while open, so steps can
    // check fields before OK is pressed.
    dialog_config sheet(&settings, window.hwnd);
    sheet_driver driver{&sheet};
    // The step is queued before Run, because Run does not return until the sheet is closed.
    // Returning false while no sheet is found asks to be called again later.
    Drive({[&] {
        if (!driver.Window()) return false;
        // Drops the notifications sent while the sheet was opening, so that the first Take in a
        // step shows just what that step caused.
        window.Take();
        steps(driver);
        PressButton(driver.Window(), IDOK);
        return true;
    }});
    EXPECT_EQ(IDOK, sheet.Run());
    // Without this check a sheet that closed before the steps were played could pass with their
    // expectations never tested.
    EXPECT_TRUE(DriveFinished());
}

// The record starts on the Display tab and the steps leave the sheet on Online search, so the
// stored tab has to go from 3 to 1. A tab that was read but not written back, or the reverse,
// shows up.
TEST(SettingsSheet, SixPagesInOrderTheLastTabAndOneSheetAtATime) {
    recording_window window;
    lyric_config settings;
    settings.settings_tab = tab_display;
    std::vector<std::wstring> tabs;
    // The starting values of these three differ from what is expected (3, -1 and true), so a step
    // that never ran cannot pass by accident.
    int selected = -1;
    INT_PTR second = 0;
    bool open_flag = false;
    RunSheet(settings, window, [&](sheet_driver& d) {
        HWND w = d.Window();
        for (int i = 0; i < 6; i++) {
            wchar_t text[64] = L"";
            TCITEMW item = {};
            // With TCIF_TEXT the tab control copies the caption into the buffer given here, at
            // most cchTextMax characters including the terminator.
            item.mask = TCIF_TEXT;
            item.pszText = text;
            item.cchTextMax = 64;
            SendDlgItemMessageW(w, IDC_SHEET_TAB, TCM_GETITEMW, i, (LPARAM)&item);
            tabs.push_back(text);
        }
        // Read before the first Page call, which would move the selection away from the tab the
        // sheet opened on.
        selected = (int)SendDlgItemMessageW(w, IDC_SHEET_TAB, TCM_GETCURSEL, 0, 0);
        open_flag = settings.settings_sheet_open;
        // A separate object that shares just the settings record and the owner window with the
        // open sheet. If its Run did open a sheet, the call would not return here until that sheet
        // closed.
        dialog_config again(&settings, window.hwnd);
        second = again.Run();  // refused while this one is open
        for (int tab = 0; tab < 6; tab++) {
            d.Page(tab);
            static const wchar_t* names[] = {L"sheet_search", L"sheet_online", L"sheet_services",
                                             L"sheet_display", L"sheet_fallback", L"sheet_misc"};
            SaveScreen(w, names[tab]);
        }
        d.Page(tab_internet);
        // Visiting the pages has sent notifications of its own. Dropping them leaves just what
        // closing the sheet sends for the comparison at the end.
        window.Take();
    });
    EXPECT_EQ((std::vector<std::wstring>{L"Lyrics search", L"Online search", L"Online services", L"Display",
                                         L"Fallback text", L"Misc"}),
              tabs);
    EXPECT_EQ(tab_display, selected);
    EXPECT_TRUE(open_flag);
    EXPECT_EQ(-1, second);
    EXPECT_FALSE(settings.settings_sheet_open);
    EXPECT_EQ(tab_internet, settings.settings_tab);
    EXPECT_EQ("timer timer", window.Take()) << "\"Online services\" and \"Fallback text\" restart the timer as they close";
}

// The bad owner makes window creation fail, so Run comes back without a sheet and needs no driving
// steps. A flag left set would have the record claim that a sheet is still open.
TEST(SettingsSheet, TheOpenFlagIsClearedWhenTheSheetCannotBeMade) {
    lyric_config settings;
    dialog_config sheet(&settings, (HWND)(INT_PTR)0x1234);  // no such owner window
    sheet.Run();
    EXPECT_FALSE(settings.settings_sheet_open);
}

// Expectations inside the steps run while the sheet is still open, so they prove that a control
// writes its field at once and not at OK. Shown texts and notifications are kept in locals and
// compared after the sheet has closed.
TEST(SettingsPages, ControlsStoreTheirFieldsByTheReadingRules) {
    recording_window window;
    lyric_config settings;
    // These stored values are picked to differ from the combo positions they show at, or to
    // conflict: an edge style of 2 is set together with a transparent background, under which the
    // page must show position 0.
    settings.tag_fallback_scheme = 4;
    settings.proxy_access_type = 1;
    settings.transparent_background = true;
    settings.edge_style = 2;
    settings.save_name_pattern = L"%title%";
    std::wstring fallback_shown, proxy_shown, depth_text, fuzzy_text, preview_before, preview_after;
    int edge_shown = -1;
    std::string edge_sent, vertical_sent, line_sent, align_sent, scroll_sent, unsynced_sent;
    RunSheet(settings, window, [&](sheet_driver& d) {
        HWND p = d.Page(tab_internet);
        // The timeout is held between 250 and 5000: 10 is stored as 250 and 9000 as 5000. Text
        // without a number changes nothing, so "abc" leaves the 5000 of the step before.
        SetItemText(p, IDC_TIMEOUT, L"10");
        EXPECT_EQ(250, settings.timeout_ms);
        SetItemText(p, IDC_TIMEOUT, L"9000");
        EXPECT_EQ(5000, settings.timeout_ms);
        SetItemText(p, IDC_TIMEOUT, L"abc");
        EXPECT_EQ(5000, settings.timeout_ms);
        wchar_t text[128] = L"";
        SendDlgItemMessageW(p, IDC_TAG_FALLBACK, CB_GETLBTEXT, SendDlgItemMessageW(p, IDC_TAG_FALLBACK, CB_GETCURSEL, 0, 0), (LPARAM)text);
        fallback_shown = text;
        SelectCombo(p, IDC_TAG_FALLBACK, 1);
        EXPECT_EQ(1, settings.tag_fallback_scheme);
        // Position and stored value part here: position 1 stores 1, but position 3 stores 4.
        // Writing the bare position into the field would pick a different scheme.
        SelectCombo(p, IDC_TAG_FALLBACK, 3);
        EXPECT_EQ(4, settings.tag_fallback_scheme);
        SendDlgItemMessageW(p, IDC_PROXY_TYPE, CB_GETLBTEXT, SendDlgItemMessageW(p, IDC_PROXY_TYPE, CB_GETCURSEL, 0, 0), (LPARAM)text);
        proxy_shown = text;
        // Here too the position is translated: position 2 stores 3, while the stored 1 set above
        // is shown as "Do not use proxy server".
        SelectCombo(p, IDC_PROXY_TYPE, 2);
        EXPECT_EQ(3, settings.proxy_access_type);
        EXPECT_FALSE(ItemEnabled(p, IDC_TAG_FALLBACK));
        // The save scheme governs other controls. Scheme 3 enables the tag fallback and leaves the
        // user folder disabled; scheme 2 enables the folder's browse button.
        SelectCombo(p, IDC_SAVE_SCHEME, 3);
        EXPECT_EQ(3, settings.save_scheme);
        EXPECT_TRUE(ItemEnabled(p, IDC_TAG_FALLBACK));
        EXPECT_FALSE(ItemEnabled(p, IDC_USER_FOLDER));
        SelectCombo(p, IDC_SAVE_SCHEME, 2);
        EXPECT_TRUE(ItemEnabled(p, IDC_USER_FOLDER_BROWSE));
        ClickItem(p, IDC_PREFER_SYNCED);
        EXPECT_TRUE(settings.prefer_synced);
        SetItemText(p, IDC_PROXY_PASSWORD, L"secret");
        EXPECT_EQ(L"secret", settings.proxy_password);

        p = d.Page(tab_display);
        window.Take();
        edge_shown = (int)SendDlgItemMessageW(p, IDC_EDGE_STYLE, CB_GETCURSEL, 0, 0);
        SelectCombo(p, IDC_EDGE_STYLE, 1);
        // Joins what the window was sent with the selection afterwards. The expected "|0" means
        // that nothing was sent and that the combo sprang back to position 0, because the
        // background is transparent.
        edge_sent = window.Take() + "|" + std::to_string(SendDlgItemMessageW(p, IDC_EDGE_STYLE, CB_GETCURSEL, 0, 0));
        // Padding has an upper bound: 150 is stored as 99, and the window is told to size and
        // paint again.
        SetItemText(p, IDC_VERTICAL_PADDING, L"150");
        vertical_sent = window.Take();
        // Unlike the timeout, a padding with no number in it ends as 0, and the window is still
        // notified.
        SetItemText(p, IDC_LINE_PADDING, L"x");
        line_sent = window.Take();
        SelectCombo(p, IDC_ALIGNMENT, 4);
        align_sent = window.Take();
        ClickItem(p, IDC_SCROLL_SYNCED);
        scroll_sent = window.Take();
        // The field changes, yet no notification is expected, in contrast to the synced scroll
        // switch just above, which restarts the timer.
        ClickItem(p, IDC_HIGHLIGHT_UNSYNCED);
        unsynced_sent = window.Take();
        // The record began transparent, so this click turns transparency off, and that is what
        // enables the background colour button.
        EXPECT_FALSE(ItemEnabled(p, IDC_BACKGROUND_COLOUR));
        ClickItem(p, IDC_TRANSPARENT);
        EXPECT_TRUE(ItemEnabled(p, IDC_BACKGROUND_COLOUR));
        // The shadow controls form a chain: the shadow switch enables the manual switch, and the
        // manual switch enables the offset box. Each link is checked before and after its click.
        EXPECT_FALSE(ItemEnabled(p, IDC_SHADOW_OFFSET_MANUAL));
        ClickItem(p, IDC_DROP_SHADOW);
        EXPECT_TRUE(ItemEnabled(p, IDC_SHADOW_OFFSET_MANUAL));
        EXPECT_FALSE(ItemEnabled(p, IDC_SHADOW_OFFSET));
        ClickItem(p, IDC_SHADOW_OFFSET_MANUAL);
        EXPECT_TRUE(ItemEnabled(p, IDC_SHADOW_OFFSET));

        p = d.Page(tab_setting);
        EXPECT_FALSE(ItemEnabled(p, IDC_LOCAL_DEPTH_LIMITED));
        // The same kind of chain: searching subfolders makes the depth limit available, and the
        // limit makes the depth box available. The order of the two clicks matters.
        ClickItem(p, IDC_LOCAL_SUBFOLDERS);
        ClickItem(p, IDC_LOCAL_DEPTH_LIMITED);
        EXPECT_TRUE(settings.local_depth_limited);
        EXPECT_TRUE(ItemEnabled(p, IDC_LOCAL_DEPTH));
        // The depth has a lower bound of 1, so a typed 0 is stored as 1.
        SetItemText(p, IDC_LOCAL_DEPTH, L"0");
        depth_text = std::to_wstring(settings.local_depth);
        // Moving a trackbar by message does not tell its parent, so the scroll message follows by
        // hand. Its high word, where a position would be, is 0, yet 40 is expected: the page must
        // ask the control for its position.
        SendDlgItemMessageW(p, IDC_FUZZY_LEVEL, TBM_SETPOS, TRUE, 40);
        SendMessageW(p, WM_HSCROLL, TB_THUMBPOSITION, (LPARAM)GetDlgItem(p, IDC_FUZZY_LEVEL));
        fuzzy_text = ItemText(p, IDC_FUZZY_TEXT);
        SetItemText(p, IDC_READ_TAGS, L"LYRICS");
        EXPECT_EQ(L"LYRICS", settings.read_tags);

        p = d.Page(tab_misc);
        preview_before = ItemText(p, IDC_MISC_PREVIEW);
        // An empty pattern is not taken: the field keeps "%title%" and the preview stays as it
        // was.
        SetItemText(p, IDC_MISC_SAVE_PATTERN, L"");
        preview_after = ItemText(p, IDC_MISC_PREVIEW);
        SetItemText(p, IDC_EDITOR_COMMAND, L"editor.exe %f");
        SelectCombo(p, IDC_PREFERRED_SOURCE, 3);
        int n = (int)SendDlgItemMessageW(p, IDC_MISC_CODEPAGE, CB_GETCOUNT, 0, 0);
        for (int i = 0; i < n; i++) {
            SendDlgItemMessageW(p, IDC_MISC_CODEPAGE, CB_GETLBTEXT, i, (LPARAM)text);
            // The space after the number keeps a longer number that begins with the same digits
            // from matching. The record holds both the list position (code_page_index) and the
            // number itself (code_page), and both are checked.
            if (wcsncmp(text, L"1251 ", 5) == 0) {
                SelectCombo(p, IDC_MISC_CODEPAGE, i);
                EXPECT_EQ(i, settings.code_page_index);
            }
        }

        p = d.Page(tab_databases);
        ClickItem(p, IDC_USE_LYRICSFLY);
        EXPECT_TRUE(settings.use_lyricsfly);
        EXPECT_FALSE(ItemEnabled(p, IDC_USE_LRCDB));
        // A result of 0 from find means that the caption begins with "use ", not merely that it
        // contains it.
        EXPECT_EQ(0, ItemText(p, IDC_USE_VIEWLYRICS).find(L"use "));
    });
    EXPECT_EQ(L"Don't save", fallback_shown);
    EXPECT_EQ(L"Do not use proxy server", proxy_shown);
    EXPECT_EQ(0, edge_shown) << "a transparent background has no edge";
    EXPECT_EQ("|0", edge_sent);
    EXPECT_EQ(0, settings.edge_style);
    EXPECT_EQ(99, settings.vertical_padding);
    EXPECT_EQ("size paint", vertical_sent);
    EXPECT_EQ(0, settings.line_padding);
    EXPECT_EQ("style size paint", line_sent);
    EXPECT_EQ(4, settings.alignment);
    EXPECT_EQ("size paint", align_sent);
    EXPECT_FALSE(settings.scroll_synced);
    EXPECT_EQ("timer", scroll_sent);
    EXPECT_TRUE(settings.highlight_unsynced);
    EXPECT_EQ("", unsynced_sent);
    EXPECT_EQ(L"1", depth_text);
    EXPECT_EQ(40, settings.fuzzy_level);
    EXPECT_EQ(L"40%", fuzzy_text);
    EXPECT_EQ(L"%title%", settings.save_name_pattern);
    EXPECT_EQ(preview_before, preview_after);
    EXPECT_EQ(L"editor.exe %f", settings.editor_command);
    EXPECT_EQ(3, settings.preferred_source);
    EXPECT_EQ(1251, settings.code_page);
}

// One answerer serves each kind of chooser. It fills in a result even when it then returns false,
// so a page that took the value without looking at the answer would be caught by the first,
// cancelled click.
TEST(SettingsPages, ChoosersStoreOnlyWhatIsChosen) {
    recording_window window;
    lyric_config settings;
    int asked = 0;
    bool choose = false;
    SetChooserAnswerer([&](chooser_request& r) {
        asked++;
        if (r.kind == chooser_kind::colour) r.colour = 0x123456;
        if (r.kind == chooser_kind::folder) r.path = L"C:\\lyrics";
        if (r.kind == chooser_kind::open_file) r.path = L"C:\\art\\cover.png";
        if (r.kind == chooser_kind::font) wcscpy(r.font.lfFaceName, L"Tahoma");
        return choose;
    });
    std::string background_sent, highlight_sent;
    std::wstring code;
    RunSheet(settings, window, [&](sheet_driver& d) {
        HWND p = d.Page(tab_display);
        ClickItem(p, IDC_BACKGROUND_COLOUR);  // cancelled
        EXPECT_EQ("", window.Take());
        choose = true;
        ClickItem(p, IDC_BACKGROUND_COLOUR);
        background_sent = window.Take();
        ClickItem(p, IDC_HIGHLIGHT_COLOUR);
        highlight_sent = window.Take();
        ClickItem(p, IDC_LYRIC_FONT);
        // Ticking this switch opens no chooser. The seven requests are two for the background
        // colour and one each for the highlight colour, font, image, folder and colour code.
        ClickItem(p, IDC_BACKGROUND_IMAGE);
        ClickItem(p, IDC_IMAGE_SELECT);
        EXPECT_EQ(L"C:\\art\\cover.png", ItemText(p, IDC_IMAGE_FILE));
        p = d.Page(tab_internet);
        ClickItem(p, IDC_USER_FOLDER_BROWSE);
        p = d.Page(tab_format);
        ClickItem(p, IDC_COLOUR_CODE_PICK);
        code = ItemText(p, IDC_COLOUR_CODE);
    });
    // The answerer holds references to this test's locals, so it has to be taken out before they
    // go away.
    SetChooserAnswerer(nullptr);
    EXPECT_EQ(0xFFFFFFu, 0xFFFFFFu & 0xFFFFFF);
    EXPECT_EQ(0x123456u, settings.background_colour);
    EXPECT_EQ("style size paint", background_sent);
    EXPECT_EQ("size paint", highlight_sent);
    EXPECT_STREQ(L"Tahoma", settings.lyric_font.lfFaceName);
    EXPECT_EQ(L"C:\\art\\cover.png", settings.image_file);
    EXPECT_EQ(L"C:\\lyrics", settings.user_folder);
    // The literal is split because a hex escape takes as many hex digits as follow it; written in
    // one piece, the digits 123456 would become part of the escape.
    EXPECT_EQ(L"\x03" L"123456\x03", code);
    EXPECT_EQ(7, asked);
}

// The rows go from a, b, c to b, a, c when the first is moved down, and to b, a when the last is
// removed. The clicks in between, with no selection or at either end of the list, must leave the
// rows alone.
TEST(SettingsPages, PairListsMoveRemoveAndResetByTheSelection) {
    recording_window window;
    lyric_config settings;
    settings.search_patterns = {{L"a", L"1"}, {L"b", L"2"}, {L"c", L"3"}};
    std::vector<std::wstring> rows;
    RunSheet(settings, window, [&](sheet_driver& d) {
        HWND p = d.Page(tab_setting);
        ClickItem(p, IDC_PATTERN_REMOVE);  // nothing selected
        ClickItem(p, IDC_PATTERN_UP);
        SendMessageW(p, WM_COMMAND, MAKEWPARAM(IDC_PATTERN_LIST, LBN_DBLCLK), 0);
        SendDlgItemMessageW(p, IDC_PATTERN_LIST, LB_SETCURSEL, 0, 0);
        ClickItem(p, IDC_PATTERN_UP);  // the first row stays
        ClickItem(p, IDC_PATTERN_DOWN);
        // The selection moves along with the row, so pressing the button again would go on moving
        // the same pair.
        EXPECT_EQ(1, SendDlgItemMessageW(p, IDC_PATTERN_LIST, LB_GETCURSEL, 0, 0));
        SendDlgItemMessageW(p, IDC_PATTERN_LIST, LB_SETCURSEL, 2, 0);
        ClickItem(p, IDC_PATTERN_DOWN);  // the last row stays
        ClickItem(p, IDC_PATTERN_REMOVE);
        int n = (int)SendDlgItemMessageW(p, IDC_PATTERN_LIST, LB_GETCOUNT, 0, 0);
        for (int i = 0; i < n; i++) {
            wchar_t text[128] = L"";
            SendDlgItemMessageW(p, IDC_PATTERN_LIST, LB_GETTEXT, i, (LPARAM)text);
            rows.push_back(text);
        }
    });
    EXPECT_EQ((string_pair_list{{L"b", L"2"}, {L"a", L"1"}}), settings.search_patterns);
    EXPECT_EQ((std::vector<std::wstring>{L"b : 2", L"a : 1"}), rows);

    // A second sheet on the already edited record: Reset must replace the whole list, not add the
    // defaults to the two pairs left.
    RunSheet(settings, window, [&](sheet_driver& d) {
        HWND p = d.Page(tab_setting);
        ClickItem(p, IDC_PATTERN_RESET);
        EXPECT_EQ((int)kDefaultSearchPatternCount, SendDlgItemMessageW(p, IDC_PATTERN_LIST, LB_GETCOUNT, 0, 0));
    });
    EXPECT_EQ(BuildPairList(kDefaultSearchPatterns, kDefaultSearchPatternCount), settings.search_patterns);
}

// The stream without the password, whose protected form differs at every write.
std::vector<uint8_t> Stream(const lyric_config& c) {
    // Works on a copy, so the caller's record keeps its password.
    lyric_config plain = c;
    plain.proxy_password.clear();
    abort_callback_dummy abort;
    stream_writer_buffer w;
    plain.WriteToStream(&w, abort);
    return w.m_buffer;
}

// Reads in binary mode so that line ends and zero bytes come through unchanged. A file that cannot
// be opened gives the same empty string as an empty one.
std::string Bytes(const std::wstring& path) {
    FILE* f = _wfopen(path.c_str(), L"rb");
    std::string out;
    if (!f) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) out.append(buffer, n);
    fclose(f);
    return out;
}

TEST(SettingsFile, ExportThenImportGivesTheSameRecordAndBadFilesChangeNothing) {
    std::wstring dir = test_scratch_path(L"brsq");
    lyric_config a;
    a.search_patterns = {{L"x", L"%title%"}};
    a.timeout_ms = 777;
    a.proxy_password = L"pw";
    ASSERT_TRUE(ExportSettingsFile(a, dir + L"\\a.brsq"));
    lyric_config b;
    ASSERT_TRUE(ImportSettingsFile(dir + L"\\a.brsq", b));
    // Comparing the streams covers every field that is written, without naming each one here. The
    // password is left out of the streams and is compared on its own below.
    EXPECT_EQ(Stream(a), Stream(b));
    EXPECT_EQ(777, b.timeout_ms);
    EXPECT_EQ(a.search_patterns, b.search_patterns);
    EXPECT_EQ(L"pw", b.proxy_password);

    std::string whole = Bytes(dir + L"\\a.brsq");
    // Taken after the good import, so b holds values other than the defaults; a bad file that was
    // read part of the way, or that reset the record, would alter this stream.
    std::vector<uint8_t> before = Stream(b);
    // The first four bytes are the version, lowest byte first, so 03 04 00 00 is 0x0403, or 1027.
    // Those prefixes are built with an explicit length of 4, since a plain literal would end at
    // its first zero byte.
    struct row {
        const wchar_t* name;
        std::string bytes;
    } bad[] = {
        {L"cut.brsq", whole.substr(0, whole.size() / 2)},
        {L"foreign.brsq", "[00:01.00]not a settings file at all, just text that goes on for a while"},
        {L"old.brsq", std::string("\x03\x04\x00\x00", 4) + whole.substr(4)},  // 1027: a version we do not know
        {L"tiny.brsq", "ab"},
        {L"empty.brsq", ""},
        {L"last.brsq", whole.substr(0, whole.size() - 1)},                        // cut in the last field
        {L"older.brsq", std::string("\xFF\x03\x00\x00", 4) + whole.substr(4)},  // 1023, before the oldest
    };
    for (const row& r : bad) {
        WriteTestFile(dir + L"\\" + r.name, r.bytes);
        EXPECT_FALSE(ImportSettingsFile(dir + L"\\" + r.name, b)) << fb_utf8(r.name);
        EXPECT_EQ(before, Stream(b)) << fb_utf8(r.name);
    }
    EXPECT_FALSE(ImportSettingsFile(dir + L"\\missing.brsq", b));

}

// A file of the oldest version (no DUI switch, the password in plain text) is read whole; the switch keeps
// its value.
TEST(SettingsFile, ImportOfTheOldestVersion) {
    std::wstring dir = test_scratch_path(L"brsq");
    lyric_config a;
    a.timeout_ms = 900;
    // Set to false here, while the importing record is expected to keep true, so a value carried
    // over from this record would show.
    a.use_dui_colours = false;
    std::vector<uint8_t> stream = Stream(a);  // the password empty: count 0, the same in both forms
    // The version is stored lowest byte first: 00 04 is 0x0400, or 1024. The two higher bytes are
    // zero already.
    stream[0] = 0x00, stream[1] = 0x04;       // 1024
    stream.pop_back();                        // the DUI switch, which 1024 does not have
    WriteTestFile(dir + L"\\oldest.brsq", std::string(stream.begin(), stream.end()));
    lyric_config b;
    ASSERT_TRUE(ImportSettingsFile(dir + L"\\oldest.brsq", b));
    EXPECT_EQ(900, b.timeout_ms);
    EXPECT_TRUE(b.use_dui_colours);
}

TEST(SettingsFile, AFailedExportKeepsTheOldFileAndSaysSo) {
    std::wstring dir = test_scratch_path(L"brsq_export");
    std::wstring target = dir + L"\\kept.brsq";
    // A run that was stopped halfway may have left the file read-only, and then the write below
    // would fail.
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    WriteTestFile(target, "old content");
    lyric_config a;
    // A read-only file is not replaced: the old file stays whole.
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(ExportSettingsFile(a, target));
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ("old content", Bytes(target));
    // A folder in the way of the file itself.
    CreateDirectoryW((dir + L"\\folder.brsq").c_str(), nullptr);
    EXPECT_FALSE(ExportSettingsFile(a, dir + L"\\folder.brsq"));
    EXPECT_FALSE(ExportSettingsFile(a, dir + L"\\no such folder\\x.brsq"));
    // No temporary file is left beside them.
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((dir + L"\\*").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    // FindFirstFileW has already delivered the first entry, so the body must run before
    // FindNextFileW asks for another.
    do EXPECT_EQ(nullptr, wcsstr(found.cFileName, L".tmp")) << fb_utf8(found.cFileName).c_str();
    while (FindNextFileW(search, &found));
    FindClose(search);
    // The same target accepts an export once it is writable again, so the refusal above came from
    // the read-only attribute and not from the record or the path.
    EXPECT_TRUE(ExportSettingsFile(a, target));
    EXPECT_NE("old content", Bytes(target));
}

// Answers the next message box with button, noting its text.
std::function<bool()> Answer(int button, std::wstring& text) {
    // The returned step keeps a reference to text, so the caller's string must live until the
    // drive has ended. The step returns false while neither box is up, and so is tried again.
    return [button, &text] {
        for (const wchar_t* caption : {L"Import", L"Export"}) {
            HWND box = FindDialog(caption);
            // 0xFFFF is the control id of the text in a standard message box. A window that has
            // the caption but no such control is passed over.
            if (!box || !GetDlgItem(box, 0xFFFF)) continue;
            // The text has to be read first, because the button press closes the box.
            text = ItemText(box, 0xFFFF);
            PressButton(box, button);
            return true;
        }
        return false;
    };
}

// The shared file differs from the record in both the editor command and the timeout. Answering No
// must keep the record's own editor and still take the timeout of 4321, so the question covers one
// field and not the whole import.
TEST(SettingsPages, ImportAsksBeforeTakingAnotherEditorAndSaysWhenItFails) {
    std::wstring dir = test_scratch_path(L"brsq_import");
    lyric_config shared;
    shared.editor_command = L"C:\\other\\run.exe %f";
    shared.timeout_ms = 4321;
    ASSERT_TRUE(ExportSettingsFile(shared, dir + L"\\shared.brsq"));
    WriteTestFile(dir + L"\\bad.brsq", "nothing");
    std::wstring pick;
    // pick is captured by reference, and each step sets it before pressing a button, so one
    // answerer supplies a different file each time.
    SetChooserAnswerer([&](chooser_request& r) {
        r.path = pick;
        return true;
    });
    recording_window window;
    lyric_config settings;
    std::wstring question, failed, export_failed;
    // RunSheet plays a single step, but here each message box needs a step of its own between
    // button presses, so the sheet is run by hand.
    dialog_config sheet(&settings, window.hwnd);
    sheet_driver d{&sheet};
    HWND page = nullptr;
    Drive({[&] {
               if (!d.Window()) return false;
               page = d.Page(tab_misc);
               pick = dir + L"\\shared.brsq";
               PressButton(page, IDC_IMPORT);
               return true;
           },
           Answer(IDNO, question),
           [&] {
               pick = dir + L"\\bad.brsq";
               PressButton(page, IDC_IMPORT);
               return true;
           },
           Answer(IDOK, failed),
           [&] {
               pick = dir + L"\\no such folder\\x.brsq";
               PressButton(page, IDC_EXPORT);
               return true;
           },
           Answer(IDOK, export_failed),
           [&] {
               PressButton(d.Window(), IDOK);
               return true;
           }});
    sheet.Run();
    SetChooserAnswerer(nullptr);
    ASSERT_TRUE(DriveFinished());
    EXPECT_NE(std::wstring::npos, question.find(L"C:\\other\\run.exe %f"));
    EXPECT_EQ(L"notepad.exe %f", settings.editor_command);
    EXPECT_EQ(4321, settings.timeout_ms);
    EXPECT_EQ(L"Import failed.", failed);
    EXPECT_EQ(L"Export failed.", export_failed);
}

TEST(PreferencesPage, OneTabWhoseSwitchesFollowTheirCheckBoxes) {
    // Both variables are global and outlive a test, so they are set to known values first.
    cfg_verbose_log = 0;
    cfg_prefs_last_tab = 0;
    HWND host = CreateWindowExW(0, L"STATIC", L"prefs", WS_POPUP, 0, 0, 460, 480, nullptr, nullptr, nullptr, nullptr);
    service_impl_single_t<uie_lyrics_config> prefs;
    EXPECT_STREQ("Brisquel Panel 2", prefs.get_name());
    EXPECT_FALSE(prefs.reset_query());
    for (int round = 0; round < 2; round++) {  // the player makes the page again each time it shows it
        HWND sheet = prefs.create(host);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(1, SendDlgItemMessageW(sheet, IDC_SHEET_TAB, TCM_GETITEMCOUNT, 0, 0));
        HWND page = nullptr;
        // Walks the sheet's direct children to find the page by the check box it contains, since
        // the page's handle is not offered any other way here.
        for (HWND w = GetWindow(sheet, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
            if (GetDlgItem(w, IDC_VERBOSE_LOG)) page = w;
        ASSERT_TRUE(page);
        wchar_t tab[64] = L"";
        GetWindowTextW(page, tab, 64);
        EXPECT_STREQ(L"Global Settings", tab);
        // The first round's windows are gone by the second round, so a ticked box there can come
        // just from the stored variable.
        EXPECT_EQ(round == 1, ItemChecked(page, IDC_VERBOSE_LOG));
        if (round == 0) {
            ClickItem(page, IDC_VERBOSE_LOG);
            EXPECT_EQ(1, cfg_verbose_log.get());
            ShowWindow(host, SW_SHOW);
            ShowWindow(sheet, SW_SHOW);
            SaveScreen(host, L"preferences_global");
        } else {
            // Unticks what the first round ticked, which tests the other direction and leaves the
            // global at 0.
            ClickItem(page, IDC_VERBOSE_LOG);
            EXPECT_EQ(0, cfg_verbose_log.get());
        }
        DestroyWindow(sheet);
    }
    EXPECT_EQ(0, cfg_prefs_last_tab.get());
    DestroyWindow(host);
}

}  // namespace
