/*
 * Paints the background alone; Update reports a frame as due once after the display was marked
 * dirty, clearing the mark as it answers.
 */
#include "panel/displays/display_empty.h"

CDisplayName::CDisplayName(HWND window, HDC memory_dc, const RECT* client, const RECT* text, const metadb_handle_ptr& track,
                           lyric_config* settings)
    : CDisplayBase(window, memory_dc, client, text, settings) {
    LoadBackgroundImage(track);
}

bool CDisplayName::Update() {
    const bool dirty = m_dirty;
    m_dirty = false;
    return dirty;
}

int CDisplayName::Draw(bool) {
    DrawBackground();
    return HasRoom() ? draw_frame : draw_nothing;
}
