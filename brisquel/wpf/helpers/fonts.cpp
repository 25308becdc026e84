/*
 * Measures font cells in device pixels through a DC and maps code pages to GDI charsets, answering
 * with a fallback value on failure.
 */
#include "wpf/helpers/fonts.h"
#include "win32/handles.h"
#include <cstdlib>

namespace {

int DcFontHeight(HDC dc) {
    TEXTMETRICW tm;
    if (!GetTextMetricsW(dc, &tm)) return 1;
    POINT p[2] = {{0, 0}, {0, tm.tmHeight}};
    LPtoDP(dc, p, 2);
    // Subtracting the two mapped points cancels any origin offset, and abs covers mapping modes
    // whose y axis points up.
    int h = abs(p[1].y - p[0].y);
    return h < 1 ? 1 : h;
}

}  // namespace

int GetFontPixelHeight(HFONT font) {
    win32::unique_dc dc;
    {
        win32::window_dc screen(nullptr);
        dc.reset(CreateCompatibleDC(screen.get()));
    }
    if (!dc) return 1;
    win32::selected_object selected(dc.get(), font);
    return DcFontHeight(dc.get());
}

int GetDcFontPixelHeight(HDC dc) { return dc ? DcFontHeight(dc) : 1; }

int CodePageToCharset(int code_page) {
    switch (code_page) {
    case 932: return SHIFTJIS_CHARSET;
    case 936: return GB2312_CHARSET;
    case 949: return HANGEUL_CHARSET;
    case 950: return CHINESEBIG5_CHARSET;
    case 1253: return GREEK_CHARSET;
    }
    return 0;
}
