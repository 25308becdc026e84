/*
 * Keeps the window's sheet by pointer, sets up the playback clock and loads the background picture
 * at construction.
 */
#include "panel/displays/display_sheet.h"

CDisplaySheet::CDisplaySheet(HWND window, HDC memory_dc, const RECT* client, const RECT* text, lyric_sheet* sheet,
                             const metadb_handle_ptr& track, lyric_config* settings, bool stream, double stream_start)
    : CDisplayBase(window, memory_dc, client, text, settings), m_time(stream, stream_start), m_sheet(sheet) {
    LoadBackgroundImage(track);
}
