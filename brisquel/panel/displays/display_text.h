// A lyric without timestamps: every line in one colour, still or scrolled over the track's length so that
// the end reaches the middle when the track ends.
#pragma once
#include "panel/displays/display_sheet.h"

class CDisplayText : public CDisplaySheet {
public:
    using CDisplaySheet::CDisplaySheet;

    int Draw(bool tick) override;
    bool Update() override;
    // Moves the text by hand (pixels), within bounds that keep some of it in view.
    void Scroll(int delta, int kind) override;

    int TotalHeight() const { return m_total_height; }
    int ManualOffset() const { return m_manual_offset; }
    int AutoOffset() const { return m_auto_offset; }

private:
    int MeasureTotalHeight();

    int m_total_height = 0;
    int m_manual_offset = 0;
    int m_auto_offset = 0;
    bool m_needs_measuring = true;
};
