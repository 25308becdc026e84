// A lyric without timestamps: every line in one colour, still or scrolled over the track's length so that
// the end reaches the middle when the track ends.
#pragma once
#include "panel/displays/display_base.h"
#include "panel/displays/playback_time.h"
#include "search/lyric_sheet.h"

class CDisplayText : public CDisplayBase {
public:
    CDisplayText(HWND window, HDC memory_dc, const RECT* client, const RECT* text, lyric_sheet* sheet,
                 const metadb_handle_ptr& track, lyric_config* settings, bool stream, double stream_start);

    int Draw(bool tick) override;
    bool Update() override;
    // Moves the text by hand (pixels), within bounds that keep some of it in view.
    void Scroll(int delta, int kind) override;

    // The rows of every line are kept between frames while the font, the width and the alignment stay.
    void UpdateFont() override;

    int TotalHeight() const { return m_total_height; }
    int ManualOffset() const { return m_manual_offset; }
    int AutoOffset() const { return m_auto_offset; }

private:
    int MeasureTotalHeight();
    // The rows of line i of the sheet, wrapped again only when its text or the layout changed.
    const display_rows& RowsOf(size_t i);

    int m_total_height = 0;
    int m_manual_offset = 0;
    int m_auto_offset = 0;
    playback_time m_time;
    bool m_needs_measuring = true;
    bool m_updated = false;
    lyric_sheet* m_sheet;
    struct wrapped_line {
        std::wstring text;
        display_rows rows;
    };
    std::vector<wrapped_line> m_wrapped;
    int m_wrap_width = -1;
    int m_wrap_alignment = -1;
    static int s_drag_delta;
};
