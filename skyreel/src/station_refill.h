// Refills of station playlists that run low: one playlist callback for the component's lifetime.
#pragma once
#include "fb/playlist.h"

class playlist_callback_impl_base_lastfm_radio : public playlist_callback {
public:
    static constexpr unsigned flags = flag_on_items_removed | flag_on_playlist_activate;  // 1032
    void on_items_removed(size_t playlist, const std::vector<bool>& mask, size_t old_count, size_t new_count) override;
    void on_playlist_activate(size_t old_index, size_t new_index) override;
};

// Creates and registers the callback the first time (main thread). Whatever opens a station into a
// playlist that may be new calls it first (the menus, the custom-station dialog, a lastfm:// address, the
// start hook), so that the playlist is watched from its first fill on.
void EnsureStationCallback();
// Unregisters it (at quit).
void RemoveStationCallback();
