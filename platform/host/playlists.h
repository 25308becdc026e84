// The stand-in player's playlists: the playlist_manager service, playback from the playing playlist
// through the playback orders, the follows-cursor setting, and their file in the profile.
#pragma once
#include "host.h"
#include "fb/playlist.h"

namespace host {

// The live host's playlists (its playlist_manager service).
playlist_manager& playlists_of(player_host& h);
// A playlist's persistent or run-time properties, for listings.
std::map<GUID, std::vector<uint8_t>, guid_compare> playlist_properties(player_host& h, size_t playlist, bool runtime);

// One playlist's state for listings.
struct playlist_view_row {
    string8 name;
    std::vector<string8> lines;  // "[artist - ]title" per entry
    size_t playing = SIZE_MAX;
};
// The active playlist as the main window lists it; false when there is none.
bool describe_active_playlist(player_host& h, playlist_view_row& out);

}  // namespace host
