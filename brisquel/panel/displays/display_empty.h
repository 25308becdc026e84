// The display of a window with nothing to show: the background alone (when the window starts, and after
// playback stops).
#pragma once
#include "panel/displays/display_base.h"

class CDisplayName : public CDisplayBase {
public:
    CDisplayName(HWND window, HDC memory_dc, const RECT* client, const RECT* text, const metadb_handle_ptr& track,
                 lyric_config* settings);
    int Draw(bool tick) override;
    bool Update() override;
};
