// What the two displays of a parsed lyric share: the window's sheet, the playback time they follow, and the
// kept rows of the sheet's lines.
#pragma once
#include "panel/displays/display_base.h"
#include "panel/displays/playback_time.h"
#include "search/lyric_sheet.h"

class CDisplaySheet : public CDisplayBase {
public:
    // sheet stays the window's; the track is only used for the background picture.
    CDisplaySheet(HWND window, HDC memory_dc, const RECT* client, const RECT* text, lyric_sheet* sheet,
                  const metadb_handle_ptr& track, lyric_config* settings, bool stream, double stream_start);

protected:
    // The rows of line i of the sheet.
    const display_rows& RowsOf(size_t i) { return LineRows(i, m_sheet->lines.size(), m_sheet->lines[i].text); }

    playback_time m_time;
    bool m_updated = false;  // Update ran since the last Draw
    lyric_sheet* m_sheet;
};
