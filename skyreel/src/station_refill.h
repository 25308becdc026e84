// Refills of station playlists that run low: one playlist callback for the component's lifetime.
#pragma once
#include "fb/playlist.h"

class playlist_callback_impl_base_lastfm_radio : public playlist_callback {
public:
    static constexpr unsigned flags = flag_on_items_removed | flag_on_playlist_activate;  // 1032
    void on_items_removed(size_t playlist, const std::vector<bool>& mask, size_t old_count, size_t new_count) override;
    void on_playlist_activate(size_t old_index, size_t new_index) override;
};

// Creates and registers the callback the first time (main thread).
void EnsureStationCallback();
bool StationCallbackExists();
// Unregisters it (at quit).
void RemoveStationCallback();
