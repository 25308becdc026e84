// A plain list of the active playlist in the player's frame, so that a look at the window shows it.
#pragma once
#include "host.h"

namespace host {

// Rebuilds the list from the active playlist (main thread); made on first use.
void refresh_playlist_view(player_host& h);
// The list's control id in the frame.
constexpr int kPlaylistViewId = 0x5150;

}  // namespace host
