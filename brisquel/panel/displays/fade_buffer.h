// One fade strip of a frame: a strip of the drawn text blended row by row toward the frame's background,
// from transparent text at one edge to nearly opaque text at the other.
#pragma once
#include <windows.h>
#include "panel/displays/display_gdi.h"

class CFadeBuffer {
public:
    CFadeBuffer() = default;
    ~CFadeBuffer() { Release(); }
    CFadeBuffer(const CFadeBuffer&) = delete;
    CFadeBuffer& operator=(const CFadeBuffer&) = delete;

    // The strip (x, y, width, height) of target; its own DC is compatible with reference.
    bool Create(HDC reference, HDC target, int x, int y, int width, int height);
    // Top strips fade from the background at their top row toward the text; bottom strips the other way.
    // The background comes from source (the same strip of it) when use_source, else from brush. At most
    // 255 rows are faded; false for an empty strip.
    bool Fade(bool top, bool use_source, HDC source, HBRUSH brush);
    void Release();

private:
    int m_x = 0, m_y = 0, m_width = 0, m_height = 0;
    HDC m_target = nullptr;
    display_surface m_own;
};
