// UTF-8 forms of the Win32 calls components' dialogs make; text is converted to and from UTF-16 at the
// call. Main thread (they act on windows).
#pragma once
#include "core.h"

bool uSetWindowText(HWND window, const char* text);
string8 uGetWindowText(HWND window);
bool uSetDlgItemText(HWND dialog, int id, const char* text);
string8 uGetDlgItemText(HWND dialog, int id);
// Messages whose lParam is text: CB_ADDSTRING, CB_INSERTSTRING, CB_FINDSTRINGEXACT, LB_ADDSTRING, ...;
// and those that fill a buffer: CB_GETLBTEXT, LB_GETTEXT (the text comes back in `out`).
LRESULT uSendDlgItemMessageText(HWND dialog, int id, UINT msg, WPARAM wp, const char* text);
bool uSendDlgItemMessageText(HWND dialog, int id, UINT msg, WPARAM index, string8& out);
int uMessageBox(HWND parent, const char* text, const char* caption, UINT type);
// Opened through the player (which may only record it, as the test player does); false on failure.
bool uShellExecute(HWND parent, const char* verb, const char* file, const char* parameters = nullptr,
                   const char* directory = nullptr, int show = SW_SHOWNORMAL);

// List views in UTF-8.
int uListView_InsertColumn(HWND list, int index, const char* text, int width);
int uListView_InsertItem(HWND list, int row, const char* text);
bool uListView_SetItemText(HWND list, int row, int column, const char* text);
string8 uListView_GetItemText(HWND list, int row, int column);
