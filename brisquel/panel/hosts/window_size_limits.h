// The size limits a lyrics window reports to its host, asked of the window with WM_GETMINMAXINFO: both
// hosts answer from the same query, each with its own preset for the largest size.
#pragma once
#include <windows.h>

// The minimum and maximum track sizes in a host's own limits record (min_width, min_height, max_width,
// max_height), the maximum preset to preset_max before the window is asked. A negative minimum counts as
// 0, a maximum that is not positive leaves the record's default; the record's defaults without a window.
template <class Limits>
Limits WindowSizeLimits(HWND window, LONG preset_max) {
    Limits out;
    if (!window) return out;
    MINMAXINFO mmi = {};
    mmi.ptMaxTrackSize.x = mmi.ptMaxTrackSize.y = preset_max;
    SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    out.min_width = mmi.ptMinTrackSize.x > 0 ? mmi.ptMinTrackSize.x : 0;
    out.min_height = mmi.ptMinTrackSize.y > 0 ? mmi.ptMinTrackSize.y : 0;
    if (mmi.ptMaxTrackSize.x > 0) out.max_width = mmi.ptMaxTrackSize.x;
    if (mmi.ptMaxTrackSize.y > 0) out.max_height = mmi.ptMaxTrackSize.y;
    return out;
}
