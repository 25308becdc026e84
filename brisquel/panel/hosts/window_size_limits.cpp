/*
 * Asks a window for its track sizes and turns the reply into limits that are never negative for
 * the minimum.
 */
#include "panel/hosts/window_size_limits.h"

window_size_limits QueryWindowSizeLimits(HWND window, LONG preset_max) {
    MINMAXINFO mmi = {};
    mmi.ptMaxTrackSize.x = mmi.ptMaxTrackSize.y = preset_max;
    SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    window_size_limits out;
    // With preset_max 1000, a reply of minimum -5 and maximum 0 gives 0 and 1000.
    out.min_width = mmi.ptMinTrackSize.x > 0 ? mmi.ptMinTrackSize.x : 0;
    out.min_height = mmi.ptMinTrackSize.y > 0 ? mmi.ptMinTrackSize.y : 0;
    out.max_width = mmi.ptMaxTrackSize.x > 0 ? mmi.ptMaxTrackSize.x : preset_max;
    out.max_height = mmi.ptMaxTrackSize.y > 0 ? mmi.ptMaxTrackSize.y : preset_max;
    return out;
}
