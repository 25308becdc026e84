// List-view columns that show their header and their values whole.
#pragma once
#include <windows.h>
#include <initializer_list>

// The width that shows the header and each of the values in the list's font, with the margins a header
// item and a cell keep around their text.
int ColumnWidthFor(HWND list, const wchar_t* header, std::initializer_list<const wchar_t*> values = {});
// Widens the column to ColumnWidthFor when it is narrower; a wider (stored) width stays.
void WidenColumnToFit(HWND list, int column, const wchar_t* header, std::initializer_list<const wchar_t*> values = {});
