// Text onto the clipboard. length counts the characters (bytes for the ANSI form) including the
// terminator. The clipboard is opened for owner, which must be a window of this thread; false when nothing
// was placed on it.
#pragma once
#include <windows.h>
#include <cstddef>

bool CopyTextToClipboard(HWND owner, const wchar_t* text, size_t length);
bool CopyAnsiTextToClipboard(HWND owner, const char* text, size_t length);
