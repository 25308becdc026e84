// Playback engine and the playback_control service.
#include "host_playback.h"
#include "host_tracks.h"
#include "fb/input.h"
#include <cmath>

namespace host {

// Runs playback as a clock and not as sound: on_clock() moves the position, and the engine tells
// the components' callbacks what changed. A local file lasts for its stated length, while other
// locations are opened through the first filesystem that claims them and decoded on a separate
// thread, whose data sets the end. Calls that change the state are passed on to the main thread.
// They alter the shared fields under m_lock and call back only after releasing it, so a callback
// may call the engine again. Serial numbers tell a replaced decoder's late messages from current
// ones.
void open_with_filesystems(player_host& h, const char* path, filesystem::t_open_mode mode, file_ptr& out, abort_callback& abort) {
    for (auto& fs : h.all_services<filesystem>())
        if (fs->is_our_path(path)) return fs->open(out, path, mode, abort);
    throw exception_io_not_found("No filesystem for this location");
}

bool plays_through_input(const char* location) {
    std::wstring local;
    return !local_path_from_location(location, local);
}

// One track's decoder on its own thread: it reads until the data ends, counting what it produced.
struct decode_session {
    // Compared by posted callbacks, which may run after another track has started.
    uint64_t serial = 0;
    metadb_handle_ptr track;
    abort_callback_impl abort;
    std::thread thread;
    // The counters and the done flag are atomic because the decoder thread writes them while other
    // threads read.
    std::atomic<uint64_t> bytes{0};
    // Length decoded so far in microseconds: 1.5 seconds is 1500000.
    std::atomic<int64_t> micros{0};
    // Set when decoding ends for whatever reason, an error or an abort included.
    std::atomic<bool> done{false};
};

// The thread uses the engine, so it has to be joined before the members go.
playback_engine::~playback_engine() { end_decoding(); }

uint64_t playback_engine::decoded_bytes() {
    // Protects the pointer, which end_decoding() may swap out; the counter itself is atomic.
    std::lock_guard<std::recursive_mutex> l(m_lock);
    return m_decode ? m_decode->bytes.load() : 0;
}
double playback_engine::decoded_seconds() {
    std::lock_guard<std::recursive_mutex> l(m_lock);
    return m_decode ? m_decode->micros.load() / 1e6 : 0;
}

// Takes the session out under the lock but joins without it, since decoder code that asks the
// engine for its state would otherwise block the join for good.
void playback_engine::end_decoding() {
    std::shared_ptr<decode_session> s;
    {
        std::lock_guard<std::recursive_mutex> l(m_lock);
        s.swap(m_decode);
    }
    if (!s) return;
    // Must come before the join, which would otherwise wait for the decoder to reach the end of
    // its data.
    s->abort.abort();
    if (s->thread.joinable()) s->thread.join();
}

void playback_engine::start_decoding(const metadb_handle_ptr& track) {
    auto s = std::make_shared<decode_session>();
    s->track = track;
    {
        std::lock_guard<std::recursive_mutex> l(m_lock);
        // The number and the session are in place before the thread starts, so even its first
        // posted callback finds them.
        s->serial = ++m_decode_serial;
        m_decode = s;
    }
    player_host* host = &m_host;
    // The thread holds its own reference to the session, which therefore lives until the thread is
    // through.
    s->thread = std::thread([this, host, s] {
        string8 path = s->track->get_path();
        try {
            file_ptr f;
            bool has_fs = false;
            for (auto& fs : host->all_services<filesystem>())
                if (fs->is_our_path(path.c_str())) has_fs = true;
            // Filesystems first: a location that one of them claims is opened before any input sees it.
            if (has_fs) open_with_filesystems(*host, path.c_str(), filesystem::open_mode_read, f, s->abort);
            service_ptr_t<input_entry> in;
            // When no filesystem claims the location, f is still empty and the input is chosen
            // with the path alone.
            if (!input_pick(host->all_services<input_entry>(), f, path.c_str(), in)) throw exception_io_data("Unsupported format");
            input_decoder_ptr dec;
            in->open_for_decoding(dec, f, path.c_str(), s->abort);
            dec->initialize(s->track->get_subsong_index(), 0, s->abort);
            for (;;) {
                audio_chunk chunk;
                // False marks the regular end of the data; errors and aborts arrive as exceptions.
                if (!dec->run(chunk, s->abort)) break;
                s->bytes += chunk.source_bytes;
                // Converts seconds to microseconds: a chunk of 0.5 seconds adds 500000.
                s->micros += (int64_t)(chunk.duration * 1e6);
                file_info info;
                double delta = 0;
                if (dec->get_dynamic_info(info, delta))
                    host->main_queue().post([this, info, serial = s->serial] {
                        // A decoder started since then has raised the number, so this message
                        // belongs to an earlier track.
                        if (serial != m_decode_serial) return;
                        dispatch(play_callback_static::flag_on_playback_dynamic_info,
                                 [&](play_callback_static& cb) { cb.on_playback_dynamic_info(info); });
                    });
                if (dec->get_dynamic_info_track(info, delta))
                    host->main_queue().post([this, info, serial = s->serial] {
                        if (serial == m_decode_serial) set_dynamic_track_info(info);
                    });
            }
        } catch (const exception_aborted&) {
        } catch (const std::exception& e) {
            // Errors that arrive after an abort are a result of stopping and are not printed.
            if (!s->abort.is_aborting()) host->console_out().print_line(("Unplayable: " + path + ": " + e.what()).c_str());
        }
        s->done = true;
        // Posted after failures as well. A track that cannot be opened has 0 decoded seconds, so
        // it ends at once and playback can move on.
        host->main_queue().post([this, serial = s->serial] { on_decoder_done(serial); });
    });
}

void playback_engine::on_decoder_done(uint64_t serial) {
    {
        std::lock_guard<std::recursive_mutex> l(m_lock);
        // Drops the message if playback has stopped or another session has taken over.
        if (!m_playing || !m_decode || m_decode->serial != serial) return;
        // Decoding can run ahead of the clock: with 180 seconds decoded and the clock at 5,
        // on_clock() ends the track later. If the clock is already past the data, the track ends
        // now.
        if (m_position_ms < m_decode->micros / 1000.0) return;  // the clock reaches the end later
    }
    finish_track();
}

// Call it without m_lock held, because the callbacks may ask the engine for its state.
void playback_engine::dispatch(unsigned flag, const std::function<void(play_callback_static&)>& fn) {
    for (auto& cb : m_host.all_services<play_callback_static>()) {
        try {
            if (!(cb->get_flags() & flag)) continue;
            fn(*cb);
        } catch (const std::exception& e) {
            // A callback that throws does not keep the others from being told.
            m_host.console_out().print_line((string8("play callback failed: ") + e.what()).c_str());
        }
    }
}

// Chooses from the track store's list, without wrapping: next on the last track and previous on
// the first give false, and so does a current track that is not in the list.
bool playback_engine::default_source(playback_control::t_track_command cmd, const metadb_handle_ptr& current,
                                     metadb_handle_ptr& out) {
    auto& list = m_host.tracks().list();
    if (list.empty()) return false;
    // SIZE_MAX means not found. If the track is listed twice, the last place counts.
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
        // The tick count modulo the size stays within the list: 1003 with 10 tracks gives index 3.
        // The current track can come up again.
        out = list[(size_t)GetTickCount() % list.size()];
        return true;
    default:
        // The other commands take the current track again, or the first one if there is none in
        // the list.
        out = at == SIZE_MAX ? list.front() : list[at];
        return true;
    }
}

// True means the work was queued and the caller must return at once; false means it is on the main
// thread and goes on. The closures run later, so their callers capture copies.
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
        // Copied so that the track source below runs without the lock and may call the engine.
        current = m_track;
    }
    // A track_source that is set replaces the built-in choice entirely.
    bool found = track_source ? track_source(cmd, current, next) : default_source(cmd, current, next);
    // If nothing is found, the current playback goes on untouched.
    if (found && next.is_valid()) play(next, cmd, paused);
}

void playback_engine::play(const metadb_handle_ptr& track, playback_control::t_track_command cmd, bool paused) {
    if (!track.is_valid()) return;
    // The queued call gets its own reference, as the caller's handle may be gone by then.
    metadb_handle_ptr t = track;
    if (posted_to_main([this, t, cmd, paused] { play(t, cmd, paused); })) return;
    // Sent while the old track still plays, so the callbacks arrive as starting, stop, new track.
    dispatch(play_callback_static::flag_on_playback_starting, [&](play_callback_static& cb) { cb.on_playback_starting(cmd, paused); });
    bool was_playing;
    {
        std::lock_guard<std::recursive_mutex> l(m_lock);
        was_playing = m_playing;
        // Cleared before the stop callbacks, so that they see is_playing() as false.
        m_playing = false;
    }
    if (was_playing)
        dispatch(play_callback_static::flag_on_playback_stop,
                 [](play_callback_static& cb) { cb.on_playback_stop(playback_control::stop_reason_starting_another); });
    begin_track(track, paused);
}

void playback_engine::begin_track(const metadb_handle_ptr& track, bool paused) {
    // The old decoder is joined before the state changes, so it cannot be taken for the new
    // track's.
    end_decoding();
    {
        std::lock_guard<std::recursive_mutex> l(m_lock);
        m_track = track;
        m_playing = true;
        m_paused = paused;
        m_position_ms = 0;
        // Starting at 0 puts the first time callback at 1 second, not at 0.
        m_last_time_event = 0;
        m_length = track->get_length();
        m_has_dynamic = false;
        m_dynamic.reset();
    }
    metadb_handle_ptr t = track;
    dispatch(play_callback_static::flag_on_playback_new_track, [&](play_callback_static& cb) { cb.on_playback_new_track(t); });
    if (plays_through_input(track->get_path())) {
        // The new-track callbacks may have stopped playback or switched tracks, so the state is
        // read again and decoding starts only if this track is still current.
        bool still = false;
        {
            std::lock_guard<std::recursive_mutex> l(m_lock);
            still = m_playing && m_track == t;
        }
        if (still) start_decoding(t);
    }
}

void playback_engine::stop(playback_control::t_stop_reason reason) {
    if (posted_to_main([this, reason] { stop(reason); })) return;
    {
        std::lock_guard<std::recursive_mutex> l(m_lock);
        // Stopping twice sends a single stop callback.
        if (!m_playing) return;
        m_playing = false;
        m_paused = false;
        m_position_ms = 0;
        m_track.release();
        m_has_dynamic = false;
        m_dynamic.reset();
    }
    // Outside the lock, because it waits for the decoder thread.
    end_decoding();
    if (on_stopped) on_stopped();
    dispatch(play_callback_static::flag_on_playback_stop, [&](play_callback_static& cb) { cb.on_playback_stop(reason); });
}

void playback_engine::pause(bool state) {
    if (posted_to_main([this, state] { pause(state); })) return;
    {
        std::lock_guard<std::recursive_mutex> l(m_lock);
        // Callbacks go out only for a real change, and not at all when nothing plays.
        if (!m_playing || m_paused == state) return;
        m_paused = state;
    }
    dispatch(play_callback_static::flag_on_playback_pause, [&](play_callback_static& cb) { cb.on_playback_pause(state); });
}

// Clamps to the track: with a length of 200, -5 becomes 0 and 250 becomes 200. Infinite values and
// NaN are ignored. Only the clock moves; the decoder is not told.
void playback_engine::seek(double seconds) {
    if (posted_to_main([this, seconds] { seek(seconds); })) return;
    double to;
    {
        std::lock_guard<std::recursive_mutex> l(m_lock);
        if (!m_playing || !std::isfinite(seconds)) return;
        to = seconds < 0 ? 0 : seconds;
        // A length of 0 means unknown, so there is no upper limit then.
        if (m_length > 0 && to > m_length) to = m_length;
        m_position_ms = to * 1000.0;
        // After a seek to 30.4 the next time callback is for 31, whether the jump went forward or
        // back.
        m_last_time_event = std::floor(to);
    }
    dispatch(play_callback_static::flag_on_playback_seek, [&](play_callback_static& cb) { cb.on_playback_seek(to); });
    on_clock(0);  // a seek to the end finishes the track
}

// Splits at the first " - ": "A - B - C" gives the artist "A" and the title "B - C". Without a
// dash the whole text is the title.
void playback_engine::set_stream_title(const string8& text) {
    file_info info;
    {
        std::lock_guard<std::recursive_mutex> l(m_lock);
        // Starts from the current dynamic info, so its other fields survive a new title.
        if (m_has_dynamic) info = m_dynamic;
    }
    size_t dash = text.find(" - ");
    // Otherwise a title without an artist would keep the artist of the one before.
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
        // Info that arrives after the stop is dropped.
        if (!m_playing) return;
        m_dynamic = info;
        m_has_dynamic = true;
    }
    dispatch(play_callback_static::flag_on_playback_dynamic_info_track,
             [&](play_callback_static& cb) { cb.on_playback_dynamic_info_track(info); });
}

bool playback_engine::get_now_playing(metadb_handle_ptr& out) {
    std::lock_guard<std::recursive_mutex> l(m_lock);
    // Tests m_playing and not m_track, because play() leaves the old track set for a moment after
    // clearing the flag.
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

// Copies what it needs under the lock and formats after it, since the hook and the script may call
// back into the engine. With nothing playing, out is emptied and the result is false.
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
        // This reference keeps the track alive while format_track() works with the plain pointer.
        track = m_track;
        time = m_position_ms / 1000.0;
        has_dynamic = m_has_dynamic;
        if (has_dynamic) dynamic = m_dynamic;
    }
    return format_track(m_host, track.get_ptr(), has_dynamic ? &dynamic : nullptr, hook, out, script, filter, time);
}

// Moves the position and works out under the lock whether a time callback or the end of the track
// is due; acting on it follows after the lock.
void playback_engine::on_clock(double ms) {
    double time_event = -1;
    bool ended = false;
    {
        std::lock_guard<std::recursive_mutex> l(m_lock);
        if (!m_playing) return;
        // A paused track stands still, but the end test below still runs, so a seek to the end
        // finishes it.
        if (!m_paused) m_position_ms += ms;
        double position = m_position_ms / 1000.0;
        if (m_decode) {
            // A decoded track lasts as long as its data, whatever its stated length.
            double end = m_decode->micros / 1e6;
            // The end counts only once decoding is done, since the data may still grow. A track
            // stated as 200 seconds with 180 decoded ends at 180.
            if (m_decode->done && position >= end) m_position_ms = end * 1000.0, ended = true;
        } else if (m_length > 0 && position >= m_length) {
            m_position_ms = m_length * 1000.0;
            ended = true;
        }
        // One callback at most per call: a step from 1.0 to 4.0 seconds reports 4 and skips 2 and
        // 3.
        if (!ended && std::floor(position) > m_last_time_event) {
            m_last_time_event = std::floor(position);
            time_event = m_last_time_event;
        }
    }
    if (time_event >= 0)
        dispatch(play_callback_static::flag_on_playback_time, [&](play_callback_static& cb) { cb.on_playback_time(time_event); });
    // Not reached together with a time callback, as that is set only when the track has not ended.
    if (ended) finish_track();
}

void playback_engine::finish_track() {
    metadb_handle_ptr finished, next;
    {
        std::lock_guard<std::recursive_mutex> l(m_lock);
        if (!m_playing) return;
        finished = m_track;
    }
    // Asked without the lock. When it is not set, declines or gives no valid track, playback stops
    // with the end-of-file reason.
    if (next_at_end && next_at_end(finished, next) && next.is_valid()) {
        // Going on to the next track is a track change like any other: the old one stops first.
        {
            std::lock_guard<std::recursive_mutex> l(m_lock);
            // As in play(), the stop callbacks must see the engine as not playing.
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

// The service that components see. It keeps no state and hands each call to the engine, which does
// its own locking and thread switching.
class playback_service : public playback_control {
public:
    explicit playback_service(player_host& h) : m_host(h) {}
    bool get_now_playing(metadb_handle_ptr& out) override { return engine().get_now_playing(out); }
    bool is_playing() override { return engine().is_playing(); }
    bool is_paused() override { return engine().is_paused(); }
    double playback_get_position() override { return engine().position(); }
    double playback_get_length() override { return engine().length(); }
    void start(t_track_command cmd, bool paused) override { engine().start(cmd, paused); }
    // A stop through the service is reported to callbacks as the user's.
    void stop() override { engine().stop(stop_reason_user); }
    void pause(bool state) override { engine().pause(state); }
    void playback_seek(double seconds) override { engine().seek(seconds); }
    // The display level is accepted but has no effect on the text.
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
