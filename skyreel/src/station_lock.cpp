// The station playlist lock.
#include "station_lock.h"
#include "track_info.h"

// Admits entries to a station playlist only when the track store knows every one; a single
// stranger refuses the whole batch.
bool playlist_lock_lastfm_radio::query_items_add(size_t, const metadb_handle_list& items) {
    for (auto& t : items)
        if (!t || !ContainsTrackInfo(t->get_path())) return false;
    return true;
}

void InstallStationLock(playlist_manager& pm, size_t playlist) { pm.playlist_lock_install(playlist, fb_new<playlist_lock_lastfm_radio>()); }
