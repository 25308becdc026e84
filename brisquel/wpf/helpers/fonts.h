// Font metrics and the GDI character set of a code page.
#pragma once
#include <windows.h>

// Height in device pixels of the font's cells (tmHeight), at least 1.
int GetFontPixelHeight(HFONT font);
// The same for the font selected in dc.
int GetDcFontPixelHeight(HDC dc);
// GDI character set of a code page (0 for the ones without a special set).
int CodePageToCharset(int code_page);
