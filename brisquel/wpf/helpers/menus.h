// Menu commands by id.
#pragma once
#include <windows.h>

// Finds a command id in menu and its sub-menus.
bool FindMenuItem(HMENU menu, UINT id, HMENU& found_in, int& position);
bool IsMenuCommandEnabled(HWND window, UINT id);
