// The Win32 helpers against real windows, dialogs and the clipboard (under Xvfb).
#include <gtest/gtest.h>
#include "wpf/dialog_template.h"
#include "test_paths.h"
#include "res/resource.h"
#include "wpf/helpers/clipboard.h"
#include "wpf/helpers/common_dialogs.h"
#include "wpf/helpers/dialog_layout.h"
#include "wpf/helpers/file_names.h"
#include "wpf/helpers/fonts.h"
#include "wpf/helpers/hyperlink_static.h"
#include "wpf/helpers/shell.h"
#include "wpf/helpers/locale_text.h"
#include "wpf/helpers/simple_file.h"
#include "wpf/helpers/theme_library.h"
#include "wpf/helpers/window_text.h"
#include "wpf_test_util.h"
#include <map>
#include <thread>

namespace {

// The window is a popup without WS_VISIBLE, so it needs no parent and stays off the screen.
// Windows lets only the creating thread destroy it, so the caller must call DestroyWindow on the
// same thread.
HWND MakeStatic(const std::wstring& text) {
    return CreateWindowW(L"STATIC", text.c_str(), WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
}

// PeekMessageW with a null window takes messages for all windows of this thread and returns at
// once when the queue is empty, so this drains what is pending and never waits.
void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// FALSE for every message leaves all of them to the dialog manager's default handling.
INT_PTR CALLBACK PlainDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// EnumThreadWindows callback; p points to the caller's HWND, which must start as null because it
// is written only on a match. #32770 is the class of system dialogs. A longer class name is cut to
// 15 characters and so can't match by accident.
BOOL CALLBACK FindVisibleDialog(HWND w, LPARAM p) {
    wchar_t cls[16];
    if (GetClassNameW(w, cls, 16) && wcscmp(cls, L"#32770") == 0 && IsWindowVisible(w)) {
        *reinterpret_cast<HWND*>(p) = w;
        // FALSE ends the enumeration, so the first match is the one kept.
        return FALSE;
    }
    return TRUE;
}

// Gives the item's rectangle in the dialog's client coordinates, so results taken before and after
// a resize compare directly wherever the dialog stands on the screen. The RECT is mapped as its
// two corner points, hence the count of 2.
RECT ItemRect(HWND dialog, int id) {
    RECT r = {};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace

// The cases sit on both sides of several lengths. 2000 characters come back as 1023, which with
// the terminator makes the 1024 of the test's name.
TEST(WindowText, GrowsInStepsUpTo1024) {
    struct { size_t length; size_t expected; } cases[] = {{0, 0}, {5, 5}, {245, 245}, {246, 246}, {300, 300},
                                                          {1013, 1013}, {2000, 1023}};
    for (auto& c : cases) {
        std::wstring text(c.length, L'x');
        // A repeating alphabet rather than one letter, so text read from a wrong offset would
        // differ: character 300 (index 299) must be 'n', as 299 % 26 is 13.
        for (size_t i = 0; i < text.size(); i++) text[i] = L'a' + (i % 26);
        HWND w = MakeStatic(text);
        ASSERT_TRUE(w);
        // Starts non-empty so that the case of length 0 shows the old content being cleared.
        std::wstring out = L"old";
        int n = GetWindowTextString(out, w);
        EXPECT_EQ((size_t)n, c.expected) << c.length;
        EXPECT_EQ(out, text.substr(0, c.expected)) << c.length;
        DestroyWindow(w);
    }
}

// Reading a dialog item has no 1023-character limit, unlike the window text above: 5000 characters
// come back whole. An empty item clears the output and returns 0, and a missing id returns 0 too.
TEST(WindowText, DialogItemOfAnyLength) {
    wpf::DialogTemplate t(WS_POPUP | WS_CAPTION, 200, 100, L"test");
    t.Item(100, wpf::DialogTemplate::edit, 5, 5, 100, 12).Item(101, wpf::DialogTemplate::edit, 5, 20, 100, 12);
    HWND dialog = CreateDialogIndirectParamW(nullptr, t.Get(), nullptr, PlainDialogProc, 0);
    ASSERT_TRUE(dialog);
    std::wstring long_text(5000, L'q');
    SetDlgItemTextW(dialog, 101, long_text.c_str());
    std::wstring out = L"stale";
    EXPECT_EQ(GetDlgItemTextString(out, dialog, 100), 0);
    EXPECT_EQ(out, L"");
    EXPECT_EQ(GetDlgItemTextString(out, dialog, 101), 5000);
    EXPECT_EQ(out, long_text);
    EXPECT_EQ(GetDlgItemTextString(out, dialog, 999), 0);  // no such item
    DestroyWindow(dialog);
}

TEST(FileNames, InvalidCharactersReplacedBackslashKept) {
    struct { const wchar_t* in; const wchar_t* out; } cases[] = {
        {L"a:b?c", L"a_b_c"}, {L"x\"y*z/w", L"x_y_z_w"}, {L"<>|", L"___"}, {L"C:\\dir\\f.lrc", L"C_\\dir\\f.lrc"}, {L"", L""}};
    for (auto& c : cases) {
        std::wstring s = c.in;
        ReplaceInvalidFileNameChars(s, L'_');
        EXPECT_EQ(s, c.out);
    }
    // n is not the length of the text: a:b has three characters, yet its colon is found with 7 and
    // missed with 6. In the same way '?' is found with 2 but not with 1. The result is the index
    // of the first hit, or -1.
    struct { const wchar_t* text; int n; int pos; } finds[] = {
        {L"abc", 7, -1}, {L"a*b", 7, 1}, {L"a:b", 7, 1}, {L"a:b", 6, -1}, {L"ab>:", 6, 2}, {L"a?", 1, -1}, {L"a?", 2, 1}};
    for (auto& f : finds) EXPECT_EQ(FindInvalidPathChar(f.text, f.n), f.pos) << f.text << " " << f.n;
    EXPECT_FALSE(HasBadPathChars(L"/dir"));  // the first character is not looked at
    EXPECT_TRUE(HasBadPathChars(L"C:"));
    // The loose check lets the colon, the backslash and the slash pass, while the two other checks
    // reject a path with a drive colon.
    EXPECT_FALSE(HasBadPathCharsLoose(L"C:\\x/y"));
    EXPECT_TRUE(HasInvalidPathChar(L"C:\\x"));
}

TEST(Clipboard, TextPlacedForOwner) {
    HWND owner = MakeStatic(L"owner");
    const wchar_t text[] = L"lyric line\r\nsecond";
    // The count includes the terminator, which CF_UNICODETEXT data must have; readers find the end
    // of the text by it.
    ASSERT_TRUE(CopyTextToClipboard(owner, text, wcslen(text) + 1));
    ASSERT_TRUE(OpenClipboard(owner));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    ASSERT_TRUE(data);
    // The handle belongs to the clipboard, so it is locked, read and unlocked here but never
    // freed.
    EXPECT_STREQ(static_cast<const wchar_t*>(GlobalLock(data)), text);
    GlobalUnlock(data);
    CloseClipboard();
    EXPECT_FALSE(CopyTextToClipboard(owner, nullptr, 5));
    EXPECT_FALSE(CopyTextToClipboard(nullptr, text, 3));  // no owner: refused rather than placed ownerless
    DestroyWindow(owner);
}

// A link's click goes where the component's other shell requests go (the player's shell, here the
// recorder), never straight to the system's.
TEST(Hyperlink, ClickOpensThroughTheShellSeam) {
    // The recorder holds this vector by reference, so it is taken out again before the vector goes
    // out of scope.
    std::vector<shell_request> seen;
    SetShellRecorder([&](const shell_request& r) { seen.push_back(r); });
    HWND parent = MakeStatic(L"parent");
    HWND link = CreateWindowExW(0, L"STATIC", L"http://example.invalid/text", WS_CHILD | WS_VISIBLE, 0, 0, 200, 20,
                                parent, nullptr, nullptr, nullptr);
    HWND bare = CreateWindowExW(0, L"STATIC", L"http://example.invalid/own", WS_CHILD | WS_VISIBLE, 0, 20, 200, 20,
                                parent, nullptr, nullptr, nullptr);
    // The given address differs from the link's text, so the recorded target shows which of the
    // two was used.
    ASSERT_TRUE(HyperlinkStatic::Attach(link, L"http://example.invalid/given"));
    ASSERT_TRUE(HyperlinkStatic::Attach(bare, nullptr));
    // SendMessageW returns only after the window procedure has run, so no message loop is needed
    // before the requests are checked.
    SendMessageW(link, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    SendMessageW(bare, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    SetShellRecorder(nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].action, L"open");
    EXPECT_EQ(seen[0].target, L"http://example.invalid/given");
    EXPECT_EQ(seen[1].target, L"http://example.invalid/own");  // no address given: the link's text
    // Destroying the parent destroys both links with it.
    DestroyWindow(parent);
}

// The clipboard can be open for one window at a time. A second thread opens it with its own window
// and holds it until told to stop; the copy must fail meanwhile and succeed afterwards.
TEST(Clipboard, BusyClipboardReportsFalse) {
    HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr), done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        HWND w = MakeStatic(L"holder");
        OpenClipboard(w);
        SetEvent(opened);
        WaitForSingleObject(done, 10000);
        CloseClipboard();
        DestroyWindow(w);
    });
    WaitForSingleObject(opened, 10000);
    HWND owner = MakeStatic(L"owner");
    // EXPECT rather than ASSERT matters here: an early return would destroy a std::thread that is
    // still joinable, which terminates the process.
    EXPECT_FALSE(CopyTextToClipboard(owner, L"abc", 4));
    SetEvent(done);
    // The join guarantees that the holder has closed the clipboard before the second attempt.
    holder.join();
    EXPECT_TRUE(CopyTextToClipboard(owner, L"abc", 4));
    DestroyWindow(owner);
    CloseHandle(opened);
    CloseHandle(done);
}

// A negative height asks for a character height of 24 pixels. The measured height may also include
// internal leading, so a range is checked instead of one value.
TEST(Fonts, PixelHeightOfFontAndDc) {
    HFONT font = CreateFontW(-24, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
    int h = GetFontPixelHeight(font);
    EXPECT_GE(h, 24);
    EXPECT_LT(h, 40);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    EXPECT_EQ(GetDcFontPixelHeight(dc), h);
    // The font must be out of the DC before it is deleted, so the old object goes back first.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(font);
    EXPECT_GE(GetDcFontPixelHeight(nullptr), 1);
}

TEST(ThemeLibrary, LoadedOnceForNestedDialogs) {
    // The use count is shared by the whole process, so the numbers below hold only if nothing
    // acquired before is still held.
    ASSERT_EQ(ThemeLibrary::UseCount(), 0);
    bool first = ThemeLibrary::Acquire();
    EXPECT_TRUE(ThemeLibrary::IsLoaded());
    HMODULE module = GetModuleHandleW(L"uxtheme.dll");
    // The first result may be true or false; a nested acquire just has to repeat it. The count
    // goes to 2, so the library stays loaded after one release and goes with the second.
    EXPECT_EQ(ThemeLibrary::Acquire(), first);
    EXPECT_EQ(GetModuleHandleW(L"uxtheme.dll"), module);
    EXPECT_EQ(ThemeLibrary::UseCount(), 2);
    HWND w = MakeStatic(L"themed");
    ThemeLibrary::EnableDialogTexture(w, 6 /* ETDT_ENABLETAB */);
    DestroyWindow(w);
    ThemeLibrary::Release();
    EXPECT_TRUE(ThemeLibrary::IsLoaded());
    ThemeLibrary::Release();
    EXPECT_FALSE(ThemeLibrary::IsLoaded());
    // With the library unloaded the call does nothing and returns 0.
    EXPECT_EQ(ThemeLibrary::EnableDialogTexture(nullptr, 6 /* ETDT_ENABLETAB */), 0);
    ThemeLibrary::Release();  // an extra release does not go below zero
    EXPECT_EQ(ThemeLibrary::UseCount(), 0);
}

namespace {

// A resizable dialog with the items of the online search dialog, each owning its own layout.
struct LayoutDialog {
    DialogLayout layout{kOnlineSearchLayout, 12, kResizableDialogMinWidth, kResizableDialogMinHeight};
    HWND window = nullptr;

    // WM_INITDIALOG carries the LayoutDialog pointer, which is kept in the window's user data.
    // Messages that arrive earlier find null there and skip the layout. The window holds this raw
    // address, so the object must stay in place while its window lives.
    static INT_PTR CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        if (m == WM_INITDIALOG) SetWindowLongPtrW(w, GWLP_USERDATA, lp);
        LayoutDialog* self = reinterpret_cast<LayoutDialog*>(GetWindowLongPtrW(w, GWLP_USERDATA));
        if (self && self->layout.HandleMessage(w, m, wp, lp)) return TRUE;
        return m == WM_INITDIALOG;
    }
    LayoutDialog() {
        wpf::DialogTemplate t(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU, 320, 260, L"test");
        short y = 5;
        // One item per layout entry, so each id the layout looks for exists. Rows are 18 units
        // apart and 14 high and don't overlap: with 12 entries the last runs from 203 to 217,
        // inside the height of 260.
        for (const DialogLayoutItem& i : kOnlineSearchLayout) {
            t.Item(i.id, i.id == IDOK || i.id == IDCANCEL ? wpf::DialogTemplate::button : wpf::DialogTemplate::edit, 10, y, 60, 14);
            y += 18;
        }
        window = CreateDialogIndirectParamW(nullptr, t.Get(), nullptr, Proc, reinterpret_cast<LPARAM>(this));
    }
    ~LayoutDialog() { if (window) DestroyWindow(window); }
    // Changes the outer size and keeps the position. The frame keeps its thickness, so the client
    // area changes by the same dx and dy, unless the minimum size stops a shrink.
    void Grow(int dx, int dy) {
        RECT r;
        GetWindowRect(window, &r);
        SetWindowPos(window, nullptr, 0, 0, r.right - r.left + dx, r.bottom - r.top + dy, SWP_NOMOVE | SWP_NOZORDER);
        Pump();
    }
};

// dx and dy are the shift of the top left corner, dw and dh the change in size. The earlier
// rectangle must come from ItemRect, so that both are in client coordinates.
void ExpectMoved(HWND dialog, int id, const RECT& before, int dx, int dy, int dw, int dh) {
    RECT now = ItemRect(dialog, id);
    EXPECT_EQ(now.left - before.left, dx) << id;
    EXPECT_EQ(now.top - before.top, dy) << id;
    EXPECT_EQ((now.right - now.left) - (before.right - before.left), dw) << id;
    EXPECT_EQ((now.bottom - now.top) - (before.bottom - before.top), dh) << id;
}

}  // namespace

TEST(DialogLayout, ItemsFollowTheirAnchors) {
    LayoutDialog d;
    ASSERT_TRUE(d.window);
    EXPECT_EQ(d.layout.Dialog(), d.window);
    d.Grow(100, 100);  // start above the minimum size
    std::map<int, RECT> before;
    for (const DialogLayoutItem& i : kOnlineSearchLayout) before[i.id] = ItemRect(d.window, i.id);
    d.Grow(40, 40);
    // Growth by 40 shows each anchoring: the buttons follow the bottom right corner, the results
    // stretch both ways, the title only widens, and the save format moves down and widens.
    ExpectMoved(d.window, IDOK, before[IDOK], 40, 40, 0, 0);
    ExpectMoved(d.window, IDCANCEL, before[IDCANCEL], 40, 40, 0, 0);
    ExpectMoved(d.window, IDC_SEARCH_RESULTS, before[IDC_SEARCH_RESULTS], 0, 0, 40, 40);
    ExpectMoved(d.window, IDC_SEARCH_START, before[IDC_SEARCH_START], 40, 0, 0, 0);
    ExpectMoved(d.window, IDC_SEARCH_TITLE, before[IDC_SEARCH_TITLE], 0, 0, 40, 0);
    ExpectMoved(d.window, IDC_SEARCH_SAVE_FORMAT_LABEL, before[IDC_SEARCH_SAVE_FORMAT_LABEL], 0, 40, 0, 0);
    ExpectMoved(d.window, IDC_SEARCH_SAVE_FORMAT, before[IDC_SEARCH_SAVE_FORMAT], 0, 40, 40, 0);
    d.Grow(-40, -40);  // back: every item where it was
    for (const DialogLayoutItem& i : kOnlineSearchLayout) ExpectMoved(d.window, i.id, before[i.id], 0, 0, 0, 0);
}

TEST(DialogLayout, MinimumTrackingSizeInDialogUnits) {
    LayoutDialog d;
    RECT units = {0, 0, 300, 250};
    // MapDialogRect converts dialog units to pixels with this dialog's own font, so the expected
    // minimum follows the font in use.
    MapDialogRect(d.window, &units);
    // Zeroed first, so a field the layout doesn't set still reads 0, as the check of the maximum
    // relies on.
    MINMAXINFO info = {};
    SendMessageW(d.window, WM_GETMINMAXINFO, 0, (LPARAM)&info);
    EXPECT_EQ(info.ptMinTrackSize.x, units.right);
    EXPECT_EQ(info.ptMinTrackSize.y, units.bottom);
    EXPECT_EQ(info.ptMaxTrackSize.x, 0);  // no maximum set
    // Far below the minimum on purpose: a window with a sizing frame is asked for its limits on
    // this path too, not only while the user drags.
    SetWindowPos(d.window, nullptr, 0, 0, 50, 50, SWP_NOMOVE | SWP_NOZORDER);
    RECT r;
    GetWindowRect(d.window, &r);
    EXPECT_GE(r.right - r.left, units.right);
    EXPECT_GE(r.bottom - r.top, units.bottom);
}

TEST(DialogLayout, TwoOpenDialogsKeepTheirOwnLayout) {
    LayoutDialog a, b;
    a.Grow(100, 100);
    b.Grow(100, 100);
    RECT a_ok = ItemRect(a.window, IDOK), b_ok = ItemRect(b.window, IDOK);
    a.Grow(30, 10);
    ExpectMoved(a.window, IDOK, a_ok, 30, 10, 0, 0);
    ExpectMoved(b.window, IDOK, b_ok, 0, 0, 0, 0);
    b.Grow(20, 50);
    ExpectMoved(b.window, IDOK, b_ok, 20, 50, 0, 0);
    // Still measured against the first rectangle, so the earlier 30 and 10 must remain and nothing
    // of b's 20 and 50 may be added.
    ExpectMoved(a.window, IDOK, a_ok, 30, 10, 0, 0);
    DestroyWindow(a.window);
    // Cleared so that the destructor doesn't destroy the window a second time.
    a.window = nullptr;
    EXPECT_EQ(a.layout.Dialog(), nullptr);  // detached at WM_DESTROY
    EXPECT_FALSE(a.layout.HandleMessage(b.window, WM_SIZE, 0, 0));
    EXPECT_EQ(b.layout.Dialog(), b.window);
}

namespace {
// Carries the name out of the timer callback, which runs while the test is blocked inside the
// modal dialog.
std::wstring g_seen_name;
// Runs from the modal dialog's own message loop. Until a visible dialog is found it returns with
// the timer still running, so the next tick tries again.
void CALLBACK CloseFileDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindVisibleDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog) return;
    // The file-name box is a combo box (1148) in the explorer layout, an edit (1152) in older ones.
    std::wstring text;
    if (!GetDlgItemTextString(text, dialog, 1148)) GetDlgItemTextString(text, dialog, 1152);
    g_seen_name = text;
    // The timer has no window, so the id given to the callback is the one to stop. Stopping it
    // here means only one cancel is sent.
    KillTimer(nullptr, timer);
    // Posted, not sent, so the callback returns before the dialog starts to close.
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}
}  // namespace

TEST(CommonDialogs, OpenFileCutsTheInitialName) {
    HWND owner = MakeStatic(L"owner");
    // 1200 characters go in and 1039 arrive in the box, which with a terminator makes 1040.
    std::wstring initial(1200, L'n');
    SetTimer(nullptr, 0, 300, CloseFileDialog);
    std::wstring out = L"unchanged";
    // The filter is a pair of strings ended by an empty one; the literal's implicit terminator
    // supplies the second of the two closing zeros.
    EXPECT_FALSE(ChooseOpenFile(out, owner, L"Lyrics\0*.lrc\0", initial.c_str(), L"lrc"));
    EXPECT_EQ(out, L"unchanged");
    EXPECT_EQ(g_seen_name.size(), 1039u);
    DestroyWindow(owner);
}

// Wine's own font dialog (no answerer): it opens on the face the font is drawn with, lists no vertical
// faces, and OK without a change keeps the font byte for byte.
TEST(CommonDialogs, FontDialogOpensOnTheFaceInUseAndKeepsAnUnchangedFont) {
    HWND owner = MakeStatic(L"owner");
    LOGFONTW stored = {};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(stored), &stored);  // the settings' default
    // What the screen draws it with.
    wchar_t used[LF_FACESIZE] = L"";
    {
        HFONT f = CreateFontIndirectW(&stored);
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, f);
        // GDI may draw with another face than the LOGFONT names, so the expected face is asked of
        // a DC with the font selected.
        GetTextFaceW(dc, LF_FACESIZE, used);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        DeleteObject(f);
    }
    constexpr int kFaceList = 0x470, kSizeBox = 0x472;  // cmb1 and cmb3 of the font dialog
    for (bool change : {false, true}) {
        SCOPED_TRACE(change ? "a larger size" : "unchanged");
        LOGFONTW font = stored;
        std::wstring face, size;
        bool vertical = false;
        // Set up before the dialog opens, because ChooseFontDialog doesn't return until the dialog
        // closes. The callback gives false while the dialog or its face list isn't there yet, and
        // true once it has read the boxes and posted OK.
        test_run_from_timer([&] {
            HWND d = nullptr;
            EnumThreadWindows(GetCurrentThreadId(), FindVisibleDialog, reinterpret_cast<LPARAM>(&d));
            if (!d || !GetDlgItem(d, kFaceList)) return false;
            GetWindowTextString(face, GetDlgItem(d, kFaceList));
            GetWindowTextString(size, GetDlgItem(d, kSizeBox));
            int n = (int)SendDlgItemMessageW(d, kFaceList, CB_GETCOUNT, 0, 0);
            for (int i = 0; i < n; i++) {
                wchar_t entry[LF_FACESIZE + 8] = L"";
                SendDlgItemMessageW(d, kFaceList, CB_GETLBTEXT, i, (LPARAM)entry);
                // Windows marks the vertical variant of a face with a leading @.
                vertical = vertical || entry[0] == L'@';
            }
            if (change) {
                HWND box = GetDlgItem(d, kSizeBox);
                LRESULT at = SendMessageW(box, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)L"20");
                SendMessageW(box, CB_SETCURSEL, at, 0);
                // CB_SETCURSEL doesn't notify the parent, so the selection change is sent by hand;
                // otherwise the dialog would not learn of the new size.
                SendMessageW(d, WM_COMMAND, MAKEWPARAM(kSizeBox, CBN_SELCHANGE), (LPARAM)box);
            }
            PostMessageW(d, WM_COMMAND, IDOK, 0);
            return true;
        });
        EXPECT_TRUE(ChooseFontDialog(owner, font));
        EXPECT_EQ(face, used);
        EXPECT_FALSE(vertical) << "no vertical faces";
        // Pixels to points, rounded to the nearest: a height of -11 at 96 dpi gives 11 * 72 / 96 =
        // 8.25, so 8. abs is needed because a negative lfHeight means character height.
        const int points = MulDiv(abs(stored.lfHeight), 72, GetDeviceCaps(GetDC(nullptr), LOGPIXELSY));
        EXPECT_EQ(size, std::to_wstring(points));
        if (!change) {
            // Compares the whole structure, including the bytes behind the end of the face name.
            EXPECT_EQ(0, memcmp(&font, &stored, sizeof font)) << "stored byte for byte";
        } else {
            EXPECT_EQ(std::wstring(font.lfFaceName), used);
            EXPECT_NE(font.lfHeight, stored.lfHeight);
        }
    }
    DestroyWindow(owner);
}

TEST(SimpleFile, MovesTrailingDataBothWays) {
    std::wstring path = test_scratch_path(L"win32") + L"\\move.bin";
    std::vector<uint8_t> data(20000);
    // i * 7 alone repeats every 256 bytes; adding i / 256 makes neighbouring blocks differ (byte 0
    // is 0, byte 256 is 1), so data displaced by a whole block is noticed.
    for (size_t i = 0; i < data.size(); i++) data[i] = (uint8_t)(i * 7 + i / 256);
    {
        SimpleFile f;
        ASSERT_TRUE(f.Open(path.c_str(), SimpleFile::write));
        ASSERT_TRUE(f.Write(data.data(), (DWORD)data.size()));
    }
    SimpleFile f;
    ASSERT_TRUE(f.Open(path.c_str(), SimpleFile::read_write));
    ASSERT_TRUE(f.Seek(100));
    // Moves everything from the position to the end: 19900 bytes go from 100 to 9100, and the file
    // grows to 29000. Source and target overlap, so a piecewise copy started at the front would
    // overwrite bytes not yet moved.
    ASSERT_TRUE(f.MoveData(9000));  // opens a gap of 9000 bytes at 100
    EXPECT_EQ(f.Size(), 29000);
    EXPECT_EQ(f.Position(), 9100);
    std::vector<uint8_t> back(19900);
    DWORD got = 0;
    ASSERT_TRUE(f.Read(back.data(), (DWORD)back.size(), &got));
    EXPECT_EQ(got, 19900u);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin() + 100));
    ASSERT_TRUE(f.Seek(9100));
    // A negative distance moves the tail towards the start, here from 9100 to 100, and cuts the
    // file back to 20000 bytes.
    ASSERT_TRUE(f.MoveData(-9000));  // closes it again
    EXPECT_EQ(f.Size(), 20000);
    std::vector<uint8_t> all(20000);
    ASSERT_TRUE(f.Seek(0));
    ASSERT_TRUE(f.Read(all.data(), 20000, &got));
    EXPECT_EQ(all, data);
    ASSERT_TRUE(f.Seek(10));
    // 10 - 11 would be position -1, so the move is refused.
    EXPECT_FALSE(f.MoveData(-11));  // would move data before the start
}

TEST(SmallHelpers, Tables) {
    // 1252 and 65001 have no charset of their own here and give 0, which is ANSI_CHARSET.
    struct { int cp, charset; } sets[] = {{932, 128}, {936, 134}, {949, 129}, {950, 136}, {1253, 161}, {1252, 0}, {65001, 0}};
    for (auto& s : sets) EXPECT_EQ(CodePageToCharset(s.cp), s.charset) << s.cp;
    wchar_t sep[8] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, sep, 8);
    // The separator depends on the user's locale, so the expected strings are built from it; an
    // apostrophe is expected when the locale has none. Groups of three count from the right, so
    // 1234567 gets two separators and 123 gets none.
    std::wstring s = sep[0] ? std::wstring(1, sep[0]) : L"'";
    struct { const wchar_t* in; std::wstring out; } digits[] = {
        {L"1", L"1"}, {L"123", L"123"}, {L"1234", L"1" + s + L"234"}, {L"1234567", L"1" + s + L"234" + s + L"567"}};
    for (auto& d : digits) {
        std::wstring t = d.in;
        InsertThousandsSeparators(t);
        EXPECT_EQ(t, d.out);
    }
}
