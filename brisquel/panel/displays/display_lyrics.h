// A synced lyric: the current line in the middle of the text area in the highlight colour, the lines before
// it above and after it below, the view moving up through the current line while it is sung. Scrolling by
// wheel, drag or keys moves the lyric's time offset instead of the view.
#pragma once
#include "panel/displays/display_sheet.h"

class CDisplayLyrics : public CDisplaySheet {
public:
    using CDisplaySheet::CDisplaySheet;

    int Draw(bool tick) override;
    bool Update() override;
    // Moves the sheet's offset and sends the window the sheet's new text (WM_LYRIC_SET_TEXT), which the
    // window parses again.
    void Scroll(int delta, int kind) override;

    // State of the last Update: the current line's index and how far its rows have moved up.
    size_t CurrentLine() const { return m_current; }
    int ScrollPixels() const { return m_scroll; }

private:
    void DrawForward(size_t current, int y);
    void DrawBackward(size_t current, int y);
    // The offset change that makes the line a page away (-1 up, 1 down) the current one.
    double PageChange(int direction);

    int m_scroll = 0;
    // An index, not a position in the list: the window rebuilds the sheet's lines whenever Scroll sends
    // it the new text, and may draw again before the next Update.
    size_t m_current = 0;
};
