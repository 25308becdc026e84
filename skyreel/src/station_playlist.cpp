// Opening stations: the request's two kinds of worker and the fill of the target playlist.
#include "station_playlist.h"
#include "fb/threaded_process.h"
#include "radio_client.h"
#include "radio_settings.h"
#include "simple_thread.h"
#include "station_lock.h"
#include "track_info.h"
#include <algorithm>
#include <optional>

namespace {

const unsigned kProgressFlags = threaded_process::flag_show_abort | threaded_process::flag_show_item |
                                threaded_process::flag_show_delayed | threaded_process::flag_no_focus;  // 0x191
const char kProgressTitle[] = "Retrieving Last.fm radio playlist...";
const char kProgressItem[] = "Retrieving playlist from Last.fm...";

struct station_request {
    string8 uri;
    metadb_handle_list tracks;
    size_t index = no_playlist;
    string8 display_name;
    // Starts true, so a fetch that throws before assigning it counts as failed and nothing is
    // added.
    bool failed = true;
    bool clear = false, focus = false, play = false;
    int quiet = 0;
    uint64_t token = 0;  // the marker's data; 0 when no playlist is named
};

uint64_t new_token() {
    static uint64_t counter = 0;
    return (++counter << 20) ^ GetTickCount64();
}

// The playlist whose marker holds this request's token.
size_t find_marked(playlist_manager& pm, uint64_t token) {
    for (size_t p = 0; p < pm.get_playlist_count(); p++) {
        std::vector<uint8_t> data;
        if (pm.playlist_get_runtime_property(p, update_in_progress_marker, data) && data.size() == sizeof(token) &&
            memcmp(data.data(), &token, sizeof(token)) == 0)
            return p;
    }
    return no_playlist;
}

void drop_marker(playlist_manager& pm, uint64_t token) {
    size_t p = find_marked(pm, token);
    if (p != no_playlist) pm.playlist_remove_runtime_property(p, update_in_progress_marker);
}

// The named playlist still plays the request's station (byte-exact): with one playlist for all stations,
// another station may have taken it over while the request ran.
bool still_plays(playlist_manager& pm, size_t playlist, const string8& uri) {
    string8 now;
    return IsStationPlaylist(pm, playlist, &now) && now == uri;
}

// Main thread, when a request has ended: fill its playlist (found again by its token when it named
// one; nothing when that one is gone or now plays another station), then lift the marker.
void finish_request(station_request& r, bool aborted) {
    auto pm = standard_api_create_t<playlist_manager>();
    bool fill = !r.failed && !aborted;
    size_t target = no_playlist;
    if (r.token) {
        target = find_marked(*pm, r.token);
        if (target == no_playlist) return;
        if (fill && !still_plays(*pm, target, r.uri)) {
            console::print("Skyreel Radio: Dropped a refill of \"" + r.uri + "\": the playlist now plays another station");
            fill = false;
        }
    }
    try {
        if (fill) FillStationPlaylist(target, r.uri, r.display_name, r.clear, r.focus, r.play, r.tracks);
    } catch (const std::exception& e) {
        console::print(string8("Skyreel Radio: Filling the playlist failed: ") + e.what());
    }
    if (r.token) drop_marker(*pm, r.token);
}

// The worker step of either kind of request. An open that fails throws past the fetch: it is reported
// here, in a popup under the progress dialog and on the console for a silent request; aborts stay silent.
void fetch(station_request& r, abort_callback& abort, bool silent) {
    try {
        r.failed = FetchStationPlaylist(r.uri, r.quiet, r.tracks, abort);
    } catch (const exception_aborted&) {
        r.failed = true;
    } catch (const std::exception& e) {
        r.failed = true;
        if (abort.is_aborting()) return;
        if (silent) console::print(string8("Skyreel Radio: ") + lastfm_radio_retrieval_error + ": " + e.what());
        else ShowPopupMessage(lastfm_radio_retrieval_error, e.what());
    }
}

// The reason of the last stop the play callback told; forgotten when the listener opens a station.
std::optional<playback_control::t_stop_reason> g_last_stop;  // main thread only

class threaded_process_callback_lastfm_radio : public threaded_process_callback {
public:
    explicit threaded_process_callback_lastfm_radio(station_request r) : m_request(std::move(r)) {}
    void on_init(HWND) override {}
    void run(threaded_process_status& status, abort_callback& abort) override {
        status.set_item(kProgressItem);
        fetch(m_request, abort, false);
    }
    void on_done(HWND, bool was_aborted) override { finish_request(m_request, was_aborted); }

private:
    station_request m_request;
};

class update_lastfm_playlist_silently;
std::vector<update_lastfm_playlist_silently*> g_silent;  // main thread only

class update_lastfm_playlist_silently : public CSimpleThread {
public:
    explicit update_lastfm_playlist_silently(station_request r) : m_request(std::move(r)) {}
    const station_request& request() const { return m_request; }

protected:
    int run(abort_callback& abort) override {
        console::print("Skyreel Radio: Updating playlist \"" + m_request.uri + "\"");
        fetch(m_request, abort, true);
        return m_request.failed ? 0 : 1;
    }
    void done(int) override {
        g_silent.erase(std::remove(g_silent.begin(), g_silent.end(), this), g_silent.end());
        finish_request(m_request, false);
        delete this;  // its thread has ended
    }

private:
    station_request m_request;
};

}  // namespace

bool IsStationPlaylist(playlist_manager& pm, size_t p, string8* uri) {
    string8 value;
    if (!pm.playlist_get_property_string(p, station_uri_property, value)) return false;
    if (uri) *uri = value;
    return true;
}

bool HoldsOnlyRadioEntries(playlist_manager& pm, size_t p) {
    metadb_handle_list items;
    pm.playlist_get_all_items(p, items);
    for (auto& t : items)
        if (!IsTrackLocation(t->get_path())) return false;
    return true;
}

void OpenStation(const string8& uri, size_t index, bool clear, bool focus, bool silent, bool play, int quiet,
                 const string8& display_name) {
    auto pm = standard_api_create_t<playlist_manager>();
    station_request r;
    r.uri = uri;
    r.index = index;
    r.display_name = display_name;
    r.clear = clear;
    r.focus = focus;
    r.play = play;
    r.quiet = quiet;
    if (index != no_playlist) {
        // Returns without a message when the index is out of range or an earlier request still
        // holds the marker, so callers such as the refill callback may ask repeatedly.
        if (index >= pm->get_playlist_count() || pm->playlist_have_runtime_property(index, update_in_progress_marker)) return;
        r.token = new_token();
        pm->playlist_set_runtime_property(index, update_in_progress_marker, &r.token, sizeof(r.token));
    }
    // Copied now because r is moved from below, and the error path still needs the token.
    uint64_t token = r.token;
    try {
        if (silent) {
            auto* worker = new update_lastfm_playlist_silently(std::move(r));
            try {
                worker->start();
            } catch (...) {
                // No thread was created, so no completion will come and done cannot delete the
                // worker.
                delete worker;
                throw;
            }
            // This is not too late: done runs on the main thread, which is busy here until this
            // returns.
            g_silent.push_back(worker);
        } else {
            auto cb = fb_new<threaded_process_callback_lastfm_radio>(std::move(r));
            // A false return becomes an exception so that both kinds of worker share the cleanup
            // below.
            if (!threaded_process::g_run_modeless(cb, kProgressFlags, core_api::get_main_window(), kProgressTitle))
                throw std::runtime_error("the progress dialog did not start");
        }
    } catch (const std::exception& e) {
        if (token) drop_marker(*pm, token);
        console::print("Skyreel Radio: Could not start retrieving \"" + uri + "\": " + e.what());
    }
}

void OpenStation(const string8& uri, size_t index, bool clear, bool focus, bool silent, bool play, int quiet) {
    OpenStation(uri, index, clear, focus, silent, play, quiet, string8());
}

void FillStationPlaylist(size_t index, const string8& uri, const string8& display_name, bool clear, bool focus, bool play,
                         const metadb_handle_list& tracks) {
    auto pm = standard_api_create_t<playlist_manager>();
    size_t target = index;
    if (target == no_playlist) {
        for (size_t p = 0; p < pm->get_playlist_count() && target == no_playlist; p++) {
            string8 existing;
            if (!IsStationPlaylist(*pm, p, &existing)) continue;
            if (cfg_same_playlist) {
                target = p;
                if (existing != uri) pm->playlist_rename(p, display_name.c_str());
            } else if (existing == uri) {
                target = p;
            }
        }
        if (target == no_playlist) {
            // A playlist of the listener's own that merely has the station's name is left alone.
            target = pm->find_playlist(display_name.c_str());
            if (target != no_playlist && !HoldsOnlyRadioEntries(*pm, target)) target = no_playlist;
            if (target == no_playlist) target = pm->create_playlist(display_name.c_str(), SIZE_MAX);
            InstallStationLock(*pm, target);
        }
    }
    if (target >= pm->get_playlist_count()) return;
    pm->playlist_set_property(target, station_uri_property, uri.data(), uri.size());
    pm->playlist_undo_backup(target);
    if (clear) pm->playlist_clear(target);
    // The refill callback exists by now: the callers that open stations into new playlists register it.
    pm->playlist_add_items(target, tracks, false);
    if (focus) {
        size_t at;
        if (!tracks.empty() && pm->playlist_find_item(target, tracks.front(), at)) pm->playlist_ensure_visible(target, at);
        pm->set_active_playlist(target);
    }
    // A listener who pressed Stop meant it; a station that ran out before its refill came plays on.
    if (play && !standard_api_create_t<playback_control>()->is_playing() && g_last_stop != playback_control::stop_reason_user &&
        pm->playlist_get_item_count(target) > 0)
        pm->playlist_execute_default_action(target, 0);
}

void RememberPlaybackStop(playback_control::t_stop_reason reason) { g_last_stop = reason; }
void ForgetPlaybackStop() { g_last_stop.reset(); }

void StopSilentUpdates() {
    auto workers = g_silent;
    g_silent.clear();
    // All are told to stop before the first is deleted, so the waits overlap instead of adding up.
    for (auto* w : workers) w->abort();
    for (auto* w : workers) delete w;  // waits for its thread; the completion is dropped
}

size_t RunningSilentUpdates() { return g_silent.size(); }
