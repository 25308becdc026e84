// Message routing from a dialog window to its toolkit object.
#include "wpf/wnd_base.h"

namespace wpf {

LRESULT CWndBase::SendItemMessage(int item, UINT message, WPARAM wparam, LPARAM lparam) const {
    return wpf::SendItemMessage(hwnd, item, message, wparam, lparam);
}

// The object pointer travels in lparam of WM_INITDIALOG and from then on in the window's user
// data. Messages sent earlier, such as WM_SETFONT, find zero there and get the default handling.
INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    CMessageWnd* object;
    if (message == WM_INITDIALOG) {
        object = reinterpret_cast<CMessageWnd*>(lparam);
        if (!object) return 0;
        SetWindowUserData(window, reinterpret_cast<LONG_PTR>(object));
        // Set before the handler runs, so that WM_INITDIALOG code can already reach the dialog's
        // items through hwnd.
        object->hwnd = window;
    } else {
        object = reinterpret_cast<CMessageWnd*>(GetWindowUserData(window));
        if (!object) return 0;
    }
    INT_PTR result = object->HandleMessage(message, wparam, lparam);
    // Cleared after the handler, which still needs its object for WM_DESTROY; later messages such
    // as WM_NCDESTROY then find none.
    if (message == WM_DESTROY) SetWindowUserData(window, 0);
    return result;
}

LRESULT SendItemMessage(HWND dialog, int item, UINT message, WPARAM wparam, LPARAM lparam) {
    return SendDlgItemMessageW(dialog, item, message, wparam, lparam);
}

void SetItemFont(HWND dialog, int item, HFONT font) {
    SendItemMessage(dialog, item, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

LONG_PTR GetWindowUserData(HWND window) { return GetWindowLongPtrW(window, GWLP_USERDATA); }

void SetWindowUserData(HWND window, LONG_PTR data) { SetWindowLongPtrW(window, GWLP_USERDATA, data); }

bool GetDlgItemRect(HWND dialog, int item, RECT& out) {
    SetRectEmpty(&out);
    HWND control = GetDlgItem(dialog, item);
    if (!control || !GetWindowRect(control, &out)) return false;
    // A RECT is laid out as two POINTs, hence the count of 2; the null source window means screen
    // coordinates.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&out), 2);
    return true;
}

}  // namespace wpf
