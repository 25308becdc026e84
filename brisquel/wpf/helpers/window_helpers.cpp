/*
 * Sets a window's opacity, centers it, and plays the caption animation between a window and the
 * notification area. Both animation calls ask the system setting first, then fetch the two
 * rectangles, and draw nothing when either is missing. GetTrayRect supplies their tray end from
 * three sources in turn, ending with an assumed corner of the work area. No state is kept between
 * calls.
 */
#include "wpf/helpers/window_helpers.h"
#include <shellapi.h>
#include <algorithm>

bool SetWindowAlpha(HWND window, int alpha) {
    LONG_PTR ex = GetWindowLongPtrW(window, GWL_EXSTYLE);
    if (alpha < 0) {
        SetWindowLongPtrW(window, GWL_EXSTYLE, ex & ~WS_EX_LAYERED);
        return true;
    }
    typedef BOOL(WINAPI * fn)(HWND, COLORREF, BYTE, DWORD);
    fn set_layered = reinterpret_cast<fn>(GetProcAddress(GetModuleHandleW(L"User32"), "SetLayeredWindowAttributes"));
    if (!set_layered) return false;
    // The layered style must be on before the alpha call, which fails on a window without it. The
    // cap turns 300 into 255; the cast to BYTE alone would leave 44.
    SetWindowLongPtrW(window, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    return set_layered(window, 0, (BYTE)std::min(alpha, 255), LWA_ALPHA) != FALSE;
}

void CenterWindow(HWND window, HWND over) {
    RECT w, o;
    if (!GetWindowRect(window, &w)) return;
    if (!over || !GetWindowRect(over, &o)) GetWindowRect(GetDesktopWindow(), &o);
    POINT p = {o.left + ((o.right - o.left) - (w.right - w.left)) / 2, o.top + ((o.bottom - o.top) - (w.bottom - w.top)) / 2};
    HWND parent = (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) ? GetParent(window) : nullptr;
    // SetWindowPos takes a child's position in its parent's client coordinates, so a child's
    // screen point is converted first.
    if (parent) ScreenToClient(parent, &p);
    SetWindowPos(window, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool GetTrayRect(RECT& out) {
    HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
    HWND notify = tray ? FindWindowExW(tray, nullptr, L"TrayNotifyWnd", nullptr) : nullptr;
    if (notify && GetWindowRect(notify, &out)) return true;
    APPBARDATA bar = {};
    bar.cbSize = sizeof(bar);
    if (tray && SHAppBarMessage(ABM_GETTASKBARPOS, &bar)) {
        RECT r = bar.rc;
        switch (bar.uEdge) {
        // A vertical taskbar keeps its bottom 30 pixels, a horizontal one its right 150: a bar
        // from 0 to 1920 gives 1770 to 1920.
        case ABE_LEFT: case ABE_RIGHT: r.top = r.bottom - 30; break;
        default: r.left = r.right - 150; break;
        }
        out = r;
        return true;
    }
    RECT work;
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) return false;
    out = {work.right - 150, work.bottom - 30, work.right, work.bottom};
    return true;
}

bool IsAnimationOn() {
    ANIMATIONINFO info = {};
    info.cbSize = sizeof(info);
    return SystemParametersInfoW(SPI_GETANIMATION, sizeof(info), &info, 0) && info.iMinAnimate != 0;
}

void AnimateMinimizeToTray(HWND window) {
    RECT from, to;
    if (IsAnimationOn() && GetWindowRect(window, &from) && GetTrayRect(to)) DrawAnimatedRects(window, IDANI_CAPTION, &from, &to);
}

void AnimateRestoreFromTray(HWND window) {
    RECT from, to;
    if (IsAnimationOn() && GetTrayRect(from) && GetWindowRect(window, &to)) DrawAnimatedRects(window, IDANI_CAPTION, &from, &to);
}
