// Message routing and the resource dialogs: what reaches the object, when, and what DoModal returns.
#include <gtest/gtest.h>
#include "wpf/dialog.h"
#include "wpf/dialog_template.h"
#include "wpf_test_resource.h"
#include "wpf_test_util.h"
#include <algorithm>

namespace {

// Records every message its handler sees; buttons end a modal run with their value.
template <int N>
class Recorder : public wpf::CDialogSimple<N> {
public:
    std::vector<UINT> seen;
    // Read inside the WM_INITDIALOG handler, so it shows that the object was already bound when
    // that message arrived.
    LONG_PTR user_data_at_init = 0;
    INT_PTR HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override {
        // Recorded before any handling, so messages that end the dialog are in the list too.
        seen.push_back(message);
        if (message == WM_INITDIALOG) user_data_at_init = wpf::GetWindowUserData(this->hwnd);
        if (message == WM_COMMAND) {
            // The low word is the control's id; the notification code in the high word is not
            // looked at.
            switch (LOWORD(wparam)) {
            case IDOK:
            case IDCANCEL:
                // EndDialog only marks a modal dialog as finished. The window goes away after this
                // handler returns, which is why WM_DESTROY can still be recorded.
                EndDialog(this->hwnd, LOWORD(wparam));
                return TRUE;
            case IDC_TEST_RETURN_42:
                EndDialog(this->hwnd, 42);
                return TRUE;
            }
        }
        return 0;
    }
    bool Saw(UINT message) const { return std::find(seen.begin(), seen.end(), message) != seen.end(); }
};
using SimpleRecorder = Recorder<IDD_TEST_SIMPLE>;

// Watches a dialog window from outside: what its user-data slot holds when its last message arrives.
WNDPROC g_watched_proc;
// Starts at a value other than 0, so that a 0 read later proves Watch really ran.
LONG_PTR g_user_data_at_ncdestroy = -1;
LRESULT CALLBACK Watch(HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
    // The slot is read before the message is passed on, so the value is what earlier messages left
    // there.
    if (message == WM_NCDESTROY) g_user_data_at_ncdestroy = wpf::GetWindowUserData(w);
    return CallWindowProcW(g_watched_proc, w, message, wparam, lparam);
}

// A dialog procedure that leaves everything to the dialog manager.
INT_PTR CALLBACK Plain(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

}  // namespace

TEST(DialogProc, NothingBeforeInitDialogNothingAfterDestroy) {
    SimpleRecorder dialog;
    HWND w = dialog.Create(nullptr);
    ASSERT_TRUE(w);
    EXPECT_EQ(dialog.hwnd, w);
    EXPECT_EQ(dialog.GetHwnd(), w);
    // WM_SETFONT and the creation messages came first, but the object saw none of them.
    ASSERT_FALSE(dialog.seen.empty());
    EXPECT_EQ(dialog.seen.front(), (UINT)WM_INITDIALOG);
    EXPECT_FALSE(dialog.Saw(WM_SETFONT));
    EXPECT_EQ(dialog.user_data_at_init, reinterpret_cast<LONG_PTR>(&dialog));

    // A sent message is handled before the call returns, so it is already the last entry.
    dialog.Send(WM_USER + 5);
    EXPECT_EQ(dialog.seen.back(), (UINT)WM_USER + 5);

    // Watch is put in front of the window's own procedure and forwards to it. It can therefore see
    // WM_NCDESTROY, which the recorder is expected not to receive.
    g_watched_proc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Watch)));
    g_user_data_at_ncdestroy = -1;
    EXPECT_TRUE(dialog.Destroy());
    EXPECT_EQ(dialog.seen.back(), (UINT)WM_DESTROY);
    EXPECT_FALSE(dialog.Saw(WM_NCDESTROY));
    // The slot was cleared before the last message, so nothing arriving then can find the object
    // through it.
    EXPECT_EQ(g_user_data_at_ncdestroy, 0);
    // A non-null hwnd is thus no proof that the window still exists; the second Destroy fails
    // although the member is set.
    EXPECT_EQ(dialog.hwnd, w);  // left as it was
    EXPECT_FALSE(dialog.Destroy());  // the object never owned the window; it is gone now
}

TEST(DialogProc, AWindowWithoutObjectAnswersZero) {
    wpf::DialogTemplate t(WS_POPUP, 100, 50);
    HWND w = CreateDialogIndirectParamW(nullptr, t.Get(), nullptr, Plain, 0);
    ASSERT_TRUE(w);
    // The window was created with Plain, so its slot is empty and DialogProc is called directly,
    // as if it were the window's dialog procedure.
    for (UINT message : {(UINT)WM_SETFONT, (UINT)WM_COMMAND, (UINT)WM_NOTIFY, (UINT)WM_DESTROY, (UINT)WM_USER})
        EXPECT_EQ(wpf::DialogProc(w, message, 1, 0), 0) << message;
    EXPECT_EQ(wpf::DialogProc(w, WM_INITDIALOG, 0, 0), 0);  // no object given: nothing bound
    EXPECT_EQ(wpf::GetWindowUserData(w), 0);
    DestroyWindow(w);
}

TEST(DialogSimple, DoModalReturnsTheEndDialogValue) {
    struct { int button; INT_PTR expected; } cases[] = {{IDOK, 1}, {IDCANCEL, 2}, {IDC_TEST_RETURN_42, 42}};
    for (auto& c : cases) {
        SimpleRecorder dialog;
        // DoModal blocks until the dialog ends, so the click has to be arranged beforehand. The
        // callback returns false while the dialog is absent or hidden, and true once it has
        // clicked.
        test_run_from_timer([&] {
            if (!dialog.hwnd || !IsWindowVisible(dialog.hwnd)) return false;
            // BM_CLICK makes the button send WM_COMMAND to the dialog. For the third case the
            // handler calls EndDialog with 42, and DoModal returns that number.
            SendMessageW(GetDlgItem(dialog.hwnd, c.button), BM_CLICK, 0, 0);
            return true;
        });
        EXPECT_EQ(dialog.DoModal(nullptr), c.expected) << c.button;
        EXPECT_EQ(dialog.seen.front(), (UINT)WM_INITDIALOG);
        EXPECT_EQ(dialog.seen.back(), (UINT)WM_DESTROY);
        EXPECT_FALSE(IsWindow(dialog.hwnd));
    }
}

TEST(DialogSimple, MissingResourceGivesNullOrMinusOne) {
    Recorder<IDD_TEST_MISSING> dialog;
    EXPECT_EQ(dialog.Create(nullptr), nullptr);
    // The two calls report the failure differently: a null handle from Create, -1 from DoModal. A
    // modal result must be compared with -1, not just tested for zero.
    EXPECT_EQ(dialog.DoModal(nullptr), -1);
    EXPECT_TRUE(dialog.seen.empty());
    EXPECT_EQ(dialog.hwnd, nullptr);
}

TEST(DialogBase, PageFromItsResourceAsAChild) {
    struct Page : wpf::CDialogBase {
        Page() : CDialogBase(IDD_TEST_PAGE_GENERAL) {}
        int inits = 0;
        INT_PTR HandleMessage(UINT message, WPARAM, LPARAM) override {
            if (message == WM_INITDIALOG) inits++;
            return 0;
        }
    } page;
    wpf::DialogTemplate t(WS_POPUP, 300, 200);
    HWND parent = CreateDialogIndirectParamW(nullptr, t.Get(), nullptr, Plain, 0);
    ASSERT_TRUE(parent);
    HWND w = page.Create(parent);
    ASSERT_TRUE(w);
    EXPECT_EQ(page.hwnd, w);
    EXPECT_EQ(GetParent(w), parent);
    EXPECT_EQ(page.inits, 1);
    wchar_t title[64];
    GetWindowTextW(w, title, 64);
    EXPECT_STREQ(title, L"General");
    // BM_SETCHECK returns 0. The state is set through the member and read back through the free
    // function, so both must reach the same control.
    EXPECT_EQ(page.SendItemMessage(IDC_TEST_ENABLED, BM_SETCHECK, BST_CHECKED, 0), 0);
    EXPECT_EQ(wpf::SendItemMessage(w, IDC_TEST_ENABLED, BM_GETCHECK, 0, 0), BST_CHECKED);
    DestroyWindow(parent);  // takes the page with it
    EXPECT_FALSE(IsWindow(w));
}

TEST(Conveniences, ItemRectFontAndAlignment) {
    wpf::DialogTemplate t(WS_POPUP, 200, 100);
    t.Item(7, wpf::DialogTemplate::edit, 10, 20, 50, 12);
    HWND d = CreateDialogIndirectParamW(nullptr, t.Get(), nullptr, Plain, 0);
    ASSERT_TRUE(d);
    RECT r;
    ASSERT_TRUE(wpf::GetDlgItemRect(d, 7, r));
    // The template's numbers are dialog units, which depend on the dialog's font, so they cannot
    // be compared directly with the pixels in r.
    EXPECT_EQ(r, test_dialog_rect(d, 10, 20, 50, 12));
    EXPECT_FALSE(wpf::GetDlgItemRect(d, 8, r));
    // r still held the rectangle of item 7, so this shows that a failed lookup overwrites it.
    EXPECT_TRUE(IsRectEmpty(&r));

    // A stock font does not have to be deleted, so no cleanup follows.
    HFONT font = (HFONT)GetStockObject(ANSI_FIXED_FONT);
    wpf::SetItemFont(d, 7, font);
    EXPECT_EQ((HFONT)SendDlgItemMessageW(d, 7, WM_GETFONT, 0, 0), font);

    // An arbitrary number is fine here because Plain does not read the slot. A window run by
    // DialogProc keeps its object pointer there.
    wpf::SetWindowUserData(d, 1234);
    EXPECT_EQ(wpf::GetWindowUserData(d), 1234);
    DestroyWindow(d);

    // Sizes round up to the next multiple of 4: 18 becomes 20, while 0 and 4 stay as they are.
    size_t positions[][2] = {{0, 0}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 8}, {18, 20}};
    for (auto& p : positions) EXPECT_EQ(wpf::AlignToDword(p[0]), p[1]) << p[0];
}
