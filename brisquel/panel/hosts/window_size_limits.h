// The size limits a lyrics window reports to its host, asked of the window with WM_GETMINMAXINFO: both
// hosts answer from the same query, each with its own preset for the largest size.
#pragma once
#include <windows.h>

struct window_size_limits {
    int min_width = 0, min_height = 0;
    int max_width = 0, max_height = 0;
};

// The minimum and maximum track sizes with the maximum preset to preset_max; a negative minimum counts as 0,
// a maximum that is not positive as preset_max.
window_size_limits QueryWindowSizeLimits(HWND window, LONG preset_max);

// The same in a host's own limits record (min_width, min_height, max_width, max_height); the record's
// defaults without a window.
template <class Limits>
Limits WindowSizeLimits(HWND window, LONG preset_max) {
    Limits out;
    if (!window) return out;
    const window_size_limits limits = QueryWindowSizeLimits(window, preset_max);
    out.min_width = limits.min_width;
    out.min_height = limits.min_height;
    out.max_width = limits.max_width;
    out.max_height = limits.max_height;
    return out;
}
