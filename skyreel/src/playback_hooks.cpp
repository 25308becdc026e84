// The play callback and the start hook.
#include "playback_hooks.h"
#include "registration.h"
#include "fb/config_object.h"
#include "fb/playlist.h"
#include "radio_client.h"
#include "radio_input.h"
#include "radio_settings.h"
#include "station_lock.h"
#include "station_playlist.h"
#include "station_refill.h"
#include "track_info.h"

namespace {

// Stands for "no order saved" in cfg_saved_playback_order.
const GUID kNoOrder = {};

bool follows_cursor() {
    bool v = false;
    config_object::g_get_data_bool(standard_config_objects::bool_playback_follows_cursor, v);
    return v;
}

bool playing_a_station(playlist_manager& pm) {
    size_t p = pm.get_playing_playlist();
    return p != SIZE_MAX && IsStationPlaylist(pm, p);
}

// Index 0 is taken as the default order. When it is already active nothing is written, so an order
// saved earlier survives a second call.
void save_active_order(playlist_manager& pm) {
    size_t active = pm.playback_order_get_active();
    if (active == 0) return;
    cfg_saved_playback_order = pm.playback_order_get_guid(active);
    pm.playback_order_set_active(0);
}

// The new-track work, run on the main thread after the play callback has returned.
class lastfm_radio_new_track_main_thread_callback : public main_thread_callback {
public:
    explicit lastfm_radio_new_track_main_thread_callback(metadb_handle_ptr track) : m_track(std::move(track)) {}
    void callback_run() override { OnRadioNewTrack(m_track); }

private:
    metadb_handle_ptr m_track;
};

class play_callback_static_lastfm_radio : public play_callback_static {
public:
    unsigned get_flags() override { return flag_on_playback_starting | flag_on_playback_new_track | flag_on_playback_stop; }
    void on_playback_starting(playback_control::t_track_command, bool) override {
        if (!advconfig_default_order_checkbox.get()) return;
        auto pm = standard_api_create_t<playlist_manager>();
        if (playing_a_station(*pm) && cfg_saved_playback_order.get() == kNoOrder) SaveAndSwitchOrder();
        CursorOff();
    }
    void on_playback_new_track(metadb_handle_ptr track) override {
        standard_api_create_t<main_thread_callback_manager>()->add_callback(fb_new<lastfm_radio_new_track_main_thread_callback>(track));
    }
    void on_playback_stop(playback_control::t_stop_reason reason) override {
        RememberPlaybackStop(reason);
        if (reason != playback_control::stop_reason_starting_another) RestoreOrder();
        CursorBack();
    }
};

class initquit_lastfm_radio : public initquit {
public:
    void on_init() override {
        ResetSession();
        ResetOpenFailureCount();
        auto pm = standard_api_create_t<playlist_manager>();
        for (size_t p = 0; p < pm->get_playlist_count(); p++) {
            if (!IsStationPlaylist(*pm, p)) continue;
            pm->playlist_clear(p);  // the tracks' records did not survive the restart
            InstallStationLock(*pm, p);
            EnsureStationCallback();
        }
        size_t active = pm->get_active_playlist();
        string8 uri;
        if (active != SIZE_MAX && IsStationPlaylist(*pm, active, &uri)) OpenStation(uri, active, false, false, true, false, 0);
        RestoreOrder(missing_order::drop);
        CursorBack();
    }
    // Nothing of ours may run once the player has gone on to unload us.
    void on_quit() override {
        StopSilentUpdates();
        RemoveStationCallback();
    }
};

SKYREEL_SERVICE(reg_play_callback) service_factory_single_t<play_callback_static_lastfm_radio> g_play_callback;
SKYREEL_SERVICE(reg_initquit) service_factory_single_t<initquit_lastfm_radio> g_initquit;

}  // namespace

void SaveAndSwitchOrder() { save_active_order(*standard_api_create_t<playlist_manager>()); }

void RestoreOrder(missing_order missing) {
    GUID saved = cfg_saved_playback_order.get();
    if (saved == kNoOrder) return;
    auto pm = standard_api_create_t<playlist_manager>();
    for (size_t i = 0; i < pm->playback_order_get_count(); i++)
        if (pm->playback_order_get_guid(i) == saved) {
            pm->playback_order_set_active(i);
            cfg_saved_playback_order = kNoOrder;
            return;
        }
    if (missing == missing_order::drop) cfg_saved_playback_order = kNoOrder;
}

void CursorOff() {
    // A listener who keeps follows-cursor off never gets the flag set, so CursorBack will not
    // switch it on for them.
    if (!follows_cursor()) return;
    config_object::g_set_data_bool(standard_config_objects::bool_playback_follows_cursor, false);
    cfg_follow_cursor_disabled = true;
}

void CursorBack() {
    if (!cfg_follow_cursor_disabled) return;
    config_object::g_set_data_bool(standard_config_objects::bool_playback_follows_cursor, true);
    cfg_follow_cursor_disabled = false;
}

void OnRadioNewTrack(const metadb_handle_ptr& track) {
    auto pm = standard_api_create_t<playlist_manager>();
    if (playing_a_station(*pm)) {
        auto rec = FindTrackInfo(track->get_path());
        // A track without a record gives no sequence to purge by, so the order and the cursor are
        // left alone too.
        if (!rec) return;
        PurgeTrackInfos(rec->get_sequence());
        if (advconfig_default_order_checkbox.get()) {
            // Usually a no-op: on_playback_starting has already made order 0 active, and
            // save_active_order returns at once for it.
            save_active_order(*pm);  // replaces an order saved before: the listener changed it meanwhile
            CursorOff();
        }
    } else {
        RestoreOrder();
        CursorBack();
    }
}
