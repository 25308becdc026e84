// Texts of windows, dialog items, menus, list views and string resources into strings. Each returns
// the length of the text read (0 on failure) and leaves out holding exactly that text. Texts of unknown
// length are read into a buffer of 256 characters that grows by 256 while the text comes within 10
// characters of its size, up to 1024 characters. Main thread.
#pragma once
#include <windows.h>
#include <string>

int GetWindowTextString(std::wstring& out, HWND window);
// WM_GETTEXTLENGTH, then WM_GETTEXT with room for exactly that text.
int GetDlgItemTextString(std::wstring& out, HWND dialog, int item_id);
int GetMenuItemString(std::wstring& out, HMENU menu, UINT item, bool by_position);
int LoadStringResource(std::wstring& out, HINSTANCE instance, UINT id);
int LoadStringResource(std::wstring& out, UINT id);  // from this module
int GetListViewItemText(std::wstring& out, HWND list, int item, int subitem);
void SetListViewItemText(HWND list, int item, int subitem, const std::wstring& text);
