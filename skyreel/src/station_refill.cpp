// The playlist callback that opens a station again when its playlist runs low.
#include "station_refill.h"
#include "station_playlist.h"
#include <memory>

namespace {
// Opens a station again when its playlist is nearly used up. Both callback methods check that the
// playlist is a station's and holds at most three entries, then call OpenStation with clear false,
// so new tracks join the old. OpenStation ignores a playlist already being updated, so a run of
// removals starts one fetch at a time.
std::unique_ptr<playlist_callback_impl_base_lastfm_radio> g_callback;
const size_t kRefillBelow = 3;  // three or fewer entries left

// Nothing may escape into the player's callback.
template <class F>
void guarded(F f) {
    try {
        f();
    } catch (const std::exception& e) {
        console::print(string8("Skyreel Radio: Playlist refill failed: ") + e.what());
    }
}
}  // namespace

void playlist_callback_impl_base_lastfm_radio::on_items_removed(size_t p, const std::vector<bool>&, size_t, size_t n) {
    guarded([&] {
        auto pm = standard_api_create_t<playlist_manager>();
        string8 uri;
        if (p != pm->get_active_playlist() && p != pm->get_playing_playlist()) return;
        if (!IsStationPlaylist(*pm, p, &uri) || n > kRefillBelow) return;
        // Noted now because playback may run out during the fetch; the fill then starts the
        // playlist's first entry.
        bool playing = standard_api_create_t<playback_control>()->is_playing();
        OpenStation(uri, p, false, false, true, playing, (int)n);
    });
}

void playlist_callback_impl_base_lastfm_radio::on_playlist_activate(size_t, size_t p) {
    guarded([&] {
        auto pm = standard_api_create_t<playlist_manager>();
        string8 uri;
        if (p == SIZE_MAX || !IsStationPlaylist(*pm, p, &uri)) return;
        size_t n = pm->playlist_get_item_count(p);
        if (n > kRefillBelow) return;
        // An empty playlist gets the progress dialog; one with one to three entries is refilled
        // silently.
        OpenStation(uri, p, false, false, n != 0, false, (int)n);
    });
}

void EnsureStationCallback() {
    if (g_callback) return;
    g_callback = std::make_unique<playlist_callback_impl_base_lastfm_radio>();
    standard_api_create_t<playlist_manager>()->register_callback(g_callback.get(), playlist_callback_impl_base_lastfm_radio::flags);
}

void RemoveStationCallback() {
    if (!g_callback) return;
    service_ptr_t<playlist_manager> pm;
    // Unregistered before the reset frees it, or the player would keep a dangling pointer.
    if (try_api_create_t(pm)) pm->unregister_callback(g_callback.get());
    g_callback.reset();
}
