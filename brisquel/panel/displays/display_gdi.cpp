/*
 * Holds the single table through which displays create and free their GDI objects.
 */
#include "panel/displays/display_gdi.h"

namespace {
HFONT WINAPI CreateFontFromLogfont(const LOGFONTW* font) { return CreateFontIndirectW(font); }
}  // namespace

display_gdi_calls& DisplayGdi() {
    // Built on the first call; callers get a reference, so an entry replaced there affects later
    // calls.
    static display_gdi_calls calls = {&CreateFontFromLogfont, &CreateSolidBrush, &CreateCompatibleDC,
                                      &CreateCompatibleBitmap, &CreateRectRgn, &DeleteObject, &DeleteDC,
                                      &SetWindowRgn};
    return calls;
}
