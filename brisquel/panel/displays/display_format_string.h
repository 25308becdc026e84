// The fallback text: the settings' title-format script for the track, one alignment code per line and
// in-line colour codes, formatted again at most once a second on ticks (a stream's title, a playback time in
// the script) and on every full repaint.
#pragma once
#include "panel/displays/display_base.h"

class CDisplayFormatString : public CDisplayBase {
public:
    CDisplayFormatString(HWND window, HDC memory_dc, const RECT* client, const RECT* text, const metadb_handle_ptr& track,
                         lyric_config* settings);

    int Draw(bool tick) override;
    bool Update() override;
    // Every request counts as a wheel turn: by rows, never past the end, not at all when the text fits.
    void Scroll(int delta, int kind) override;
    // The host's font or the fallback font; shadow offset and fade height stay as the lyric font gave them.
    void UpdateFont() override;

    int TotalHeight() const { return m_total_height; }
    int ScrollPixels() const { return m_scroll; }

private:
    std::wstring FormatText();
    void DrawText(const std::wstring& text, int y, COLORREF colour);

    int m_total_height = 0;
    int m_scroll = 0;
    metadb_handle_ptr m_track;
    bool m_first_draw = true;
    DWORD m_last_formatting = 0;
    display_rows m_rows;
};
