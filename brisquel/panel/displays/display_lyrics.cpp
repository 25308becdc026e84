/*
 * Draws a synced lyric from the playback position. Update picks the current line and turns the
 * time spent in it into a pixel scroll; Draw moves the middle of the text area up by that scroll
 * and works outwards from there, forward first, then backward. Scroll changes the sheet's offset,
 * which Update subtracts from the line times. These three turn back on an empty sheet, because the
 * code below relies on size() - 1.
 */
#include "panel/displays/display_lyrics.h"
#include <algorithm>
#include <cmath>
#include "config/lyric_fields.h"
#include "search/lyric_messages.h"

bool CDisplayLyrics::Update() {
    const auto& lines = m_sheet->lines;
    if (lines.empty()) return false;  // a re-parse can leave the sheet without lines under a running display
    const double t = m_time.Effective();
    lyric_sheet::line_pos at = m_sheet->LineAt(t);
    const size_t current = at == lines.end() ? lines.size() - 1 : (size_t)(at - lines.begin());
    const double t0 = lines[current].time - m_sheet->offset;
    const double t1 = current + 1 < lines.size() ? lines[current + 1].time - m_sheet->offset : t0;
    int scroll = 0;
    // The share of the line's time gone by, times the height of its rows: in a line from 10 s to
    // 14 s with two rows of 20 px, 11 s gives 0.25 * 40 = 10 px. Near 14 s it approaches 40 px,
    // where the next line takes over with scroll 0. The last line has t1 equal to t0 and stays
    // still.
    if (t0 < t1 && t0 < t && m_settings->scroll_synced)
        scroll = (int)std::floor((t - t0) / (t1 - t0) * (double)RowsOf(current).size() * m_line_height);
    // A new current line needs a frame even when neither line moves (scrolling off, equal times).
    const bool moved = current != m_current;
    m_current = current;
    if (scroll == m_scroll && !m_dirty && !moved) return false;
    m_dirty = false;
    m_scroll = scroll;
    m_updated = true;
    return true;
}

int CDisplayLyrics::Draw(bool) {
    if (!HasRoom() || m_sheet->lines.empty()) return DrawEmpty();
    // A repaint may come with no Update since the last frame.
    if (!m_updated) Update();
    const size_t current = std::min(m_current, m_sheet->lines.size() - 1);
    DrawBackground();
    const int middle = m_text->top + TextHeight() / 2 - m_scroll;
    DrawForward(current, middle);
    if (current > 0) DrawBackward(current, middle);
    if (cfg_enable_lyric_fields.get()) m_sheet->current_line_text = m_sheet->lines[current].text;
    DrawFades();
    m_updated = false;
    return draw_frame;
}

void CDisplayLyrics::DrawForward(size_t current, int y) {
    const auto& lines = m_sheet->lines;
    for (size_t i = current; i < lines.size() && y <= m_text->bottom; i++) {
        const COLORREF colour = i == current ? HighlightColour() : NormalColour();
        const std::wstring& text = lines[i].text;
        size_t from = 0;
        for (const display_row& row : RowsOf(i)) {
            OutputRow(AlignX(m_settings->alignment, row.width), y, text.c_str() + from, row.count, colour);
            from += row.count;
            y += m_line_height;
            if (y > m_text->bottom) break;
        }
    }
}

// y comes in as the top of the current line, so a row steps up before it is drawn. end walks back
// from the text's end, which needs the row counts to add up to the line's length.
void CDisplayLyrics::DrawBackward(size_t current, int y) {
    const auto& lines = m_sheet->lines;
    const COLORREF colour = NormalColour();
    for (size_t i = current; i-- > 0;) {
        const std::wstring& text = lines[i].text;
        const display_rows& rows = RowsOf(i);
        size_t end = text.size();
        for (size_t r = rows.size(); r-- > 0;) {
            end -= rows[r].count;
            y -= m_line_height;
            if (y + m_line_height < m_text->top) break;  // this row and all above it lie above the area
            OutputRow(AlignX(m_settings->alignment, rows[r].width), y, text.c_str() + end, rows[r].count, colour);
        }
        if (y + m_line_height < m_text->top) break;
    }
}

double CDisplayLyrics::PageChange(int direction) {
    Update();  // the current line at the position now
    const auto& lines = m_sheet->lines;
    const long long current = (long long)std::min(m_current, lines.size() - 1);
    const long long page = std::max(1, TextHeight() / std::max(1, m_line_height));
    const long long target = std::clamp(current + direction * page, 0LL, (long long)lines.size() - 1);
    return lines[(size_t)target].time - lines[(size_t)current].time;
}

void CDisplayLyrics::Scroll(int delta, int kind) {
    if (m_sheet->lines.empty()) return;  // no lyric to move
    double change = 0;
    switch (kind) {
    case scroll_wheel: change = delta / -120; break;
    case scroll_drag: change = -DragStep(delta); break;
    case scroll_drag_end: EndDrag(); return;
    // A page is as many lines as the text area holds, not its height in seconds.
    case scroll_page_up: change = PageChange(-1); break;
    case scroll_page_down: change = PageChange(1); break;
    default: return;
    }
    // Part of a notch (60 / -120 is 0) or a page up on the first line ends here.
    if (change == 0) return;
    m_sheet->offset += change;
    const std::wstring& text = m_sheet->ToText(true);
    SendMessageW(m_window, WM_LYRIC_SET_TEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    Invalidate();
}
