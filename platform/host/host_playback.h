// Playback in the stand-in player: no audio, a position driven by the host's clock, and the play-callback
// events the components listen to, delivered on the main thread to those whose flags ask for them.
#pragma once
#include "host.h"
#include <thread>

namespace host {

// Opens a location through the first filesystem that claims it; throws exception_io_not_found when none.
void open_with_filesystems(player_host& h, const char* path, filesystem::t_open_mode mode, file_ptr& out, abort_callback& abort);
// Whether a location plays through an input (streams and component locations) rather than on the clock
// alone (local tracks described by their sidecars).
bool plays_through_input(const char* location);

struct decode_session;

class playback_engine {
public:
    explicit playback_engine(player_host& h) : m_host(h) {}
    ~playback_engine();

    // Plays this track: on_playback_starting(cmd, paused), then (when another was playing)
    // on_playback_stop(starting_another), then on_playback_new_track.
    void play(const metadb_handle_ptr& track, playback_control::t_track_command cmd = playback_control::track_command_play,
              bool paused = false);
    // Picks the track through the track source (default: the host's track list).
    void start(playback_control::t_track_command cmd, bool paused);
    void stop(playback_control::t_stop_reason reason = playback_control::stop_reason_user);
    void pause(bool state);
    void seek(double seconds);
    // A stream's title changed: "Artist - Title" sets both, other text sets the title. The playing
    // track's listeners get on_playback_dynamic_info_track; formatting of the playing track shows it.
    void set_stream_title(const string8& text);
    void set_dynamic_track_info(const file_info& info);

    bool get_now_playing(metadb_handle_ptr& out);
    bool is_playing();
    bool is_paused();
    double position();
    double length();
    bool format_title(titleformat_hook* hook, string8& out, const titleformat_object_ptr& script,
                      titleformat_text_filter* filter);

    // The clock moved by ms: the position follows while playing; the end of the track stops playback.
    void on_clock(double ms);

    // Chooses the track for start(cmd) given the current one; empty function = the host's track list.
    // A playlist manager sets it. Return false when there is nothing to play.
    std::function<bool(playback_control::t_track_command cmd, const metadb_handle_ptr& current, metadb_handle_ptr& out)>
        track_source;
    // At the end of a track: the next one to play, reported as stop(starting_another) then new track (empty
    // function or false: playback stops with stop(eof)).
    std::function<bool(const metadb_handle_ptr& finished, metadb_handle_ptr& next)> next_at_end;

    // Called after playback stopped (main thread).
    std::function<void()> on_stopped;
    // The host's track list as a track source.
    bool track_list_source(playback_control::t_track_command cmd, const metadb_handle_ptr& current, metadb_handle_ptr& out) {
        return default_source(cmd, current, out);
    }
    // What the playing track's decoder produced so far (0 for tracks that play on the clock alone).
    uint64_t decoded_bytes();
    double decoded_seconds();
    // Ends the current decoder, waiting for its thread (also at quit).
    void end_decoding();

    // Calls fn for every play_callback_static whose flags include flag (main thread; errors to console).
    void dispatch(unsigned flag, const std::function<void(play_callback_static&)>& fn);

private:
    bool posted_to_main(std::function<void()> f);  // true when called off the main thread: f runs there later
    bool default_source(playback_control::t_track_command cmd, const metadb_handle_ptr& current, metadb_handle_ptr& out);
    void begin_track(const metadb_handle_ptr& track, bool paused);
    void start_decoding(const metadb_handle_ptr& track);
    void on_decoder_done(uint64_t serial);
    void finish_track();  // the end of the playing track: the next one, or stop(eof)

    player_host& m_host;
    std::recursive_mutex m_lock;
    metadb_handle_ptr m_track;
    bool m_playing = false;
    bool m_paused = false;
    double m_position_ms = 0;  // in ms, so that the clock's whole-ms steps add up exactly
    double m_length = 0;
    bool m_has_dynamic = false;
    file_info m_dynamic;
    double m_last_time_event = 0;
    std::shared_ptr<decode_session> m_decode;
    uint64_t m_decode_serial = 0;
};

}  // namespace host
