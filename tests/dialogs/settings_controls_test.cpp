// Every control of the settings sheet against the field it writes, as a table per page: which numbers
// clamp, which store what GetDlgItemInt gives, which keep the field on a non-number, and what the stand-in
// lyrics window is told. Also the choosers, the pair lists through the edit box, and the import's questions.
#include <gtest/gtest.h>
#include "dialog_harness.h"
#include "config/lyric_config.h"
#include "dialogs/settings/dialog_config.h"
#include "res/resource.h"
#include "test_files.h"
#include "test_paths.h"
#include "wpf/helpers/common_dialogs.h"
#include <commctrl.h>

namespace {

// Steps find the open sheet by this exact caption. RunSheet turns a list of steps into polled
// callbacks and plays them while the sheet's Run blocks; RunCases and RunFileButton build on it,
// so a wrong caption would leave each of their steps waiting and the run unfinished.
const wchar_t kSheetCaption[] = L"brisquel Settings";
// The values are written straight into settings_tab to choose the page the sheet opens at, so
// their order has to match the order of the sheet's pages.
enum tab { kSearch, kOnline, kServices, kDisplay, kFallback, kMisc };
constexpr int kMessageText = 0xFFFF;  // the text item of a message box

// While alive, the common dialogs answer with what answer does instead of showing a window.
struct chooser_answers {
    // The answerer is global to the process and usually captures a test's locals by reference.
    // Clearing it in the destructor keeps a later test from calling into a dead stack frame, so
    // declare this object after the locals its answerer uses.
    explicit chooser_answers(chooser_answerer answer) { SetChooserAnswerer(std::move(answer)); }
    ~chooser_answers() { SetChooserAnswerer(nullptr); }
};

// TBM_SETPOS moves the thumb without telling the parent, so the scroll message a user's drag would
// cause is sent by hand. Without it the page would neither store the level nor update its text.
void Slide(HWND page, int id, int position) {
    HWND bar = GetDlgItem(page, id);
    SendMessageW(bar, TBM_SETPOS, TRUE, position);
    SendMessageW(page, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), (LPARAM)bar);
}

std::wstring ComboText(HWND page, int id) {
    int index = (int)SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives -1 when nothing is selected. The marker text makes such a case fail with
    // a readable message instead of looking like an empty entry.
    if (index < 0) return L"(none)";
    wchar_t text[256] = L"";
    // CB_GETLBTEXT takes no buffer size, so an entry has to fit in 255 characters and its
    // terminator.
    SendDlgItemMessageW(page, id, CB_GETLBTEXT, index, (LPARAM)text);
    return text;
}

// Copies the rows as shown, top to bottom. An empty list gives an empty vector, and so does a
// missing control, since the count is then zero or negative and the loop does not run.
std::vector<std::wstring> ListRows(HWND page, int id) {
    std::vector<std::wstring> rows;
    int n = (int)SendDlgItemMessageW(page, id, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; i++) {
        // LB_GETTEXT takes no buffer size either; 1024 characters leave room for rows that hold a
        // whole title-formatting pattern.
        wchar_t text[1024] = L"";
        SendDlgItemMessageW(page, id, LB_GETTEXT, i, (LPARAM)text);
        rows.push_back(text);
    }
    return rows;
}

// Replaces an edit's text as typing does (a multi-line edit does not notify WM_SETTEXT).
void TypeInto(HWND page, int id, const wchar_t* text) {
    // The range 0 to -1 selects the whole text, so the replacement that follows overwrites it
    // instead of inserting at the caret.
    SendDlgItemMessageW(page, id, EM_SETSEL, 0, -1);
    SendDlgItemMessageW(page, id, EM_REPLACESEL, TRUE, (LPARAM)text);
}

// Gives the zero-based row, or -1 when no row is selected.
int ListSelection(HWND page, int id) { return (int)SendDlgItemMessageW(page, id, LB_GETCURSEL, 0, 0); }

// A row of -1 clears the selection. LB_SETCURSEL sends the page no selection notification, so the
// page learns of the change when it next asks the list.
void SelectRow(HWND page, int id, int row) { SendDlgItemMessageW(page, id, LB_SETCURSEL, row, 0); }

// Selects the row first, because the notification carries no row number. The message is posted,
// not sent: the edit box it opens is answered by a later step, and a sent message would keep this
// step from returning while the box is open.
void DoubleClickRow(HWND page, int id, int row) {
    SelectRow(page, id, row);
    PostMessageW(page, WM_COMMAND, MAKEWPARAM(id, LBN_DBLCLK), (LPARAM)GetDlgItem(page, id));
}

// Serialises the whole record so that two of them can be compared byte for byte, without naming
// fields. A field that WriteToStream leaves out is not compared.
std::vector<uint8_t> Stream(const lyric_config& c) {
    stream_writer_buffer w;
    abort_callback_dummy a;
    c.WriteToStream(&w, a);
    return w.m_buffer;
}

// What the window was told since the last call, leaving out paints: a repaint request shows as a paint
// whenever the window's queue gets to it (the test of restyle follows it to the paint).
std::string Told(recording_window& window) {
    // Names are joined by single spaces in the order they arrived, so a restyle followed by a
    // relayout reads "style size". Tests depend on both the order and the number of repeats.
    std::string out;
    for (const recorded_message& m : window.messages)
        if (m.name != "paint") out += (out.empty() ? "" : " ") + m.name;
    // Emptying the record makes the next call report only what came after this one;
    // DisplayChoosers relies on that to tell its presses apart.
    window.messages.clear();
    return out;
}

// Opens the sheet of window at tab and plays steps on the shown page (each until it answers true), then
// presses "OK". A step gets the sheet and the page.
using page_step = std::function<bool(HWND sheet, HWND page)>;
// Returns what the sheet's Run returned. The driver is loaded before Run because Run does not come
// back until the sheet closes. The callbacks hold the sheet by reference, which works because it
// outlives Run; each step is copied into its callback.
INT_PTR RunSheet(lyric_config& settings, HWND window, int tab, std::vector<page_step> steps) {
    // This changes the caller's record, so comparing it with another record byte for byte has to
    // allow for the tab.
    settings.settings_tab = tab;
    dialog_config sheet(&settings, window);
    std::vector<std::function<bool()>> driven;
    for (page_step& step : steps)
        driven.push_back([&sheet, step] {
            // The sheet is looked up again at each attempt. Until it exists and has a shown page
            // the callback answers false, so a step may assume that both handles are valid.
            HWND d = FindDialog(kSheetCaption);
            return d && sheet.shown_page && step(d, sheet.shown_page);
        });
    // The closing step comes last, so "OK" is pressed only after the preceding steps have answered
    // true. It looks the sheet up itself, since a step may have run long after the sheet opened.
    driven.push_back([] {
        HWND d = FindDialog(kSheetCaption);
        if (d) PressButton(d, IDOK);
        return d != nullptr;
    });
    Drive(std::move(driven));
    INT_PTR result = sheet.Run();
    // Catches a sheet that closed while steps were still waiting. Otherwise the expectations
    // inside those steps would be skipped without a trace.
    EXPECT_TRUE(DriveFinished());
    return result;
}

// One control of a page: what is done to it, what the record holds afterwards and what the window got
// ("style size" restyle, "size" relayout, "timer", "" nothing).
struct control_case {
    // Shown by SCOPED_TRACE, so a failure inside a shared lambda or helper can be traced to its
    // row.
    const char* what;
    int tab;
    std::function<void(lyric_config&)> given;  // before the sheet opens; may be empty
    std::function<void(HWND page)> act;        // may also check the page's controls
    // Runs after the sheet has closed with "OK", so it sees what finally remained in the record
    // and not a value in passing.
    std::function<void(const lyric_config&)> expect;
    const char* told;
};

// Gives each case its own window and a default record, so cases are independent and can be
// reordered. A case without given starts from the defaults, and several cases check those defaults
// as well.
void RunCases(const std::vector<control_case>& cases) {
    for (const control_case& c : cases) {
        SCOPED_TRACE(c.what);
        recording_window window;
        lyric_config settings;
        if (c.given) c.given(settings);
        // Differs from every expected string, the empty one included. A case whose act never ran
        // therefore fails even when it expects that nothing was sent.
        std::string told = "(not run)";
        RunSheet(settings, window.hwnd, c.tab, {[&](HWND, HWND page) {
                     // Drops what the window received while the sheet opened, so that only the
                     // effects of act are compared.
                     window.Take();
                     c.act(page);
                     // Read before "OK" is pressed, so messages caused by closing the sheet do not
                     // count towards the case.
                     told = Told(window);
                     return true;
                 }});
        c.expect(settings);
        EXPECT_EQ(c.told, told);
    }
}

// Sets the controls of the search page one by one. Nothing here concerns the appearance of lyrics,
// so each row expects the window to be told nothing.
TEST(SettingsControls, LyricsSearchControls) {
    RunCases({
        {"read tags", kSearch, nullptr, [](HWND p) { SetItemText(p, IDC_READ_TAGS, L"LYRICS"); },
         [](const lyric_config& s) { EXPECT_EQ(L"LYRICS", s.read_tags); }, ""},
        {"no tag files", kSearch, nullptr, [](HWND p) { SetItemText(p, IDC_NO_TAG_FILES, L"*.ape"); },
         [](const lyric_config& s) { EXPECT_EQ(L"*.ape", s.no_tag_files); }, ""},
        {"search path", kSearch, nullptr, [](HWND p) { SetItemText(p, IDC_LOCAL_FOLDERS, L"C:\\lyrics;%path%"); },
         [](const lyric_config& s) { EXPECT_EQ(L"C:\\lyrics;%path%", s.local_folders); }, ""},
        {"subdirs enables depth", kSearch, nullptr,
         [](HWND p) {
             // Three levels depend on each other: the subfolder box enables the limit box, and the
             // limit box enables the number with its spin control. Each click is followed by a
             // check that only the next level opened.
             EXPECT_FALSE(ItemEnabled(p, IDC_LOCAL_DEPTH_LIMITED));
             ClickItem(p, IDC_LOCAL_SUBFOLDERS);
             EXPECT_TRUE(ItemEnabled(p, IDC_LOCAL_DEPTH_LIMITED));
             EXPECT_FALSE(ItemEnabled(p, IDC_LOCAL_DEPTH));
             ClickItem(p, IDC_LOCAL_DEPTH_LIMITED);
             EXPECT_TRUE(ItemEnabled(p, IDC_LOCAL_DEPTH));
             EXPECT_TRUE(ItemEnabled(p, IDC_LOCAL_DEPTH_SPIN));
         },
         [](const lyric_config& s) {
             EXPECT_TRUE(s.local_subfolders);
             EXPECT_TRUE(s.local_depth_limited);
         },
         ""},
        {"depth is not limited without subdirs", kSearch,
         [](lyric_config& s) { s.local_subfolders = s.local_depth_limited = true; },
         [](HWND p) {
             // Both boxes start checked, so this click turns subfolders off. The record has to
             // drop the limit too, although its own box was not touched.
             ClickItem(p, IDC_LOCAL_SUBFOLDERS);  // off
             EXPECT_FALSE(ItemEnabled(p, IDC_LOCAL_DEPTH));
             // The box is disabled now and would take no click, so its check mark and notification
             // are sent by hand. That reaches the page's handler anyway and shows that the limit
             // is not stored while subfolders are off.
             SendDlgItemMessageW(p, IDC_LOCAL_DEPTH_LIMITED, BM_SETCHECK, BST_CHECKED, 0);
             SendMessageW(p, WM_COMMAND, MAKEWPARAM(IDC_LOCAL_DEPTH_LIMITED, BN_CLICKED), 0);
         },
         [](const lyric_config& s) {
             EXPECT_FALSE(s.local_subfolders);
             EXPECT_FALSE(s.local_depth_limited);
         },
         ""},
        {"depth 12", kSearch, nullptr, [](HWND p) { SetItemText(p, IDC_LOCAL_DEPTH, L"12"); },
         [](const lyric_config& s) { EXPECT_EQ(12, s.local_depth); }, ""},
        {"depth 0 becomes 1", kSearch, [](lyric_config& s) { s.local_depth = 5; },
         [](HWND p) { SetItemText(p, IDC_LOCAL_DEPTH, L"0"); },
         [](const lyric_config& s) { EXPECT_EQ(1, s.local_depth); }, ""},
        {"depth keeps on a non-number", kSearch, [](lyric_config& s) { s.local_depth = 5; },
         [](HWND p) { SetItemText(p, IDC_LOCAL_DEPTH, L"deep"); },
         [](const lyric_config& s) { EXPECT_EQ(5, s.local_depth); }, ""},
        {"fuzzy level", kSearch, nullptr,
         [](HWND p) {
             // Checks the default of 25 first, which proves that the text is filled in when the
             // page opens and not only when the slider moves.
             EXPECT_EQ(L"25%", ItemText(p, IDC_FUZZY_TEXT));
             Slide(p, IDC_FUZZY_LEVEL, 60);
             EXPECT_EQ(L"60%", ItemText(p, IDC_FUZZY_TEXT));
         },
         [](const lyric_config& s) { EXPECT_EQ(60, s.fuzzy_level); }, ""},
        {"local file action", kSearch, nullptr,
         [](HWND p) {
             EXPECT_EQ(L"Do not save result", ComboText(p, IDC_LOCAL_FILE_ACTION));
             // Here the index in the list is the value stored, unlike the fallback and proxy lists
             // on the online page.
             SelectCombo(p, IDC_LOCAL_FILE_ACTION, 2);
         },
         [](const lyric_config& s) { EXPECT_EQ(2, s.local_file_action); }, ""},
    });
}

// Covers the online page: which save scheme enables which controls, the lists whose index differs
// from the stored number, and the timeout's range of 250 to 5000.
TEST(SettingsControls, OnlineSearchControls) {
    RunCases({
        {"save to tag enables the fallback", kOnline, nullptr,
         [](HWND p) {
             EXPECT_FALSE(ItemEnabled(p, IDC_TAG_FALLBACK));
             // Scheme 3 saves to the tag, the one case in which a fallback is needed. The folder
             // controls stay disabled because neither the scheme nor the default fallback uses the
             // folder.
             SelectCombo(p, IDC_SAVE_SCHEME, 3);
             EXPECT_TRUE(ItemEnabled(p, IDC_TAG_FALLBACK));
             EXPECT_TRUE(ItemEnabled(p, IDC_TAG_FALLBACK_LABEL));
             EXPECT_FALSE(ItemEnabled(p, IDC_USER_FOLDER));
         },
         [](const lyric_config& s) { EXPECT_EQ(3, s.save_scheme); }, ""},
        {"user folder scheme enables the folder", kOnline, nullptr,
         [](HWND p) {
             SelectCombo(p, IDC_SAVE_SCHEME, 2);
             // The label, the edit and the browse button have to change together; scheme 2 is the
             // one that writes to the user's folder.
             for (int id : {IDC_USER_FOLDER_LABEL, IDC_USER_FOLDER, IDC_USER_FOLDER_BROWSE}) EXPECT_TRUE(ItemEnabled(p, id));
             EXPECT_FALSE(ItemEnabled(p, IDC_TAG_FALLBACK));
         },
         [](const lyric_config& s) { EXPECT_EQ(2, s.save_scheme); }, ""},
        {"fallback \"Don't save\" stores 4", kOnline, [](lyric_config& s) { s.save_scheme = 3, s.tag_fallback_scheme = 0; },
         [](HWND p) { SelectCombo(p, IDC_TAG_FALLBACK, 3); },
         [](const lyric_config& s) { EXPECT_EQ(4, s.tag_fallback_scheme); }, ""},
        {"stored fallback 4 shows \"Don't save\"", kOnline, [](lyric_config& s) { s.tag_fallback_scheme = 4; },
         [](HWND p) {
             // List index and stored scheme part here: the fallback list's entry 3 stands for
             // scheme 4. This case reads 4 back as entry 3, the case before it stores entry 3 as
             // 4, and a change to one mapping needs the other.
             EXPECT_EQ(3, SendDlgItemMessageW(p, IDC_TAG_FALLBACK, CB_GETCURSEL, 0, 0));
             EXPECT_EQ(L"Don't save", ComboText(p, IDC_TAG_FALLBACK));
         },
         [](const lyric_config& s) { EXPECT_EQ(4, s.tag_fallback_scheme); }, ""},
        {"fallback to the user folder enables the folder", kOnline,
         [](lyric_config& s) { s.save_scheme = 3, s.tag_fallback_scheme = 2; },
         [](HWND p) { EXPECT_TRUE(ItemEnabled(p, IDC_USER_FOLDER_BROWSE)); },
         [](const lyric_config&) {}, ""},
        {"user folder text", kOnline, nullptr, [](HWND p) { SetItemText(p, IDC_USER_FOLDER, L"D:\\lrc"); },
         [](const lyric_config& s) { EXPECT_EQ(L"D:\\lrc", s.user_folder); }, ""},
        {"scriptable", kOnline, nullptr, [](HWND p) { ClickItem(p, IDC_USER_FOLDER_SCRIPT); },
         [](const lyric_config& s) { EXPECT_TRUE(s.user_folder_is_script); }, ""},
        {"download and save", kOnline, nullptr, [](HWND p) { ClickItem(p, IDC_AUTO_DOWNLOAD); },
         [](const lyric_config& s) { EXPECT_FALSE(s.auto_download_save); }, ""},
        {"synced only", kOnline, nullptr, [](HWND p) { ClickItem(p, IDC_SAVE_SYNCED_ONLY); },
         [](const lyric_config& s) { EXPECT_TRUE(s.save_synced_only); }, ""},
        {"replace unsynced", kOnline, nullptr, [](HWND p) { ClickItem(p, IDC_REPLACE_UNSYNCED); },
         [](const lyric_config& s) { EXPECT_FALSE(s.replace_unsynced); }, ""},
        {"prefer synced", kOnline, nullptr, [](HWND p) { ClickItem(p, IDC_PREFER_SYNCED); },
         [](const lyric_config& s) { EXPECT_TRUE(s.prefer_synced); }, ""},
        {"timeout 800", kOnline, nullptr, [](HWND p) { SetItemText(p, IDC_TIMEOUT, L"800"); },
         [](const lyric_config& s) { EXPECT_EQ(800, s.timeout_ms); }, ""},
        {"timeout 10 clamps to 250", kOnline, nullptr, [](HWND p) { SetItemText(p, IDC_TIMEOUT, L"10"); },
         [](const lyric_config& s) { EXPECT_EQ(250, s.timeout_ms); }, ""},
        {"timeout 9000 clamps to 5000", kOnline, nullptr, [](HWND p) { SetItemText(p, IDC_TIMEOUT, L"9000"); },
         [](const lyric_config& s) { EXPECT_EQ(5000, s.timeout_ms); }, ""},
        {"timeout keeps on a non-number", kOnline, nullptr, [](HWND p) { SetItemText(p, IDC_TIMEOUT, L"soon"); },
         [](const lyric_config& s) { EXPECT_EQ(1500, s.timeout_ms); }, ""},
        {"artist pattern", kOnline, nullptr, [](HWND p) { SetItemText(p, IDC_SEARCH_ARTIST_PATTERN, L"%album artist%"); },
         [](const lyric_config& s) { EXPECT_EQ(L"%album artist%", s.search_artist_pattern); }, ""},
        {"title pattern", kOnline, nullptr, [](HWND p) { SetItemText(p, IDC_SEARCH_TITLE_PATTERN, L"%title%"); },
         [](const lyric_config& s) { EXPECT_EQ(L"%title%", s.search_title_pattern); }, ""},
        {"stored direct access shows no proxy; user defined stores 3", kOnline, nullptr,
         [](HWND p) {
             // The list is not in the order of the stored values: entry 0 is direct access, entry
             // 1 stores 0 and entry 2 stores 3. The next case starts from a stored 3 and so checks
             // the way back.
             EXPECT_EQ(L"Do not use proxy server", ComboText(p, IDC_PROXY_TYPE));
             SelectCombo(p, IDC_PROXY_TYPE, 2);
         },
         [](const lyric_config& s) { EXPECT_EQ(3, s.proxy_access_type); }, ""},
        {"IE proxy stores 0", kOnline, [](lyric_config& s) { s.proxy_access_type = 3; },
         [](HWND p) {
             EXPECT_EQ(L"Use user defined proxy server setting", ComboText(p, IDC_PROXY_TYPE));
             SelectCombo(p, IDC_PROXY_TYPE, 1);
         },
         [](const lyric_config& s) { EXPECT_EQ(0, s.proxy_access_type); }, ""},
        {"proxy address, user and password", kOnline, nullptr,
         [](HWND p) {
             // Checks the edit's style, since a password shown in plain text would still be stored
             // correctly and pass the expectations below.
             EXPECT_TRUE(GetWindowLongW(GetDlgItem(p, IDC_PROXY_PASSWORD), GWL_STYLE) & ES_PASSWORD);
             SetItemText(p, IDC_PROXY_ADDRESS, L"proxy.test:8080");
             SetItemText(p, IDC_PROXY_USER, L"me");
             SetItemText(p, IDC_PROXY_PASSWORD, L"secret");
         },
         [](const lyric_config& s) {
             EXPECT_EQ(L"proxy.test:8080", s.proxy_address);
             EXPECT_EQ(L"me", s.proxy_user);
             EXPECT_EQ(L"secret", s.proxy_password);
         },
         ""},
    });
}

// Presses the browse button twice with a scripted chooser: once accepted, once cancelled. The
// chooser also records what it was asked, which shows that it starts from the folder in use.
TEST(SettingsControls, BrowsingForTheUserFolder) {
    std::wstring asked_title, asked_start;
    bool choose = true;
    chooser_answers answers([&](chooser_request& r) {
        EXPECT_EQ(chooser_kind::folder, r.kind);
        // The title may be null, and a std::wstring cannot be assigned from a null pointer.
        asked_title = r.title ? r.title : L"";
        // On entry path is the folder to start from and on return it is the answer, so it has to
        // be read before it is overwritten.
        asked_start = r.path;
        r.path = L"E:\\chosen";
        return choose;
    });
    recording_window window;
    lyric_config settings;
    // Scheme 2 is needed because the browse button is enabled only when the user's folder is in
    // use.
    settings.save_scheme = 2;
    settings.user_folder = L"D:\\before";
    RunSheet(settings, window.hwnd, kOnline, {[&](HWND, HWND page) {
                 ClickItem(page, IDC_USER_FOLDER_BROWSE);
                 EXPECT_EQ(L"E:\\chosen", ItemText(page, IDC_USER_FOLDER));
                 choose = false;  // cancelled: nothing changes
                 ClickItem(page, IDC_USER_FOLDER_BROWSE);
                 EXPECT_EQ(L"E:\\chosen", ItemText(page, IDC_USER_FOLDER));
                 return true;
             }});
    EXPECT_EQ(L"Open file location", asked_title);
    EXPECT_EQ(L"E:\\chosen", asked_start);  // the second time from the folder now stored
    EXPECT_EQ(L"E:\\chosen", settings.user_folder);
}

// Walks one table of check boxes in a single run of the sheet. Each box has to show its default,
// carry the expected label and flip its own field, and the lyrics window has to hear nothing.
TEST(SettingsControls, OnlineServicesControls) {
    struct service {
        int id;
        // A pointer to member lets one loop read the same field from both the default record and
        // the edited one.
        bool lyric_config::*field;
        // The end of the label, after the service's name. It is null for the one box that names no
        // service and whose whole label is compared instead.
        const wchar_t* note;
    };
    const service services[] = {
        {IDC_USE_VIEWLYRICS, &lyric_config::use_viewlyrics, L" (general; with timestamps)"},
        {IDC_USE_LRCDB, &lyric_config::use_lrcdb, L" (general; with timestamps)  [SERVICE NOT AVAILABLE]"},
        {IDC_USE_LYRDB, &lyric_config::use_lyrdb, L" (general; no timestamps)"},
        {IDC_USE_LEOSLYRICS, &lyric_config::use_leoslyrics, L" (general)"},
        {IDC_USE_AILRC, &lyric_config::use_ailrc, L" (asian; with timestamps)"},
        {IDC_USE_LYRICSFLY, &lyric_config::use_lyricsfly, L" (general; no timestamps)"},
        {IDC_QUERY_UNCHECKED, &lyric_config::query_unchecked, nullptr},
    };
    recording_window window;
    lyric_config settings;
    // An untouched default record. Comparing against it keeps the test valid if a default changes,
    // since only the flip matters.
    const lyric_config before;
    std::string told;
    RunSheet(settings, window.hwnd, kServices, {[&](HWND, HWND page) {
                 window.Take();
                 for (const service& s : services) {
                     std::wstring label = ItemText(page, s.id);
                     if (!s.note) {
                         EXPECT_EQ(L"if no lyrics found, also query unchecked databases", label);
                     }
                     EXPECT_EQ(before.*s.field, ItemChecked(page, s.id)) << s.id;
                     if (s.note) {
                         EXPECT_EQ(0u, label.find(L"use ")) << s.id;
                         // Four is the length of "use ". A label longer than that and the note
                         // together has to have a name in between, whatever the name is.
                         EXPECT_GT(label.size(), wcslen(s.note) + 4) << s.id;
                         EXPECT_EQ(s.note, label.substr(label.size() - wcslen(s.note))) << s.id;
                     }
                     // This service's box is disabled, so it is checked and notified by hand. The
                     // field still has to follow, which the loop after the run verifies together
                     // with the others.
                     if (s.id == IDC_USE_LRCDB) {
                         EXPECT_FALSE(ItemEnabled(page, s.id));
                         SendDlgItemMessageW(page, s.id, BM_SETCHECK, BST_CHECKED, 0);
                         SendMessageW(page, WM_COMMAND, MAKEWPARAM(s.id, BN_CLICKED), 0);
                     } else {
                         ClickItem(page, s.id);
                     }
                 }
                 told = Told(window);
                 return true;
             }});
    // Each field has to differ from its default after one click. Two boxes wired to the same field
    // would flip it twice and fail here.
    for (const service& s : services) EXPECT_NE(before.*s.field, settings.*s.field) << s.id;
    EXPECT_EQ("", told);
}

// Covers the display page, where the messages matter as much as the fields: a restyle and a
// relayout for some controls, a relayout alone for others, a timer message for the scroll options,
// and nothing where a value was refused.
TEST(SettingsControls, DisplayControls) {
    RunCases({
        {"alignment", kDisplay, nullptr,
         [](HWND p) {
             EXPECT_EQ(L"Center", ComboText(p, IDC_ALIGNMENT));
             SelectCombo(p, IDC_ALIGNMENT, 4);
         },
         [](const lyric_config& s) { EXPECT_EQ(4, s.alignment); }, "size"},
        {"line padding", kDisplay, nullptr, [](HWND p) { SetItemText(p, IDC_LINE_PADDING, L"17"); },
         [](const lyric_config& s) { EXPECT_EQ(17, s.line_padding); }, "style size"},
        {"line padding stored as read, 0 for a non-number", kDisplay, nullptr,
         [](HWND p) { SetItemText(p, IDC_LINE_PADDING, L"wide"); },
         [](const lyric_config& s) { EXPECT_EQ(0, s.line_padding); }, "style size"},
        {"line padding unvalidated", kDisplay, nullptr, [](HWND p) { SetItemText(p, IDC_LINE_PADDING, L"300"); },
         [](const lyric_config& s) { EXPECT_EQ(300, s.line_padding); }, "style size"},
        {"vertical padding", kDisplay, nullptr, [](HWND p) { SetItemText(p, IDC_VERTICAL_PADDING, L"12"); },
         [](const lyric_config& s) { EXPECT_EQ(12, s.vertical_padding); }, "size"},
        {"vertical padding 150 becomes 99", kDisplay, nullptr,
         [](HWND p) { SetItemText(p, IDC_VERTICAL_PADDING, L"150"); },
         [](const lyric_config& s) { EXPECT_EQ(99, s.vertical_padding); }, "size"},
        {"vertical padding keeps on a non-number, nothing sent", kDisplay, [](lyric_config& s) { s.vertical_padding = 7; },
         [](HWND p) { SetItemText(p, IDC_VERTICAL_PADDING, L"x"); },
         [](const lyric_config& s) { EXPECT_EQ(7, s.vertical_padding); }, ""},
        {"horizontal padding 100 becomes 99", kDisplay, nullptr,
         [](HWND p) { SetItemText(p, IDC_HORIZONTAL_PADDING, L"100"); },
         [](const lyric_config& s) { EXPECT_EQ(99, s.horizontal_padding); }, "size"},
        {"horizontal padding keeps on a non-number", kDisplay, [](lyric_config& s) { s.horizontal_padding = 3; },
         [](HWND p) { SetItemText(p, IDC_HORIZONTAL_PADDING, L""); },
         [](const lyric_config& s) { EXPECT_EQ(3, s.horizontal_padding); }, ""},
        {"edge style", kDisplay, nullptr,
         [](HWND p) {
             // "Sunken" is checked right after selecting so that this case is the counterpart of
             // the next one, where the same selection jumps back to "None".
             EXPECT_EQ(L"None", ComboText(p, IDC_EDGE_STYLE));
             SelectCombo(p, IDC_EDGE_STYLE, 1);
             EXPECT_EQ(L"Sunken", ComboText(p, IDC_EDGE_STYLE));
         },
         [](const lyric_config& s) { EXPECT_EQ(1, s.edge_style); }, "style size"},
        {"edge style snaps back while transparent", kDisplay, [](lyric_config& s) { s.transparent_background = true; },
         [](HWND p) {
             // An edge cannot be combined with a transparent background. The list returns to
             // "None" at once, the field stays 0 and, as nothing changed, no message is sent.
             SelectCombo(p, IDC_EDGE_STYLE, 1);
             EXPECT_EQ(L"None", ComboText(p, IDC_EDGE_STYLE));
         },
         [](const lyric_config& s) { EXPECT_EQ(0, s.edge_style); }, ""},
        {"a stored transparent background opens with no edge", kDisplay,
         [](lyric_config& s) { s.transparent_background = true, s.edge_style = 2; },
         [](HWND p) {
             // The record came with both a transparent background and an edge. Opening the page
             // already settles the conflict in favour of transparency, without any click.
             EXPECT_EQ(L"None", ComboText(p, IDC_EDGE_STYLE));
             EXPECT_FALSE(ItemEnabled(p, IDC_BACKGROUND_COLOUR));
         },
         [](const lyric_config& s) { EXPECT_EQ(0, s.edge_style); }, ""},
        {"transparent background", kDisplay, [](lyric_config& s) { s.edge_style = 2; },
         [](HWND p) {
             EXPECT_TRUE(ItemEnabled(p, IDC_BACKGROUND_COLOUR));
             // Turning transparency on resets the stored edge from 2 to 0 and disables the colour
             // button, yet the window is told once and not once per change.
             ClickItem(p, IDC_TRANSPARENT);
             EXPECT_EQ(L"None", ComboText(p, IDC_EDGE_STYLE));
             EXPECT_FALSE(ItemEnabled(p, IDC_BACKGROUND_COLOUR));
         },
         [](const lyric_config& s) {
             EXPECT_TRUE(s.transparent_background);
             EXPECT_EQ(0, s.edge_style);
         },
         "size"},
        {"scroll synced", kDisplay, nullptr, [](HWND p) { ClickItem(p, IDC_SCROLL_SYNCED); },
         [](const lyric_config& s) { EXPECT_FALSE(s.scroll_synced); }, "timer"},
        {"scroll unsynced", kDisplay, nullptr, [](HWND p) { ClickItem(p, IDC_SCROLL_UNSYNCED); },
         [](const lyric_config& s) { EXPECT_FALSE(s.scroll_unsynced); }, "timer"},
        {"highlight unsynced", kDisplay, nullptr, [](HWND p) { ClickItem(p, IDC_HIGHLIGHT_UNSYNCED); },
         [](const lyric_config& s) { EXPECT_TRUE(s.highlight_unsynced); }, ""},
        {"drop shadow and its manual offset", kDisplay, nullptr,
         [](HWND p) {
             EXPECT_FALSE(ItemEnabled(p, IDC_SHADOW_OFFSET_MANUAL));
             // Two clicks follow, one on the shadow and one on its manual offset, and each
             // relayouts the window. That is why the row expects "size size".
             ClickItem(p, IDC_DROP_SHADOW);
             EXPECT_TRUE(ItemEnabled(p, IDC_SHADOW_OFFSET_MANUAL));
             EXPECT_FALSE(ItemEnabled(p, IDC_SHADOW_OFFSET));
             ClickItem(p, IDC_SHADOW_OFFSET_MANUAL);
             EXPECT_TRUE(ItemEnabled(p, IDC_SHADOW_OFFSET));
             EXPECT_TRUE(ItemEnabled(p, IDC_SHADOW_OFFSET_SPIN));
         },
         [](const lyric_config& s) {
             EXPECT_TRUE(s.drop_shadow);
             EXPECT_TRUE(s.shadow_offset_manual);
         },
         "size size"},
        {"shadow offset stored as read", kDisplay, nullptr, [](HWND p) { SetItemText(p, IDC_SHADOW_OFFSET, L"150"); },
         [](const lyric_config& s) { EXPECT_EQ(150, s.shadow_offset); }, "style size"},
        {"shadow offset 0 for a non-number", kDisplay, [](lyric_config& s) { s.shadow_offset = 4; },
         [](HWND p) { SetItemText(p, IDC_SHADOW_OFFSET, L"-"); },
         [](const lyric_config& s) { EXPECT_EQ(0, s.shadow_offset); }, "style size"},
        {"fading and its manual height", kDisplay, nullptr,
         [](HWND p) {
             EXPECT_FALSE(ItemEnabled(p, IDC_FADE_HEIGHT_MANUAL));
             // Fading follows the same pattern as the shadow: the first box enables the second,
             // the second enables the number and its spin control, and each click sends one
             // relayout.
             ClickItem(p, IDC_FADING);
             EXPECT_TRUE(ItemEnabled(p, IDC_FADE_HEIGHT_MANUAL));
             EXPECT_FALSE(ItemEnabled(p, IDC_FADE_HEIGHT));
             ClickItem(p, IDC_FADE_HEIGHT_MANUAL);
             EXPECT_TRUE(ItemEnabled(p, IDC_FADE_HEIGHT));
             EXPECT_TRUE(ItemEnabled(p, IDC_FADE_HEIGHT_SPIN));
         },
         [](const lyric_config& s) {
             EXPECT_TRUE(s.fading);
             EXPECT_TRUE(s.fade_height_manual);
         },
         "size size"},
        {"fade height", kDisplay, nullptr, [](HWND p) { SetItemText(p, IDC_FADE_HEIGHT, L"500"); },
         [](const lyric_config& s) { EXPECT_EQ(500, s.fade_height); }, "style size"},
        {"fade height 0 for a non-number", kDisplay, [](lyric_config& s) { s.fade_height = 9; },
         [](HWND p) { SetItemText(p, IDC_FADE_HEIGHT, L"tall"); },
         [](const lyric_config& s) { EXPECT_EQ(0, s.fade_height); }, "style size"},
        {"background image and its choices", kDisplay, nullptr,
         [](HWND p) {
             // While the image is off, all its controls are disabled, but the choice between cover
             // art and file still shows what is stored.
             for (int id : {IDC_IMAGE_COVER_ART, IDC_IMAGE_FROM_FILE, IDC_IMAGE_FILE, IDC_IMAGE_SELECT, IDC_KEEP_ASPECT})
                 EXPECT_FALSE(ItemEnabled(p, id)) << id;
             EXPECT_TRUE(ItemChecked(p, IDC_IMAGE_COVER_ART));
             ClickItem(p, IDC_BACKGROUND_IMAGE);
             // "Keep aspect ratio" follows at once, not only when the page opens again.
             for (int id : {IDC_IMAGE_COVER_ART, IDC_IMAGE_FROM_FILE, IDC_IMAGE_FILE, IDC_IMAGE_SELECT, IDC_KEEP_ASPECT})
                 EXPECT_TRUE(ItemEnabled(p, id)) << id;
             ClickItem(p, IDC_IMAGE_FROM_FILE);
             // The two sources are radio buttons, so choosing the file has to clear cover art. The
             // path edit is left alone here.
             EXPECT_FALSE(ItemChecked(p, IDC_IMAGE_COVER_ART));
         },
         [](const lyric_config& s) {
             EXPECT_TRUE(s.background_image);
             EXPECT_TRUE(s.image_from_file);
         },
         "size size"},
        {"display cover art", kDisplay, [](lyric_config& s) { s.background_image = s.image_from_file = true; },
         [](HWND p) {
             // Opening with the image already on has to enable the dependent controls as well; the
             // case before this one enables them through a click.
             EXPECT_TRUE(ItemEnabled(p, IDC_KEEP_ASPECT));
             ClickItem(p, IDC_IMAGE_COVER_ART);
         },
         [](const lyric_config& s) { EXPECT_FALSE(s.image_from_file); }, "size"},
        {"image path", kDisplay, nullptr, [](HWND p) { SetItemText(p, IDC_IMAGE_FILE, L"C:\\back.png"); },
         [](const lyric_config& s) { EXPECT_EQ(L"C:\\back.png", s.image_file); }, "size"},
        {"keep aspect ratio", kDisplay, [](lyric_config& s) { s.background_image = true; },
         [](HWND p) { ClickItem(p, IDC_KEEP_ASPECT); }, [](const lyric_config& s) { EXPECT_TRUE(s.keep_aspect); }, "size"},
        {"DUI colours", kDisplay, nullptr, [](HWND p) { ClickItem(p, IDC_USE_DUI_COLOURS); },
         [](const lyric_config& s) { EXPECT_FALSE(s.use_dui_colours); }, "style size"},
    });
}

// Presses the five chooser buttons twice, first accepting and then cancelling. The first round has
// to store each answer and tell the window, the second has to do neither.
TEST(SettingsControls, DisplayChoosers) {
    COLORREF colour = RGB(10, 20, 30);
    bool choose = true;
    std::vector<chooser_request> asked;
    chooser_answers answers([&](chooser_request& r) {
        // The request is copied before it is answered, so asked holds the values each chooser was
        // opened with. Those are compared with the stored settings at the end.
        asked.push_back(r);
        if (r.kind == chooser_kind::colour) r.colour = colour;
        if (r.kind == chooser_kind::font) r.font.lfHeight = -21;
        if (r.kind == chooser_kind::open_file) r.path = L"C:\\pictures\\back.jpg";
        return choose;
    });
    struct press {
        int id;
        const char* told;
    };
    // The order counts: the index of a press is also the index of its request in asked and of its
    // messages in told, with the cancelled round following at 5 to 9.
    const press presses[] = {{IDC_LYRIC_FONT, "style size"},     {IDC_HIGHLIGHT_COLOUR, "size"},
                             {IDC_NORMAL_COLOUR, "size"},        {IDC_BACKGROUND_COLOUR, "style size"},
                             {IDC_IMAGE_SELECT, "size"}};
    recording_window window;
    lyric_config settings;
    // The image's select button is enabled only while a background image is in use.
    settings.background_image = true;
    const lyric_config before = settings;
    std::vector<std::string> told;
    RunSheet(settings, window.hwnd, kDisplay, {[&](HWND, HWND page) {
                 window.Take();
                 for (const press& p : presses) {
                     ClickItem(page, p.id);
                     told.push_back(Told(window));
                 }
                 // The path has to appear in the edit as well as in the record; otherwise the page
                 // would show an outdated file.
                 EXPECT_EQ(L"C:\\pictures\\back.jpg", ItemText(page, IDC_IMAGE_FILE));
                 choose = false;  // cancelled: nothing changes, nothing sent
                 for (const press& p : presses) {
                     ClickItem(page, p.id);
                     told.push_back(Told(window));
                 }
                 return true;
             }});
    // Five presses in two rounds. A hard assertion guards the indexing below, which would run past
    // the end if a step had not run.
    ASSERT_EQ(10u, told.size());
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(presses[i].told, told[i]) << presses[i].id;
        EXPECT_EQ("", told[5 + i]) << presses[i].id;
    }
    EXPECT_EQ(-21, settings.lyric_font.lfHeight);
    EXPECT_EQ(colour, settings.highlight_colour);
    EXPECT_EQ(colour, settings.normal_colour);
    EXPECT_EQ(colour, settings.background_colour);
    EXPECT_EQ(L"C:\\pictures\\back.jpg", settings.image_file);
    ASSERT_EQ(10u, asked.size());
    // Taken from the record as it was before the first press, so each request proves that its
    // chooser was given the value in use and not a blank one.
    EXPECT_EQ(before.lyric_font.lfHeight, asked[0].font.lfHeight);  // starts from the stored font
    EXPECT_EQ(before.highlight_colour, asked[1].colour);
    EXPECT_EQ(before.background_colour, asked[3].colour);
    ASSERT_TRUE(asked[4].filter);
    // The filter is a run of strings, each with its own terminator. "All" takes 4 characters and
    // its pattern another 4, so "Images" starts at 8; its 7 characters put the image pattern at
    // 15.
    EXPECT_EQ(L"All", std::wstring(asked[4].filter));
    EXPECT_EQ(L"Images", std::wstring(asked[4].filter + 8));
    EXPECT_EQ(L"*.BMP;*.JPG;*.JPEG;*.PNG;*.GIF", std::wstring(asked[4].filter + 15));
}

// Tests the page with the text shown when there are no lyrics. One answerer serves all the cases,
// turning the font bold and returning a fixed colour.
TEST(SettingsControls, FallbackTextControls) {
    // The script is stored as UTF-8 while the edit holds UTF-16, so the default is converted once
    // for the comparisons.
    const std::wstring default_script = fb_utf16(kDefaultFallbackScript);
    chooser_answers answers([](chooser_request& r) {
        if (r.kind == chooser_kind::colour) {
            // The colour for a code starts from black, because it is not taken from any stored
            // setting.
            EXPECT_EQ(0u, r.colour);
            r.colour = RGB(0xFF, 0x80, 0x01);
        }
        if (r.kind == chooser_kind::font) r.font.lfWeight = FW_BOLD;
        return true;
    });
    RunCases({
        {"script, stored as UTF-8", kFallback, nullptr,
         [&](HWND p) {
             EXPECT_EQ(default_script, ItemText(p, IDC_FALLBACK_SCRIPT));
             // The note sign U+266A lies outside ASCII and becomes the three bytes E2 99 AA in
             // UTF-8. A conversion through an ANSI code page would not give these bytes.
             TypeInto(p, IDC_FALLBACK_SCRIPT, L"%title% \x266A");
         },
         [](const lyric_config& s) { EXPECT_EQ("%title% \xE2\x99\xAA", s.fallback_script); }, "size"},
        {"colour code", kFallback, nullptr,
         [](HWND p) {
             ClickItem(p, IDC_COLOUR_CODE_PICK);
             // A COLORREF keeps red in its lowest byte, so red FF, green 80 and blue 01 read as
             // 0180FF, between two control characters. The literal is split after the first escape
             // because the hex digits behind it would otherwise become part of it.
             EXPECT_EQ(L"\x03" L"0180FF\x03", ItemText(p, IDC_COLOUR_CODE));
         },
         [](const lyric_config&) {}, ""},
        {"font", kFallback, nullptr, [](HWND p) { ClickItem(p, IDC_FALLBACK_FONT); },
         [](const lyric_config& s) { EXPECT_EQ(FW_BOLD, s.fallback_font.lfWeight); }, "style size"},
        {"select all", kFallback, nullptr,
         [&](HWND p) {
             ClickItem(p, IDC_FALLBACK_SELECT_ALL);
             DWORD start = 0, end = 0;
             // The end of the selection is compared with the length in UTF-16 units, the unit in
             // which the edit counts.
             SendDlgItemMessageW(p, IDC_FALLBACK_SCRIPT, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
             EXPECT_EQ(0u, start);
             EXPECT_EQ(default_script.size(), end);
             // A selection in an edit without the focus is normally hidden, so the button has to
             // move the focus there too.
             EXPECT_EQ(GetDlgItem(p, IDC_FALLBACK_SCRIPT), GetFocus());
         },
         [](const lyric_config&) {}, ""},
        {"reset", kFallback, [](lyric_config& s) { s.fallback_script = "mine"; },
         [&](HWND p) {
             // The reset has to reach both the edit and the record; the expectation after the
             // sheet closes compares the stored bytes.
             ClickItem(p, IDC_FALLBACK_RESET);
             EXPECT_EQ(default_script, ItemText(p, IDC_FALLBACK_SCRIPT));
         },
         [](const lyric_config& s) { EXPECT_EQ(kDefaultFallbackScript, s.fallback_script); }, "size"},
    });
}

// Covers the page with the code page, editor, tag names and file-name pattern. The preview needs a
// playing track, so one is started first, and a last case repeats the check with playback stopped.
TEST(SettingsControls, MiscControls) {
    // The slash and the question mark are not allowed in Windows file names, which makes the
    // preview's replacement visible.
    MakeTrack(L"Misc Track.mp3", "artist=Some/Artist\ntitle=What?\n", true);
    RunCases({
        {"assume code page", kMisc, nullptr, [](HWND p) { ClickItem(p, IDC_ASSUME_CODEPAGE); },
         [](const lyric_config& s) { EXPECT_TRUE(s.assume_code_page); }, ""},
        {"a code page of 0 becomes the ANSI one", kMisc, nullptr, [](HWND) {},
         [](const lyric_config& s) { EXPECT_EQ((int)GetACP(), s.code_page); }, ""},
        // The list shows the code page in use, not the entry at the stored index (the list's first).
        {"the code-page list starts at the ANSI code page", kMisc, nullptr,
         [](HWND p) { EXPECT_EQ(0u, ComboText(p, IDC_MISC_CODEPAGE).find(L"1252")); }, [](const lyric_config&) {}, ""},
        {"the code-page list starts at the assumed code page", kMisc,
         [](lyric_config& s) {
             // Both fields are needed: the assumed code page counts only while the option is on,
             // otherwise the list starts at the system's ANSI one.
             s.assume_code_page = true;
             s.code_page = 1251;
         },
         [](HWND p) { EXPECT_EQ(0u, ComboText(p, IDC_MISC_CODEPAGE).find(L"1251")); }, [](const lyric_config&) {}, ""},
        {"editor", kMisc, nullptr,
         [](HWND p) {
             EXPECT_EQ(L"notepad.exe %f", ItemText(p, IDC_EDITOR_COMMAND));
             SetItemText(p, IDC_EDITOR_COMMAND, L"edit.exe \"%f\"");
         },
         [](const lyric_config& s) { EXPECT_EQ(L"edit.exe \"%f\"", s.editor_command); }, ""},
        {"synced tag", kMisc, nullptr, [](HWND p) { SetItemText(p, IDC_SYNCED_SAVE_TAG, L"SYNCEDLYRICS"); },
         [](const lyric_config& s) { EXPECT_EQ(L"SYNCEDLYRICS", s.synced_save_tag); }, ""},
        {"unsynced tag", kMisc, nullptr, [](HWND p) { SetItemText(p, IDC_UNSYNCED_SAVE_TAG, L"TEXT"); },
         [](const lyric_config& s) { EXPECT_EQ(L"TEXT", s.unsynced_save_tag); }, ""},
        {"preferred source", kMisc, nullptr,
         [](HWND p) {
             EXPECT_EQ(L"Tag", ComboText(p, IDC_PREFERRED_SOURCE));
             SelectCombo(p, IDC_PREFERRED_SOURCE, 1);
             EXPECT_EQ(L"Assocation", ComboText(p, IDC_PREFERRED_SOURCE));
             SelectCombo(p, IDC_PREFERRED_SOURCE, 3);
         },
         [](const lyric_config& s) { EXPECT_EQ(3, s.preferred_source); }, ""},
        {"file-name pattern and its preview; an emptied edit keeps both", kMisc, nullptr,
         [](HWND p) {
             // The default pattern is shown for the playing track as soon as the page opens, with
             // "Some/Artist" turned into "Some_Artist" and "What?" into "What_".
             EXPECT_EQ(L"Some_Artist -What_", ItemText(p, IDC_MISC_PREVIEW));
             SetItemText(p, IDC_MISC_SAVE_PATTERN, L"%title%: %artist%");
             // The pattern's own colon is replaced as well: "What?: Some/Artist" has the question
             // mark and the colon side by side, hence the two underscores.
             EXPECT_EQ(L"What__ Some_Artist", ItemText(p, IDC_MISC_PREVIEW));
             // An empty pattern would give files no name, so it is not stored and the preview
             // keeps its last text.
             SetItemText(p, IDC_MISC_SAVE_PATTERN, L"");
             EXPECT_EQ(L"What__ Some_Artist", ItemText(p, IDC_MISC_PREVIEW));
         },
         [](const lyric_config& s) { EXPECT_EQ(L"%title%: %artist%", s.save_name_pattern); }, ""},
    });
    // The last case needs a page that opens with nothing playing, so it runs in a separate call
    // after playback has ended.
    StopPlayback();
    RunCases({{"no preview while nothing plays", kMisc, nullptr,
               [](HWND p) { EXPECT_EQ(L"", ItemText(p, IDC_MISC_PREVIEW)); }, [](const lyric_config&) {}, ""}});
}

// A number stored clamped shows the stored value once its edit loses the focus, so the page never shows a
// value the settings do not hold.
TEST(SettingsControls, ClampedNumbersShowTheStoredValueOnLeaving) {
    // Holds one edit with a value outside its range, what the edit has to show after losing the
    // focus, and a getter for the stored number.
    struct clamped {
        const char* what;
        int tab, id, other;  // the edit, and a control the focus moves to
        const wchar_t *typed, *shown;
        std::function<int(const lyric_config&)> stored;
    } cases[] = {
        {"timeout above", kOnline, IDC_TIMEOUT, IDC_SEARCH_ARTIST_PATTERN, L"9000", L"5000",
         [](const lyric_config& s) { return s.timeout_ms; }},
        {"timeout below", kOnline, IDC_TIMEOUT, IDC_SEARCH_ARTIST_PATTERN, L"10", L"250",
         [](const lyric_config& s) { return s.timeout_ms; }},
        {"vertical padding", kDisplay, IDC_VERTICAL_PADDING, IDC_LINE_PADDING, L"150", L"99",
         [](const lyric_config& s) { return s.vertical_padding; }},
        {"horizontal padding", kDisplay, IDC_HORIZONTAL_PADDING, IDC_LINE_PADDING, L"120", L"99",
         [](const lyric_config& s) { return s.horizontal_padding; }},
        {"depth", kSearch, IDC_LOCAL_DEPTH, IDC_READ_TAGS, L"0", L"1",
         [](const lyric_config& s) { return s.local_depth; }},
    };
    for (const clamped& c : cases) {
        SCOPED_TRACE(c.what);
        recording_window window;
        lyric_config settings;
        // The depth edit is disabled unless both options are on, and a disabled control cannot
        // take the focus this test moves around. The other rows are not affected.
        settings.local_subfolders = settings.local_depth_limited = true;
        std::wstring while_typing, after;
        RunSheet(settings, window.hwnd, c.tab, {[&](HWND, HWND p) {
                     SetFocus(GetDlgItem(p, c.id));
                     SetItemText(p, c.id, c.typed);
                     // Read while the edit still has the focus. Correcting earlier would disturb
                     // typing: on the way to 800 the text is "8" for a moment, which is below the
                     // minimum of 250.
                     while_typing = ItemText(p, c.id);
                     // Moving the focus to another control is what triggers the correction, so the
                     // other control has to be enabled and on the same page.
                     SetFocus(GetDlgItem(p, c.other));
                     after = ItemText(p, c.id);
                     return true;
                 }});
        EXPECT_EQ(c.typed, while_typing) << "typing is not interrupted";
        EXPECT_EQ(c.shown, after);
        // The shown text is parsed back into a number and compared with the record, so that edit
        // and settings cannot drift apart.
        EXPECT_EQ(std::stoi(c.shown), c.stored(settings));
    }
}

// The pair lists: rows rebuilt from the pairs, New and the double click through the edit box, and the
// buttons that do nothing without a selection or at an end.
TEST(SettingsControls, PairLists) {
    // One long run of the sheet, in which each step depends on the list the step before it left
    // behind. With the default patterns numbered 1 to 4, the moves give 2 1 4 3, after which one
    // pattern is added and the first one is edited.
    recording_window window;
    lyric_config settings;
    const lyric_config defaults;
    std::vector<std::wstring> rows, filters;
    // LB_GETCURSEL gives -1 for no selection, so -2 can only mean that the last step never ran.
    int selected = -2;
    RunSheet(settings, window.hwnd, kSearch,
             {[&](HWND, HWND p) {
                  rows = ListRows(p, IDC_PATTERN_LIST);
                  filters = ListRows(p, IDC_FILTER_LIST);
                  RECT box;  // the long patterns are reached by scrolling sideways
                  GetClientRect(GetDlgItem(p, IDC_PATTERN_LIST), &box);
                  // A horizontal extent wider than the visible area is what gives a list box a
                  // working sideways scroll bar.
                  EXPECT_GT(SendDlgItemMessageW(p, IDC_PATTERN_LIST, LB_GETHORIZONTALEXTENT, 0, 0), box.right);
                  // Every default pattern shows above the sideways scroll bar.
                  const int item = (int)SendDlgItemMessageW(p, IDC_PATTERN_LIST, LB_GETITEMHEIGHT, 0, 0);
                  // The client area excludes the scroll bar, so rows times row height has to fit
                  // within its bottom edge.
                  EXPECT_LE(item * (int)rows.size(), box.bottom) << "rows " << rows.size();
                  // With nothing selected, Remove, Up and Down must leave the rows as they are
                  // instead of acting on row -1.
                  SelectRow(p, IDC_PATTERN_LIST, -1);
                  for (int id : {IDC_PATTERN_REMOVE, IDC_PATTERN_UP, IDC_PATTERN_DOWN}) ClickItem(p, id);
                  EXPECT_EQ(rows, ListRows(p, IDC_PATTERN_LIST));
                  // Up on the first row does nothing, then Down exchanges rows 0 and 1. The
                  // selection travels with the moved row, giving 2 1 3 4.
                  SelectRow(p, IDC_PATTERN_LIST, 0);
                  ClickItem(p, IDC_PATTERN_UP);
                  EXPECT_EQ(rows, ListRows(p, IDC_PATTERN_LIST));
                  ClickItem(p, IDC_PATTERN_DOWN);
                  EXPECT_EQ(1, ListSelection(p, IDC_PATTERN_LIST));
                  EXPECT_EQ(rows[0], ListRows(p, IDC_PATTERN_LIST)[1]);
                  // Down on the last row does nothing, then Up exchanges rows 3 and 2, giving 2 1
                  // 4 3 with the selection on row 2.
                  SelectRow(p, IDC_PATTERN_LIST, 3);
                  ClickItem(p, IDC_PATTERN_DOWN);  // the last row stays
                  EXPECT_EQ(3, ListSelection(p, IDC_PATTERN_LIST));
                  ClickItem(p, IDC_PATTERN_UP);
                  EXPECT_EQ(2, ListSelection(p, IDC_PATTERN_LIST));
                  SelectRow(p, IDC_FILTER_LIST, 0);
                  // Of the two default filters the first is removed. The second run of the sheet
                  // finds this one remaining row again.
                  ClickItem(p, IDC_FILTER_REMOVE);
                  EXPECT_EQ(1u, ListRows(p, IDC_FILTER_LIST).size());
                  // New opens a box that the following steps have to answer, so this step must
                  // return while the box is open.
                  PressButton(p, IDC_PATTERN_NEW);
                  return true;
              },
              [&](HWND, HWND) {  // a name that exists in another letter case is refused
                  HWND box = FindDialog(L"Edit box");
                  // False means "not yet": the box opens some time after the button was pressed,
                  // and the step is tried again until it is there.
                  if (!box) return false;
                  // The defaults contain this name in another letter case. Names are compared
                  // without regard to case, so the box has to refuse it with a warning.
                  SetItemText(box, IDC_EDIT_NAME, L"TITLE");
                  SetItemText(box, IDC_EDIT_VALUE, L"%title%");
                  PressButton(box, IDOK);
                  return true;
              },
              [&](HWND, HWND) {
                  HWND warning = nullptr;
                  // The warning has no caption to search for, so the top-level dialogs are walked
                  // and the visible one with a message box's text item is taken. The edit box has
                  // the same window class but lacks that item.
                  for (HWND w = FindWindowW(L"#32770", nullptr); w; w = FindWindowExW(nullptr, w, L"#32770", nullptr))
                      if (IsWindowVisible(w) && GetDlgItem(w, kMessageText)) warning = w;
                  if (!warning) return false;
                  PressButton(warning, IDOK);
                  return true;
              },
              [&](HWND, HWND) {
                  HWND box = FindDialog(L"Edit box");
                  // The box is disabled while the warning stands over it. Waiting until it is
                  // enabled keeps the new name from being entered too early.
                  if (!box || !IsWindowEnabled(box)) return false;
                  // Only the name is replaced. The value typed before the refusal has to be still
                  // there, as the new row "mine : %title%" shows.
                  SetItemText(box, IDC_EDIT_NAME, L"mine");
                  PressButton(box, IDOK);
                  return true;
              },
              [&](HWND, HWND p) {
                  // Waits for the box to close, since the list gets its new row only after that.
                  if (FindDialog(L"Edit box")) return false;
                  EXPECT_EQ(5u, ListRows(p, IDC_PATTERN_LIST).size());
                  EXPECT_EQ(L"mine : %title%", ListRows(p, IDC_PATTERN_LIST).back());
                  // The added pair goes to the end and is selected, so Up and Down can move it at
                  // once.
                  EXPECT_EQ(4, ListSelection(p, IDC_PATTERN_LIST));
                  // Row 0 is now the second default pattern, because Down moved the first one
                  // below it.
                  DoubleClickRow(p, IDC_PATTERN_LIST, 0);
                  return true;
              },
              [&](HWND, HWND) {  // the name is read-only when editing
                  HWND box = FindDialog(L"Edit box");
                  if (!box) return false;
                  // The name is fixed while editing, so a changed value cannot turn into a second
                  // entry or clash with another name.
                  EXPECT_TRUE(GetWindowLongW(GetDlgItem(box, IDC_EDIT_NAME), GWL_STYLE) & ES_READONLY);
                  SetItemText(box, IDC_EDIT_VALUE, L"%artist%");
                  PressButton(box, IDOK);
                  return true;
              },
              [&](HWND, HWND p) {
                  if (FindDialog(L"Edit box")) return false;
                  EXPECT_EQ(0, ListSelection(p, IDC_PATTERN_LIST));
                  // Only the value changed; the row kept its place and stayed selected.
                  EXPECT_EQ(L"artist-title2 : %artist%", ListRows(p, IDC_PATTERN_LIST)[0]);
                  selected = ListSelection(p, IDC_PATTERN_LIST);
                  return true;
              }});
    EXPECT_EQ(0, selected);
    ASSERT_EQ(4u, rows.size());
    EXPECT_EQ(L"artist-title1 : $if(%artist%,%artist%'-')$if2(%title%,%_filename%)", rows[0]);
    EXPECT_EQ(L"Unknown* : $if2(%title%,%_filename%)", filters[0]);
    ASSERT_EQ(5u, settings.search_patterns.size());
    // Down on the first row, then Up on the last: 2 1 4 3.
    EXPECT_EQ(L"artist-title2", settings.search_patterns[0].first);
    EXPECT_EQ(L"%artist%", settings.search_patterns[0].second);
    EXPECT_EQ(defaults.search_patterns[0].first, settings.search_patterns[1].first);
    EXPECT_EQ(defaults.search_patterns[3].first, settings.search_patterns[2].first);
    EXPECT_EQ(defaults.search_patterns[2].first, settings.search_patterns[3].first);
    EXPECT_EQ(L"mine", settings.search_patterns[4].first);
    ASSERT_EQ(1u, settings.search_filters.size());
    // The first default filter was removed, so the second one has moved to the front.
    EXPECT_EQ(defaults.search_filters[1].first, settings.search_filters[0].first);

    // A second run on the edited record. Resetting the patterns must leave the shortened filter
    // list alone, and each list has its own reset button.
    RunSheet(settings, window.hwnd, kSearch, {[&](HWND, HWND p) {
                 ClickItem(p, IDC_PATTERN_RESET);
                 EXPECT_EQ(rows, ListRows(p, IDC_PATTERN_LIST));
                 EXPECT_EQ(1u, ListRows(p, IDC_FILTER_LIST).size());  // refilled, not reset
                 ClickItem(p, IDC_FILTER_RESET);
                 EXPECT_EQ(filters, ListRows(p, IDC_FILTER_LIST));
                 return true;
             }});
    // After both resets the lists have to equal the defaults. They are placed in a default record
    // so that other fields changed by the runs, such as the tab, do not enter the comparison.
    EXPECT_EQ(Stream(defaults), Stream([&] {
                  lyric_config c = defaults;
                  c.search_patterns = settings.search_patterns;
                  c.search_filters = settings.search_filters;
                  return c;
              }()));
}

// ---- display-settings files ----------------------------------------------------------------------------

std::wstring SettingsFolder() { return test_scratch_path(L"brsq"); }

// Presses a Misc page button (through the message queue, so that its message boxes can be answered) and
// answers every message box that opens with the buttons given, recording their texts.
struct file_run {
    // The texts of the message boxes in the order they were answered, for the caller to check.
    std::vector<std::wstring> boxes;
    std::vector<std::wstring> files;  // the answers of the file choosers, in order
    // Copies of the requests as the choosers received them, taken before an answer was filled in.
    std::vector<chooser_request> asked;
};

// Presses one button on the Misc page and then expects exactly as many message boxes as there are
// answers, giving them in order. A step for a box that never opens keeps answering false, and
// RunSheet's check reports the unfinished run.
void RunFileButton(lyric_config& settings, int button, std::vector<int> answers, file_run& run) {
    size_t next_file = 0;
    chooser_answers choosers([&](chooser_request& r) {
        run.asked.push_back(r);
        // Once the files are used up, further choosers are cancelled, so an unexpected one is
        // recorded but cannot go on with a made-up path.
        if (next_file >= run.files.size()) return false;
        r.path = run.files[next_file++];
        return true;
    });
    recording_window window;
    std::vector<page_step> steps = {[&](HWND, HWND page) {
        PressButton(page, button);
        return true;
    }};
    for (int answer : answers)
        steps.push_back([&run, answer](HWND sheet, HWND) {
            for (HWND w = FindWindowW(L"#32770", nullptr); w; w = FindWindowExW(nullptr, w, L"#32770", nullptr)) {
                // The sheet is a dialog of the same class, so it is skipped, as are hidden windows
                // and dialogs without a message box's text item.
                if (w == sheet || !IsWindowVisible(w) || !GetDlgItem(w, kMessageText)) continue;
                // The text is read before the button is pressed, because the box is gone
                // afterwards.
                run.boxes.push_back(ItemText(w, kMessageText));
                PressButton(w, answer);
                return true;
            }
            return false;
        });
    // A modal box disables the sheet, so this holds back the final "OK" until the sheet can take
    // it.
    steps.push_back([](HWND sheet, HWND) { return GetForegroundWindow() == sheet || IsWindowEnabled(sheet); });
    RunSheet(settings, window.hwnd, kMisc, steps);
}

// A record that differs from the defaults in several kinds of field: text, number, list, UTF-8
// script, colour and flag. An import that loses one kind cannot pass for a complete one.
lyric_config Changed() {
    lyric_config c;
    c.read_tags = L"LYRICS";
    c.timeout_ms = 900;
    c.search_patterns.push_back({L"mine", L"%title%"});
    c.fallback_script = "$char(1)C%title%";
    c.highlight_colour = RGB(200, 0, 0);
    c.use_dui_colours = false;
    return c;
}

// Exports a changed record, compares the file with the record's own stream, and imports it into a
// default record. Neither way may ask a question, because the editor and the proxy are the
// defaults on both sides.
TEST(SettingsFiles, ExportThenImportGivesTheSameSettings) {
    std::wstring path = SettingsFolder() + L"\\whole.brsq";
    // A file left by an earlier run could otherwise pass for the result of this export, or bring
    // up a question about overwriting.
    DeleteFileW(path.c_str());
    lyric_config source = Changed();
    // A code page of 0 is replaced by the system's when the Misc page opens. A fixed value keeps
    // both records equal whatever the machine's setting is.
    source.code_page = 1252;
    file_run out;
    out.files = {path};
    RunFileButton(source, IDC_EXPORT, {}, out);
    EXPECT_TRUE(out.boxes.empty());
    ASSERT_EQ(1u, out.asked.size());
    EXPECT_EQ(chooser_kind::save_file, out.asked[0].kind);
    EXPECT_EQ(L"Brisquel Display Setting (*.brsq)", std::wstring(out.asked[0].filter));
    // The pattern starts one character behind the terminator of the description.
    EXPECT_EQ(L"*.brsq", std::wstring(out.asked[0].filter + wcslen(out.asked[0].filter) + 1));
    std::string written = ReadTestFile(path);
    std::vector<uint8_t> expected = Stream(source);
    // The file is the plain stream without any header or trailer, so the other tests can write
    // their import files directly from Stream.
    EXPECT_EQ(std::string(expected.begin(), expected.end()), written);

    lyric_config fresh;
    fresh.code_page = 1252;
    file_run in;
    in.files = {path};
    RunFileButton(fresh, IDC_IMPORT, {}, in);
    EXPECT_TRUE(in.boxes.empty());
    ASSERT_EQ(1u, in.asked.size());
    EXPECT_EQ(chooser_kind::open_file, in.asked[0].kind);
    // The tab belongs to the sheet's own use and not to the exchange under test, so it is made
    // equal before the streams are compared.
    fresh.settings_tab = source.settings_tab;
    EXPECT_EQ(Stream(source), Stream(fresh));
    // The flag for an open sheet must be off once the sheet has closed, even though the import
    // replaced the record while it was open.
    EXPECT_FALSE(fresh.settings_sheet_open);
}

// After an import every page shows what was imported (a stale field touched later would write the old
// value back), and the window is restyled.
TEST(SettingsFiles, ImportRefillsEveryPageAndRestylesTheWindow) {
    // Starts an import from the Misc page, then reads controls on other pages without visiting
    // them, so the refill has to reach pages that are not shown.
    lyric_config imported = Changed();
    std::wstring path = SettingsFolder() + L"\\refill.brsq";
    std::vector<uint8_t> stream = Stream(imported);
    // The import file is written straight from the stream, so this test does not depend on the
    // export.
    WriteTestFile(path, std::string(stream.begin(), stream.end()));
    lyric_config settings;
    settings.code_page = 1252;
    chooser_answers choosers([&](chooser_request& r) {
        r.path = path;
        return true;
    });
    recording_window window;
    std::wstring timeout, tags, code_page;
    std::string told;
    size_t code_pages = 0;
    RunSheet(settings, window.hwnd, kMisc,
             {[&](HWND, HWND p) {
                  // Counted before the import, as filling the list a second time without clearing
                  // it would double the number.
                  code_pages = (size_t)SendDlgItemMessageW(p, IDC_MISC_CODEPAGE, CB_GETCOUNT, 0, 0);
                  window.Take();
                  PressButton(p, IDC_IMPORT);
                  return true;
              },
              [&](HWND sheet, HWND p) {
                  // The import runs after the press has returned. The changed tag name shows that
                  // it has arrived; until then the step is repeated.
                  if (settings.read_tags != L"LYRICS") return false;
                  told = Told(window);
                  // The pages are child windows of the sheet and have no caption to go by, so each
                  // is recognised by a control that belongs to it.
                  for (HWND page = GetWindow(sheet, GW_CHILD); page; page = GetWindow(page, GW_HWNDNEXT)) {
                      if (GetDlgItem(page, IDC_TIMEOUT)) timeout = ItemText(page, IDC_TIMEOUT);
                      if (GetDlgItem(page, IDC_READ_TAGS)) tags = ItemText(page, IDC_READ_TAGS);
                  }
                  EXPECT_EQ(code_pages, (size_t)SendDlgItemMessageW(p, IDC_MISC_CODEPAGE, CB_GETCOUNT, 0, 0))
                      << "the list is filled again, not added to";
                  return true;
              }});
    EXPECT_EQ(L"900", timeout);
    EXPECT_EQ(L"LYRICS", tags);
    EXPECT_EQ("style size timer", told);
    EXPECT_EQ(900, settings.timeout_ms);
}

// The editor a later command runs and the proxy every request goes through come from a file only when the
// user says so; the question shows them, and "No" (the default) keeps the values in use.
TEST(SettingsFiles, ImportAsksBeforeTakingTheEditorAndTheProxy) {
    // The imported record differs from the settings in use in both sensitive places, the editor
    // command and the proxy, and in ordinary fields as well.
    lyric_config foreign = Changed();
    foreign.editor_command = L"C:\\evil.exe %f";
    foreign.proxy_access_type = 3;
    foreign.proxy_address = L"proxy.test:3128";
    std::wstring path = SettingsFolder() + L"\\foreign.brsq";
    std::vector<uint8_t> stream = Stream(foreign);
    WriteTestFile(path, std::string(stream.begin(), stream.end()));

    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "yes" : "no");
        lyric_config settings;
        settings.code_page = 1252;
        file_run run;
        run.files = {path};
        // The same answer is given to both questions, the editor's first and the proxy's second.
        // RunFileButton would not finish if one of them failed to appear.
        RunFileButton(settings, IDC_IMPORT, {answer, answer}, run);
        ASSERT_EQ(2u, run.boxes.size());
        // The question has to show the very value that would be taken, so that the user can judge
        // it.
        EXPECT_NE(std::wstring::npos, run.boxes[0].find(L"C:\\evil.exe %f"));
        EXPECT_NE(std::wstring::npos, run.boxes[1].find(L"proxy.test:3128"));
        EXPECT_EQ(L"LYRICS", settings.read_tags);  // the rest is taken either way
        EXPECT_EQ(answer == IDYES ? L"C:\\evil.exe %f" : L"notepad.exe %f", settings.editor_command);
        // Type 1 is the default, direct access. With "No" the type and the address both have to
        // stay; taking one without the other would leave a mixed proxy setting.
        EXPECT_EQ(answer == IDYES ? 3 : 1, settings.proxy_access_type);
        EXPECT_EQ(answer == IDYES ? L"proxy.test:3128" : L"", settings.proxy_address);
    }

    // Values equal to those in use are taken without a question.
    lyric_config same = foreign;
    file_run run;
    run.files = {path};
    // No answers are given because no question is expected. The chooser still runs once and the
    // file is still imported.
    RunFileButton(same, IDC_IMPORT, {}, run);
    EXPECT_TRUE(run.boxes.empty());
}

}  // namespace
