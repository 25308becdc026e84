// A synced lyric: the current line in the middle of the text area in the highlight colour, the lines before
// it above and after it below, the view moving up through the current line while it is sung. Scrolling by
// wheel, drag or keys moves the lyric's time offset instead of the view.
#pragma once
#include "panel/displays/display_base.h"
#include "panel/displays/playback_time.h"
#include "search/lyric_sheet.h"

class CDisplayLyrics : public CDisplayBase {
public:
    // sheet stays the window's; the track is only used for the background picture.
    CDisplayLyrics(HWND window, HDC memory_dc, const RECT* client, const RECT* text, lyric_sheet* sheet,
                   const metadb_handle_ptr& track, lyric_config* settings, bool stream, double stream_start);

    int Draw(bool tick) override;
    bool Update() override;
    // Moves the sheet's offset and sends the window the sheet's new text (WM_LYRIC_SET_TEXT), which the
    // window parses again.
    void Scroll(int delta, int kind) override;
    void UpdateFont() override;

    // State of the last Update: the current line's index and how far its rows have moved up.
    size_t CurrentLine() const { return m_current; }
    int ScrollPixels() const { return m_scroll; }

private:
    void DrawForward(size_t current, int y);
    void DrawBackward(size_t current, int y);
    // The rows of line i. A frame draws the same lines as the last one, so their rows are kept and wrapped
    // again only when the line's text, the text width or the alignment changed (a new font drops them all).
    const display_rows& RowsOf(size_t i);

    struct wrapped_line {
        std::wstring text;
        int width = -1;
        int alignment = -1;
        display_rows rows;
    };
    std::vector<wrapped_line> m_wrapped;

    int m_scroll = 0;
    bool m_updated = false;
    // An index, not a position in the list: the window rebuilds the sheet's lines whenever Scroll sends
    // it the new text, and may draw again before the next Update.
    size_t m_current = 0;
    playback_time m_time;
    lyric_sheet* m_sheet;
    static int s_drag_delta;  // one drag at a time: the mouse capture belongs to one window
};
