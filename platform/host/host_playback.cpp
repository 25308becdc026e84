// Playback engine and the playback_control service.
#include "host_playback.h"
#include "host_tracks.h"
#include <cmath>

namespace host {

void playback_engine::dispatch(unsigned flag, const std::function<void(play_callback_static&)>& fn) {
    for (auto& cb : m_host.all_services<play_callback_static>()) {
        try {
            if (!(cb->get_flags() & flag)) continue;
            fn(*cb);
        } catch (const std::exception& e) {
            m_host.console_out().print_line((string8("play callback failed: ") + e.what()).c_str());
        }
    }
}

bool playback_engine::default_source(playback_control::t_track_command cmd, const metadb_handle_ptr& current,
                                     metadb_handle_ptr& out) {
    auto& list = m_host.tracks().list();
    if (list.empty()) return false;
    size_t at = SIZE_MAX;
    for (size_t i = 0; i < list.size(); i++)
        if (current.is_valid() && list[i] == current) at = i;
    switch (cmd) {
    case playback_control::track_command_next:
        if (at == SIZE_MAX || at + 1 >= list.size()) return false;
        out = list[at + 1];
        return true;
    case playback_control::track_command_prev:
        if (at == SIZE_MAX || at == 0) return false;
        out = list[at - 1];
        return true;
    case playback_control::track_command_rand:
        out = list[(size_t)GetTickCount() % list.size()];
        return true;
    default:
        out = at == SIZE_MAX ? list.front() : list[at];
        return true;
    }
}

bool playback_engine::posted_to_main(std::function<void()> f) {
    if (m_host.is_main_thread()) return false;
    m_host.main_queue().post(std::move(f));
    return true;
}

void playback_engine::start(playback_control::t_track_command cmd, bool paused) {
    if (posted_to_main([this, cmd, paused] { start(cmd, paused); })) return;
    metadb_handle_ptr current, next;
    {
        std::lock_guard<std::recursive_mutex> l(m_lock);
        current = m_track;
    }
    bool found = track_source ? track_source(cmd, current, next) : default_source(cmd, current, next);
    if (found && next.is_valid()) play(next, cmd, paused);
}

void playback_engine::play(const metadb_handle_ptr& track, playback_control::t_track_command cmd, bool paused) {
    if (!track.is_valid()) return;
    metadb_handle_ptr t = track;
    if (posted_to_main([this, t, cmd, paused] { play(t, cmd, paused); })) return;
    dispatch(play_callback_static::flag_on_playback_starting, [&](play_callback_static& cb) { cb.on_playback_starting(cmd, paused); });
    bool was_playing;
    {
        std::lock_guard<std::recursive_mutex> l(m_lock);
        was_playing = m_playing;
        m_playing = false;
    }
    if (was_playing)
        dispatch(play_callback_static::flag_on_playback_stop,
                 [](play_callback_static& cb) { cb.on_playback_stop(playback_control::stop_reason_starting_another); });
    begin_track(track, paused);
}

void playback_engine::begin_track(const metadb_handle_ptr& track, bool paused) {
    {
        std::lock_guard<std::recursive_mutex> l(m_lock);
        m_track = track;
        m_playing = true;
        m_paused = paused;
        m_position_ms = 0;
        m_last_time_event = 0;
        m_length = track->get_length();
        m_has_dynamic = false;
        m_dynamic.reset();
    }
    metadb_handle_ptr t = track;
    dispatch(play_callback_static::flag_on_playback_new_track, [&](play_callback_static& cb) { cb.on_playback_new_track(t); });
}

void playback_engine::stop(playback_control::t_stop_reason reason) {
    if (posted_to_main([this, reason] { stop(reason); })) return;
    {
        std::lock_guard<std::recursive_mutex> l(m_lock);
        if (!m_playing) return;
        m_playing = false;
        m_paused = false;
        m_position_ms = 0;
        m_track.release();
        m_has_dynamic = false;
        m_dynamic.reset();
    }
    dispatch(play_callback_static::flag_on_playback_stop, [&](play_callback_static& cb) { cb.on_playback_stop(reason); });
}

void playback_engine::pause(bool state) {
    if (posted_to_main([this, state] { pause(state); })) return;
    {
        std::lock_guard<std::recursive_mutex> l(m_lock);
        if (!m_playing || m_paused == state) return;
        m_paused = state;
    }
    dispatch(play_callback_static::flag_on_playback_pause, [&](play_callback_static& cb) { cb.on_playback_pause(state); });
}

void playback_engine::seek(double seconds) {
    if (posted_to_main([this, seconds] { seek(seconds); })) return;
    double to;
    {
        std::lock_guard<std::recursive_mutex> l(m_lock);
        if (!m_playing || !std::isfinite(seconds)) return;
        to = seconds < 0 ? 0 : seconds;
        if (m_length > 0 && to > m_length) to = m_length;
        m_position_ms = to * 1000.0;
        m_last_time_event = std::floor(to);
    }
    dispatch(play_callback_static::flag_on_playback_seek, [&](play_callback_static& cb) { cb.on_playback_seek(to); });
    on_clock(0);  // a seek to the end finishes the track
}

void playback_engine::set_stream_title(const string8& text) {
    file_info info;
    {
        std::lock_guard<std::recursive_mutex> l(m_lock);
        if (m_has_dynamic) info = m_dynamic;
    }
    size_t dash = text.find(" - ");
    info.meta_remove_field("artist");
    if (dash != string8::npos) {
        info.meta_set("artist", text.substr(0, dash).c_str());
        info.meta_set("title", text.substr(dash + 3).c_str());
    } else {
        info.meta_set("title", text.c_str());
    }
    set_dynamic_track_info(info);
}

void playback_engine::set_dynamic_track_info(const file_info& info) {
    file_info copy = info;
    if (posted_to_main([this, copy] { set_dynamic_track_info(copy); })) return;
    {
        std::lock_guard<std::recursive_mutex> l(m_lock);
        if (!m_playing) return;
        m_dynamic = info;
        m_has_dynamic = true;
    }
    dispatch(play_callback_static::flag_on_playback_dynamic_info_track,
             [&](play_callback_static& cb) { cb.on_playback_dynamic_info_track(info); });
}

bool playback_engine::get_now_playing(metadb_handle_ptr& out) {
    std::lock_guard<std::recursive_mutex> l(m_lock);
    out = m_playing ? m_track : metadb_handle_ptr();
    return m_playing;
}
bool playback_engine::is_playing() {
    std::lock_guard<std::recursive_mutex> l(m_lock);
    return m_playing;
}
bool playback_engine::is_paused() {
    std::lock_guard<std::recursive_mutex> l(m_lock);
    return m_playing && m_paused;
}
double playback_engine::position() {
    std::lock_guard<std::recursive_mutex> l(m_lock);
    return m_playing ? m_position_ms / 1000.0 : 0;
}
double playback_engine::length() {
    std::lock_guard<std::recursive_mutex> l(m_lock);
    return m_playing ? m_length : 0;
}

bool playback_engine::format_title(titleformat_hook* hook, string8& out, const titleformat_object_ptr& script,
                                   titleformat_text_filter* filter) {
    metadb_handle_ptr track;
    file_info dynamic;
    bool has_dynamic;
    double time;
    {
        std::lock_guard<std::recursive_mutex> l(m_lock);
        if (!m_playing) {
            out.clear();
            return false;
        }
        track = m_track;
        time = m_position_ms / 1000.0;
        has_dynamic = m_has_dynamic;
        if (has_dynamic) dynamic = m_dynamic;
    }
    return format_track(m_host, track.get_ptr(), has_dynamic ? &dynamic : nullptr, hook, out, script, filter, time);
}

void playback_engine::on_clock(double ms) {
    double time_event = -1;
    bool ended = false;
    metadb_handle_ptr finished;
    {
        std::lock_guard<std::recursive_mutex> l(m_lock);
        if (!m_playing) return;
        if (!m_paused) m_position_ms += ms;
        double position = m_position_ms / 1000.0;
        if (m_length > 0 && position >= m_length) {
            m_position_ms = m_length * 1000.0;
            ended = true;
            finished = m_track;
        } else if (std::floor(position) > m_last_time_event) {
            m_last_time_event = std::floor(position);
            time_event = m_last_time_event;
        }
    }
    if (time_event >= 0)
        dispatch(play_callback_static::flag_on_playback_time, [&](play_callback_static& cb) { cb.on_playback_time(time_event); });
    if (!ended) return;
    metadb_handle_ptr next;
    if (next_at_end && next_at_end(finished, next) && next.is_valid()) {
        // Going on to the next track is a track change like any other: the old one stops first.
        {
            std::lock_guard<std::recursive_mutex> l(m_lock);
            m_playing = false;
        }
        dispatch(play_callback_static::flag_on_playback_stop,
                 [](play_callback_static& cb) { cb.on_playback_stop(playback_control::stop_reason_starting_another); });
        begin_track(next, false);
        return;
    }
    stop(playback_control::stop_reason_eof);
}

// ---------------------------------------------------------------------------------------------------------

namespace {

class playback_service : public playback_control {
public:
    explicit playback_service(player_host& h) : m_host(h) {}
    bool get_now_playing(metadb_handle_ptr& out) override { return engine().get_now_playing(out); }
    bool is_playing() override { return engine().is_playing(); }
    bool is_paused() override { return engine().is_paused(); }
    double playback_get_position() override { return engine().position(); }
    double playback_get_length() override { return engine().length(); }
    void start(t_track_command cmd, bool paused) override { engine().start(cmd, paused); }
    void stop() override { engine().stop(stop_reason_user); }
    void pause(bool state) override { engine().pause(state); }
    void playback_seek(double seconds) override { engine().seek(seconds); }
    bool playback_format_title(titleformat_hook* hook, string8& out, const titleformat_object_ptr& script,
                               titleformat_text_filter* filter, t_display_level) override {
        return engine().format_title(hook, out, script, filter);
    }

private:
    playback_engine& engine() { return m_host.playback(); }
    player_host& m_host;
};

host_service<playback_service> g_playback("playback");

}  // namespace
}  // namespace host
