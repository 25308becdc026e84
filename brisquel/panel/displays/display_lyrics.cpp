/*
 * Draws the lyric sheet around the playback position. Update picks the current line and works out
 * how far it has scrolled; Draw puts that line at the middle of the text rectangle and fills
 * downwards and upwards from it. Both rely on RowsOf, which keeps the wrapped rows of each line.
 * Scroll moves no pixels itself: it changes the sheet's offset, which the next Update turns into a
 * new position.
 */
#include "panel/displays/display_lyrics.h"
#include <cmath>
#include "config/lyric_fields.h"
#include "search/lyric_messages.h"

// Drag distance already applied, shared by all instances of the class.
int CDisplayLyrics::s_drag_delta = 0;

CDisplayLyrics::CDisplayLyrics(HWND window, HDC memory_dc, const RECT* client, const RECT* text, lyric_sheet* sheet,
                               const metadb_handle_ptr& track, lyric_config* settings, bool stream, double stream_start)
    : CDisplayBase(window, memory_dc, client, text, settings), m_time(stream, stream_start), m_sheet(sheet) {
    LoadBackgroundImage(track);
}

bool CDisplayLyrics::Update() {
    const auto& lines = m_sheet->lines;
    if (lines.empty()) return false;  // a re-parse can leave the sheet without lines under a running display
    const double t = m_time.Effective();
    lyric_sheet::line_pos at = m_sheet->LineAt(t);
    // Past the last line, the last one stays current.
    const size_t current = at == lines.end() ? lines.size() - 1 : (size_t)(at - lines.begin());
    const double t0 = lines[current].time - m_sheet->offset;
    const double t1 = current + 1 < lines.size() ? lines[current + 1].time - m_sheet->offset : t0;
    int scroll = 0;
    // Equal times, and the last line, where t1 is t0, give no scrolling and no division by zero.
    // With t0 = 10, t1 = 14, t = 11 and two rows of 20 pixels, scroll is 10.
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
    if (!HasRoom() || m_sheet->lines.empty()) return draw_nothing;
    if (!m_updated) Update();
    // The sheet may have fewer lines than when m_current was set.
    const size_t current = std::min(m_current, m_sheet->lines.size() - 1);
    DrawBackground();
    // By the next line's time the current one has risen by its full height, so the change of line
    // causes no jump.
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

void CDisplayLyrics::DrawBackward(size_t current, int y) {
    const auto& lines = m_sheet->lines;
    const COLORREF colour = NormalColour();
    for (size_t i = current; i-- > 0;) {
        const std::wstring& text = lines[i].text;
        const display_rows& rows = RowsOf(i);
        size_t end = text.size();
        for (size_t r = rows.size(); r-- > 0;) {
            // Walks back from the end of the text, so the row counts must add up to its length.
            end -= rows[r].count;
            y -= m_line_height;
            if (y + m_line_height < m_text->top) break;  // this row and all above it lie above the area
            OutputRow(AlignX(m_settings->alignment, rows[r].width), y, text.c_str() + end, rows[r].count, colour);
        }
        // The break above leaves only the row loop; this one ends the walk over lines.
        if (y + m_line_height < m_text->top) break;
    }
}

const display_rows& CDisplayLyrics::RowsOf(size_t i) {
    const std::wstring& text = m_sheet->lines[i].text;
    if (m_wrapped.size() != m_sheet->lines.size()) m_wrapped.resize(m_sheet->lines.size());
    wrapped_line& w = m_wrapped[i];
    // The font is not compared here, which is why UpdateFont empties the cache.
    if (w.width != TextWidth() || w.alignment != m_settings->alignment || w.text != text) {
        w.rows.clear();
        WrapLine(text, w.rows, &MeasureTextPrefixes);
        w.text = text;
        w.width = TextWidth();
        w.alignment = m_settings->alignment;
    }
    return w.rows;
}

void CDisplayLyrics::UpdateFont() {
    CDisplayBase::UpdateFont();
    m_wrapped.clear();
}

void CDisplayLyrics::Scroll(int delta, int kind) {
    if (m_sheet->lines.empty()) return;  // no lyric to move
    int change = 0;
    switch (kind) {
    case scroll_wheel: change = delta / -120; break;
    case scroll_drag:
        // delta counts from the button press, so only the difference is applied: 5 and then 8 give
        // -5 and -3.
        change = -(delta - s_drag_delta);
        s_drag_delta = delta;
        break;
    case scroll_drag_end: s_drag_delta = 0; return;
    case scroll_page_up: change = -TextHeight(); break;
    case scroll_page_down: change = TextHeight(); break;
    default: return;
    }
    if (change == 0) return;
    m_sheet->offset += change;
    const std::wstring& text = m_sheet->ToText(true);
    // SendMessageW returns after the window has handled the message, so text outlives the pointer
    // passed.
    SendMessageW(m_window, WM_LYRIC_SET_TEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    Invalidate();
}
