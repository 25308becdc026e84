/*
 * Finds a track to format a preview for, trying the playing one before the playlists. SampleTrack
 * empties the caller's handle first, and an exception from the player's services ends as false
 * with the handle empty again.
 */
#include "base/sample_track.h"
#include "fb/playlist.h"

namespace {
bool FromPlaylists(metadb_handle_ptr& out) {
    service_ptr_t<playlist_manager> playlists;
    if (!try_api_create_t(playlists)) return false;
    const size_t count = playlists->get_playlist_count();
    const size_t active = playlists->get_active_playlist();
    // The bound also covers having no active playlist, whose index is not below count.
    if (active < count) {
        const size_t items = playlists->playlist_get_item_count(active);
        for (size_t i = 0; i < items; i++)
            if (playlists->playlist_is_item_selected(active, i)) return playlists->playlist_get_item_handle(out, active, i);
        if (items > 0) return playlists->playlist_get_item_handle(out, active, 0);
    }
    // Reached when no playlist is active or the active one is empty.
    for (size_t p = 0; p < count; p++)
        if (playlists->playlist_get_item_count(p) > 0) return playlists->playlist_get_item_handle(out, p, 0);
    return false;
}
}  // namespace

bool SampleTrack(metadb_handle_ptr& out) {
    out.release();
    try {
        service_ptr_t<playback_control> playback;
        if (try_api_create_t(playback) && playback->get_now_playing(out)) return true;
        return FromPlaylists(out) && out.is_valid();
    } catch (...) {
        out.release();
        return false;
    }
}
