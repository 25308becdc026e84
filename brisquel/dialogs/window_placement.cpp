/*
 * Saves a window's placement and restores it if it has an area and touches a monitor.
 */
#include "dialogs/window_placement.h"

void RestorePlacement(HWND window, const WINDOWPLACEMENT& placement) {
    if (placement.length != sizeof(WINDOWPLACEMENT)) return;
    const RECT& r = placement.rcNormalPosition;
    if (r.right <= r.left || r.bottom <= r.top || !MonitorFromRect(&r, MONITOR_DEFAULTTONULL)) return;
    WINDOWPLACEMENT p = placement;
    // SW_SHOWNORMAL would make a still hidden dialog appear at once, so it stays hidden here.
    p.showCmd = IsWindowVisible(window) ? SW_SHOWNORMAL : SW_HIDE;
    p.flags = 0;
    SetWindowPlacement(window, &p);
}

void StorePlacement(HWND window, WINDOWPLACEMENT& placement) {
    WINDOWPLACEMENT p = {};
    p.length = sizeof(p);
    if (GetWindowPlacement(window, &p)) placement = p;
}
