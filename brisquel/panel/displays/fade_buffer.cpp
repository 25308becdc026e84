/*
 * Create remembers a strip of the target and makes a surface for it; Fade composes background and
 * text there, then copies the result back over the strip.
 */
#include "panel/displays/fade_buffer.h"

bool CFadeBuffer::Create(HDC reference, HDC target, int x, int y, int width, int height) {
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    m_target = target;
    if (width <= 0 || height <= 0) return false;
    return m_own.create(reference, width, height > 255 ? 255 : height);
}

bool CFadeBuffer::Fade(bool top, bool use_source, HDC source, HBRUSH brush) {
    int height = m_height > 255 ? 255 : m_height;
    if (m_width <= 0 || height <= 0 || !m_own || !m_target) return false;
    HDC own = m_own.get();
    if (use_source && source) {
        BitBlt(own, 0, 0, m_width, height, source, m_x, m_y, SRCCOPY);
    } else {
        RECT all = {0, 0, m_width, height};
        FillRect(own, &all, brush);
    }
    // With at most 255 rows the step is at least 1 and alpha stays within a byte: 50 rows give
    // step 5, so 0 to 245 for a top strip and 254 down to 9 for a bottom one.
    int step = 255 / height;
    int alpha = top ? 0 : 254;
    for (int r = 0; r < height; r++) {
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, (BYTE)alpha, 0};
        GdiAlphaBlend(own, 0, r, m_width, 1, m_target, m_x, m_y + r, m_width, 1, blend);
        alpha += top ? step : -step;
    }
    BitBlt(m_target, m_x, m_y, m_width, height, own, 0, 0, SRCCOPY);
    return true;
}

void CFadeBuffer::Release() { m_own.reset(); }
