/*
 * Draws a lyric without timing as one block of rows, either standing still or moving with
 * playback. Two offsets place it: m_auto_offset, which Update derives from the position, and
 * m_manual_offset, which Scroll changes; Draw subtracts both when the text moves and only the
 * manual one when it stands. Draw also stores the total height, which the next Update and Scroll
 * use for speed and limits.
 */
#include "panel/displays/display_text.h"
#include <cmath>

int CDisplayText::MeasureTotalHeight() {
    int total = 0;
    for (size_t i = 0; i < m_sheet->lines.size(); i++) total += (int)RowsOf(i).size() * m_line_height;
    return total;
}

bool CDisplayText::Update() {
    if (!m_settings->scroll_unsynced) {
        if (m_needs_measuring) {
            m_total_height = MeasureTotalHeight();
            m_needs_measuring = false;
            // The offset goes negative to push the text down: 100 px of text in 300 px gives -100,
            // so it starts 100 px below the top.
            if (m_total_height <= TextHeight()) m_manual_offset = (m_total_height - TextHeight()) / 2;  // centred
        }
        if (!m_dirty) return false;
        m_dirty = false;
        m_updated = true;
        return true;
    }
    const double t = m_time.Effective();
    const double length = m_time.Length();
    // Rounded to the nearest pixel: 600 px of text over 200 s stands at 150 px after 50 s. Without
    // a known length the text does not move by itself.
    long long v = length > 0 ? (long long)std::floor(t * m_total_height / length + 0.5) : 0;
    // Stops once the end of the text reaches the middle.
    const long long room = (long long)m_total_height - m_manual_offset;
    if (room >= 0 && v > room) v = room;
    if (v == m_auto_offset && !m_dirty) return false;
    m_auto_offset = (int)v;
    m_dirty = false;
    m_updated = true;
    return true;
}

int CDisplayText::Draw(bool) {
    if (!HasRoom() || m_sheet->lines.empty()) return DrawEmpty();
    if (!m_updated) Update();
    const int top = m_text->top, bottom = m_text->bottom;
    int y = m_settings->scroll_unsynced ? top + TextHeight() / 2 - m_auto_offset - m_manual_offset : top - m_manual_offset;
    const COLORREF colour = m_settings->highlight_unsynced ? HighlightColour() : NormalColour();
    DrawBackground();
    int total = 0;
    // Rows outside the area are skipped, but the loop runs to the end because total needs them
    // all.
    for (size_t i = 0; i < m_sheet->lines.size(); i++) {
        const lyric_line& line = m_sheet->lines[i];
        size_t from = 0;
        for (const display_row& row : RowsOf(i)) {
            if (y + m_line_height >= top && y <= bottom)
                OutputRow(AlignX(m_settings->alignment, row.width), y, line.text.c_str() + from, row.count, colour);
            from += row.count;
            y += m_line_height;
            total += m_line_height;
        }
    }
    m_total_height = total;
    DrawFades();
    m_updated = false;
    return draw_frame;
}

void CDisplayText::Scroll(int delta, int kind) {
    int change = 0;
    switch (kind) {
    case scroll_wheel: change = (delta / -120) * m_line_height; break;
    case scroll_drag: change = -DragStep(delta); break;
    case scroll_drag_end: EndDrag(); return;
    case scroll_page_up: change = -TextHeight(); break;
    case scroll_page_down: change = TextHeight(); break;
    default: return;
    }
    int offset = m_manual_offset + change;
    if (m_settings->scroll_unsynced) {
        if (offset < 0) offset = std::max(offset, -m_auto_offset);  // the text never starts below the middle
        else offset = std::min(offset, TextHeight() / 2 + m_total_height - m_auto_offset);
    } else {
        // Leaves up to one blank row at either end of a long text: 500 px in a 300 px area with 20
        // px rows allows -20 to 220.
        if (offset < -m_line_height) offset = -m_line_height;
        else offset = std::min(offset, m_line_height + m_total_height - TextHeight());
    }
    m_manual_offset = offset;
    Invalidate();
}
