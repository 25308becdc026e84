// A plain list of the active playlist in the player's frame, so that a look at a window without panels
// shows it.
#pragma once
#include "host.h"

namespace host {

// Rebuilds the list from the active playlist (main thread); made on first use.
void refresh_playlist_view(player_host& h);
// The list is shown, filling the frame, only while no panel is placed: the panels (some of which draw
// their parent's background) then look as they do alone.
void show_playlist_view(player_host& h);
// The list's control id in the frame.
constexpr int kPlaylistViewId = 0x5150;

}  // namespace host
