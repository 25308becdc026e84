// Saves what a window shows as a 24-bit BMP, to look at (convert it to PNG for viewing).
#pragma once
#include "win32/window_capture.h"

// The window and its children are repainted first; false when nothing could be read or written.
inline bool test_save_window_bmp(HWND window, const std::wstring& path) { return win32::save_window_bmp(window, path); }
