// The tabbed sheet: the items its templates build, its pages and tabs, and how a modal sheet ends.
#include <gtest/gtest.h>
#include "res/resource.h"
#include "screen_capture.h"
#include "test_paths.h"
#include "wpf/dialog_template.h"
#include "wpf/property_sheet.h"
#include "wpf_test_resource.h"
#include "wpf_test_util.h"
#include <commctrl.h>

namespace {

// A page that does nothing but count its WM_INITDIALOG messages, which tells how often a window
// was created for the object.
class Page : public wpf::CDialogBase {
public:
    explicit Page(int id) : CDialogBase(id) {}
    // Not reset when the window goes away, so it adds up over the sheets that use the same page.
    int inits = 0;
    INT_PTR HandleMessage(UINT message, WPARAM, LPARAM) override {
        if (message == WM_INITDIALOG) inits++;
        return 0;
    }
};

// Appends its pages on WM_INITDIALOG, as the program's sheets do, and notes the template's own items.
class Sheet : public wpf::CPropertySheet {
public:
    // Borrowed pointers: the pages belong to the test and have to outlive the sheet's window.
    std::vector<wpf::CDialogBase*> to_add;
    std::vector<test_child> template_items;
    // The order matters. The children are listed first, while the template's items are the only
    // ones, and pages is filled before the base class handles WM_INITDIALOG, because that is where
    // the tabs and page windows are made from it.
    INT_PTR HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == WM_INITDIALOG) {
            template_items = test_children(hwnd);
            pages = to_add;
        }
        return CPropertySheet::HandleMessage(message, wparam, lparam);
    }
    int TabCount() const { return (int)SendItemMessage(IDC_SHEET_TAB, TCM_GETITEMCOUNT, 0, 0); }
    std::wstring TabText(int i) const {
        // Room for 63 characters and the terminator; an index without a tab leaves the text empty.
        wchar_t text[64] = L"";
        TCITEMW item = {};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 64;
        SendItemMessage(IDC_SHEET_TAB, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
        return text;
    }
    // What a click on tab i does: select it and tell the sheet.
    void SelectTab(int i) {
        // TCM_SETCURSEL changes the tab without sending TCN_SELCHANGE, so the notification has to
        // be built and sent by hand.
        SendItemMessage(IDC_SHEET_TAB, TCM_SETCURSEL, i, 0);
        NMHDR n = {GetDlgItem(hwnd, IDC_SHEET_TAB), IDC_SHEET_TAB, (UINT)TCN_SELCHANGE};
        SendMessageW(hwnd, WM_NOTIFY, IDC_SHEET_TAB, reinterpret_cast<LPARAM>(&n));
    }
};

// A page's own state (its host window stays hidden: showing a top-level window is slow under Wine).
DWORD Style(HWND w) { return (DWORD)GetWindowLongW(w, GWL_STYLE); }
// Compares the whole style, so a page with any further style bit would fail too.
bool Shown(HWND w) { return Style(w) == 0x50000000u; }   // child, visible, enabled
// A page that is not shown is also disabled, not just invisible.
bool Hidden(HWND w) { return Style(w) == 0x48000000u; }  // child, disabled

// STATIC is a system class, so nothing has to be registered. Destroying the host also destroys the
// sheet created in it.
HWND MakeHost() {
    return CreateWindowExW(0, L"STATIC", L"host", WS_POPUP, 40, 40, 600, 450, nullptr, nullptr, nullptr, nullptr);
}

const int W = 240, H = 160;

}  // namespace

TEST(SheetTemplate, ModalFormItemsAndTheButtonThatEndsIt) {
    // A null text leaves that button out of the template. The expected result is the id of the
    // button that was clicked, 1 for IDOK and 2 for IDCANCEL.
    struct { const wchar_t* ok; const wchar_t* cancel; int click; INT_PTR expected; } cases[] = {
        {L"OK", nullptr, IDOK, 1}, {L"OK", L"Cancel", IDCANCEL, 2}, {L"Apply", L"Close", IDOK, 1},
        {nullptr, L"Cancel", IDCANCEL, 2}};
    for (auto& c : cases) {
        Sheet sheet;
        DWORD style = 0, ex_style = 0;
        LRESULT default_id = 0;
        std::wstring caption;
        RECT tab_rect{}, frame_rect{}, ok_rect{}, cancel_rect{}, tab_expected{}, frame_expected{}, ok_expected{},
            cancel_expected{};
        // Everything is measured in here, while the window exists; after DoModal returns there is
        // nothing left to ask, so the results are kept in locals and compared then.
        test_run_from_timer([&] {
            if (!sheet.hwnd || !IsWindowVisible(sheet.hwnd)) return false;
            style = (DWORD)GetWindowLongW(sheet.hwnd, GWL_STYLE);
            ex_style = (DWORD)GetWindowLongW(sheet.hwnd, GWL_EXSTYLE);
            wchar_t text[64] = L"";
            GetWindowTextW(sheet.hwnd, text, 64);
            caption = text;
            wpf::GetDlgItemRect(sheet.hwnd, IDC_SHEET_TAB, tab_rect);
            wpf::GetDlgItemRect(sheet.hwnd, IDC_SHEET_FRAME, frame_rect);
            wpf::GetDlgItemRect(sheet.hwnd, IDOK, ok_rect);
            wpf::GetDlgItemRect(sheet.hwnd, IDCANCEL, cancel_rect);
            // With W = 240 and H = 160 the tab control is expected at 4, 4 with size 232 by 136,
            // and the frame inside it at 8, 18 with size 224 by 118.
            tab_expected = test_dialog_rect(sheet.hwnd, 4, 4, W - 8, H - 24);
            frame_expected = test_dialog_rect(sheet.hwnd, 8, 18, W - 16, H - 42);
            // OK starts at 240 - 78 = 162 and ends at 197; Cancel starts at 201, which leaves a
            // gap of 4. OK keeps its place when there is no Cancel, and a missing button is
            // expected to give an empty rectangle.
            ok_expected = c.ok ? test_dialog_rect(sheet.hwnd, W - 78, H - 16, 35, 12) : RECT{};
            cancel_expected = c.cancel ? test_dialog_rect(sheet.hwnd, W - 39, H - 16, 35, 12) : RECT{};
            default_id = SendMessageW(sheet.hwnd, DM_GETDEFID, 0, 0);
            // Comes last because the click ends the modal sheet.
            SendMessageW(GetDlgItem(sheet.hwnd, c.click), BM_CLICK, 0, 0);
            return true;
        });
        EXPECT_EQ(sheet.DoModal(nullptr, W, H, L"Settings", c.ok, c.cancel), c.expected);

        std::vector<std::pair<int, std::wstring>> expected_buttons;
        if (c.ok) expected_buttons.push_back({IDOK, c.ok});
        if (c.cancel) expected_buttons.push_back({IDCANCEL, c.cancel});
        // The tab control and the frame come first, then the buttons that were given a text. The
        // indexes below rely on this order.
        ASSERT_EQ(sheet.template_items.size(), 2 + expected_buttons.size());
        const auto& tab = sheet.template_items[0];
        const auto& frame = sheet.template_items[1];
        EXPECT_EQ(tab.id, IDC_SHEET_TAB);
        EXPECT_EQ(_wcsicmp(tab.cls.c_str(), L"SysTabControl32"), 0) << tab.cls;
        EXPECT_EQ(tab.style, 0x54000000u);
        EXPECT_EQ(frame.id, IDC_SHEET_FRAME);
        EXPECT_EQ(_wcsicmp(frame.cls.c_str(), L"Static"), 0) << frame.cls;
        EXPECT_EQ(frame.style, 0x58020201u);
        EXPECT_EQ(frame.text, L"<empty>");
        // The first button present gets the default style, which is Cancel when OK is missing.
        for (size_t i = 0; i < expected_buttons.size(); i++) {
            const auto& b = sheet.template_items[2 + i];
            EXPECT_EQ(b.id, expected_buttons[i].first);
            EXPECT_EQ(_wcsicmp(b.cls.c_str(), L"Button"), 0) << b.cls;
            // Cancel beside OK is a plain push button, so that OK stays the default.
            EXPECT_EQ(b.style, i == 0 ? 0x50010001u : 0x50010000u);
            EXPECT_EQ(b.text, expected_buttons[i].second);
        }
        // Mask and value are the same, so these bits must all be set while others may vary.
        EXPECT_EQ(style & 0x80C80804u, 0x80C80804u);
        EXPECT_TRUE(ex_style & WS_EX_TOOLWINDOW);
        EXPECT_EQ(caption, L"Settings");
        EXPECT_EQ(default_id, MAKELRESULT(c.ok ? IDOK : IDCANCEL, DC_HASDEFID));  // what Enter presses
        EXPECT_EQ(tab_rect, tab_expected);
        EXPECT_EQ(frame_rect, frame_expected);
        EXPECT_EQ(ok_rect, ok_expected);
        EXPECT_EQ(cancel_rect, cancel_expected);
    }
}

TEST(SheetTemplate, ChildFormHasTabAndFrameOnlyAndNoCaption) {
    HWND host = MakeHost();
    Sheet sheet;
    HWND w = sheet.Create(host, W, H);
    ASSERT_TRUE(w);
    EXPECT_EQ(GetParent(w), host);
    auto items = test_children(w);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, IDC_SHEET_TAB);
    EXPECT_EQ(items[1].id, IDC_SHEET_FRAME);
    EXPECT_EQ(GetWindowTextLengthW(w), 0);
    DWORD style = (DWORD)GetWindowLongW(w, GWL_STYLE);
    // Compared with the mask because both bits are required; a plain test for nonzero would accept
    // one of them.
    EXPECT_EQ(style & (WS_CHILD | WS_CLIPSIBLINGS), (DWORD)(WS_CHILD | WS_CLIPSIBLINGS));
    EXPECT_FALSE(style & (WS_CAPTION | WS_POPUP | WS_VISIBLE));
    // This style lets the Tab key move into the controls of a child dialog.
    EXPECT_TRUE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    DestroyWindow(host);
}

TEST(Sheet, WithoutPagesTheFrameSaysEmpty) {
    HWND host = MakeHost();
    Sheet sheet;
    HWND w = sheet.Create(host, W, H);
    ASSERT_TRUE(w);
    EXPECT_EQ(sheet.TabCount(), 0);
    EXPECT_EQ(sheet.shown_page, nullptr);
    HWND frame = GetDlgItem(w, IDC_SHEET_FRAME);
    // The visible bit of the frame itself, since the host is hidden.
    EXPECT_TRUE(Style(frame) & WS_VISIBLE);
    wchar_t text[32];
    GetWindowTextW(frame, text, 32);
    EXPECT_STREQ(text, L"<empty>");
    // The notification arrives although there is no tab to select, and the sheet has to cope with
    // that.
    sheet.SelectTab(0);  // nothing to show
    EXPECT_EQ(sheet.shown_page, nullptr);
    DestroyWindow(host);
}

TEST(Sheet, PagesGetTabsABadOneNoneAndTabsSwitchPages) {
    HWND host = MakeHost();
    // Declared outside the loop so that the same objects live through both sheets. The second page
    // has no template, so its window cannot be created.
    Page general(IDD_TEST_PAGE_GENERAL), missing(IDD_TEST_MISSING), display(IDD_TEST_PAGE_DISPLAY);
    for (int round = 0; round < 2; round++) {  // the same page objects serve a second sheet
        SCOPED_TRACE(round);
        Sheet sheet;
        sheet.to_add = {&general, &missing, &display};
        HWND w = sheet.Create(host, W, H);
        ASSERT_TRUE(w);
        // One more WM_INITDIALOG per round shows that each sheet makes a new window for the page.
        EXPECT_EQ(general.inits, round + 1);
        EXPECT_EQ(display.inits, round + 1);
        ASSERT_TRUE(general.hwnd && display.hwnd);
        EXPECT_EQ(missing.hwnd, nullptr);
        // Three pages were added, but the one without a window gets no tab and leaves no gap
        // between the others.
        ASSERT_EQ(sheet.TabCount(), 2);
        EXPECT_EQ(sheet.TabText(0), L"General");
        EXPECT_EQ(sheet.TabText(1), L"Display");

        RECT frame, page;
        wpf::GetDlgItemRect(w, IDC_SHEET_FRAME, frame);
        for (HWND p : {general.hwnd, display.hwnd}) {
            EXPECT_EQ(GetParent(p), w);
            GetWindowRect(p, &page);
            // Treats the rectangle as two points and moves them from screen coordinates, which the
            // null window stands for, to the sheet's client area, where the frame was measured.
            MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&page), 2);
            EXPECT_EQ(page, frame);
        }
        // The pages come right after the frame in the Z order.
        HWND after_frame = GetWindow(GetDlgItem(w, IDC_SHEET_FRAME), GW_HWNDNEXT);
        // Either page may come first; what counts is that no other control lies between the frame
        // and the pages.
        EXPECT_TRUE(after_frame == general.hwnd || after_frame == display.hwnd);
        EXPECT_EQ(SendDlgItemMessageW(w, IDC_SHEET_TAB, WM_GETFONT, 0, 0), SendMessageW(general.hwnd, WM_GETFONT, 0, 0));

        EXPECT_EQ(sheet.shown_page, general.hwnd);
        EXPECT_TRUE(Shown(general.hwnd));
        EXPECT_TRUE(Hidden(display.hwnd));

        sheet.SelectTab(1);  // the second tab is the third page: the missing one has no tab
        EXPECT_EQ(sheet.shown_page, display.hwnd);
        EXPECT_TRUE(Hidden(general.hwnd));
        EXPECT_TRUE(Shown(display.hwnd));
        sheet.SelectTab(0);
        EXPECT_EQ(sheet.shown_page, general.hwnd);
        EXPECT_TRUE(Shown(general.hwnd));
        EXPECT_TRUE(Hidden(display.hwnd));

        // Kept aside because the page's own hwnd is null once the window is destroyed.
        HWND general_window = general.hwnd;
        DestroyWindow(w);
        EXPECT_FALSE(IsWindow(general_window));
        // Cleared handles are what lets the next round create windows for the same objects.
        EXPECT_EQ(general.hwnd, nullptr);
        EXPECT_EQ(display.hwnd, nullptr);
        EXPECT_EQ(sheet.shown_page, nullptr);
    }
    DestroyWindow(host);
}

TEST(Sheet, ScreenshotOfAModalSheet) {
    Page general(IDD_TEST_PAGE_GENERAL), display(IDD_TEST_PAGE_DISPLAY);
    Sheet sheet;
    sheet.to_add = {&general, &display};
    std::wstring dir = test_scratch_path(L"screens");
    bool saved_first = false, saved_second = false;
    int step = 0;
    test_run_from_timer([&] {
        if (!sheet.hwnd || !IsWindowVisible(sheet.hwnd)) return false;
        // Counts the calls made after the window became visible: steps 0, 1 and 2 return false,
        // and the fourth call takes the pictures.
        if (step++ < 3) return false;  // let it paint
        saved_first = test_save_window_bmp(sheet.hwnd, dir + L"\\property_sheet_general.bmp");
        sheet.SelectTab(1);
        saved_second = test_save_window_bmp(sheet.hwnd, dir + L"\\property_sheet_display.bmp");
        // Clicked after both pictures, since it closes the sheet and makes DoModal return 1.
        SendMessageW(GetDlgItem(sheet.hwnd, IDOK), BM_CLICK, 0, 0);
        return true;
    });
    EXPECT_EQ(sheet.DoModal(nullptr, W, H, L"Lyrics panel settings", L"OK", L"Cancel"), 1);
    EXPECT_TRUE(saved_first);
    EXPECT_TRUE(saved_second);

    Sheet empty;
    bool saved_empty = false;
    test_run_from_timer([&] {
        if (!empty.hwnd || !IsWindowVisible(empty.hwnd)) return false;
        saved_empty = test_save_window_bmp(empty.hwnd, dir + L"\\property_sheet_empty.bmp");
        SendMessageW(GetDlgItem(empty.hwnd, IDOK), BM_CLICK, 0, 0);
        return true;
    });
    // Without a Cancel text the sheet has a single button, and clicking it still gives 1 for a
    // sheet without pages.
    EXPECT_EQ(empty.DoModal(nullptr, W, H, L"No pages", L"OK", nullptr), 1);
    EXPECT_TRUE(saved_empty);
}
