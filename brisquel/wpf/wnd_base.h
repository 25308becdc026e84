// The root of brisquel's window toolkit: an object that stands for one window, the dialog procedure that
// routes a dialog's messages to its object, and small conveniences over dialog items.
#pragma once
#include <windows.h>
#include <cstddef>

namespace wpf {

// An object never owns its window: the owner destroys the window (Destroy or DestroyWindow) before it
// deletes the object.
class CWndBase {
public:
    CWndBase() = default;
    CWndBase(const CWndBase&) = delete;
    CWndBase& operator=(const CWndBase&) = delete;
    virtual ~CWndBase() = default;

    HWND GetHwnd() const { return hwnd; }
    LRESULT Send(UINT message) const { return SendMessageW(hwnd, message, 0, 0); }
    LRESULT SendItemMessage(int item, UINT message, WPARAM wparam, LPARAM lparam) const;
    bool Destroy() { return DestroyWindow(hwnd) != FALSE; }

    HWND hwnd = nullptr;  // null until the window exists
};

// A toolkit object that receives its window's messages. The result is the dialog procedure's: non-zero
// means handled, zero lets the dialog manager do its default. A handler that must give a message a value
// (a WM_NOTIFY answer) stores it in DWLP_MSGRESULT itself.
class CMessageWnd : public CWndBase {
public:
    virtual INT_PTR HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) = 0;
};

// The dialog procedure of every resource dialog and every sheet; the creation parameter is the
// CMessageWnd. It only routes: nothing reaches the object before WM_INITDIALOG or after WM_DESTROY.
INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

LRESULT SendItemMessage(HWND dialog, int item, UINT message, WPARAM wparam, LPARAM lparam);
// WM_SETFONT with redraw.
void SetItemFont(HWND dialog, int item, HFONT font);
LONG_PTR GetWindowUserData(HWND window);
void SetWindowUserData(HWND window, LONG_PTR data);
// Window rectangle of a dialog item in the dialog's client coordinates; false (and out empty) when the
// item does not exist.
bool GetDlgItemRect(HWND dialog, int item, RECT& out);
// A dialog template's write position rounded up to the next multiple of 4 bytes.
constexpr size_t AlignToDword(size_t position) { return (position + 3) & ~size_t(3); }

}  // namespace wpf
