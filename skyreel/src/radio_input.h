// The input that plays radio entries: it claims SKYREEL:// locations known in the track store, opens the
// stream they came from and lets the player's own input for that stream decode it, adding our fields.
#pragma once
#include "fb/input.h"

// "http" + the location from its first "://" through the end of the last ".mp3" after it. Without a
// ".mp3", the rest of the location with the component's own trailing "LASTFM" dropped.
string8 StreamAddressFromLocation(const string8& location);

// Consecutive failed opens; the tenth stops playback. Reset by every successful open and at start-up.
constexpr uint32_t kStopAfterFailures = 10;
void ResetOpenFailureCount();
uint32_t OpenFailureCount();

class lastfm_radio_input_impl : public input_decoder {
public:
    enum reason { reason_read = 0, reason_decode = 1 };
    void OpenTrack(const file_ptr& file, const char* location, reason why, abort_callback& abort);
    bool failed() const { return m_failed; }

    uint32_t get_subsong_count() override;
    uint32_t get_subsong(uint32_t index) override;
    void get_info(uint32_t subsong, file_info& info, abort_callback& abort) override;
    t_filestats get_file_stats(abort_callback& abort) override;
    void initialize(uint32_t subsong, unsigned flags, abort_callback& abort) override;
    bool run(audio_chunk& chunk, abort_callback& abort) override;
    void seek(double seconds, abort_callback& abort) override;
    bool can_seek() override { return false; }
    bool get_dynamic_info(file_info& out, double& delta) override;
    bool get_dynamic_info_track(file_info& out, double& delta) override;
    void on_idle(abort_callback& abort) override;

private:
    void add_our_fields(file_info& info) const;

    input_decoder_ptr m_decoder;
    input_info_reader_ptr m_reader;
    string8 m_stream_address;
    bool m_record_found = false;
    string8 m_creator, m_album, m_title, m_trackauth, m_track_id, m_album_id, m_artist_id, m_comment, m_image;
    double m_length = 0;
    bool m_failed = false;
};

class input_lastfm_radio : public input_entry {
public:
    bool is_our_content_type(const char*) override { return false; }
    bool is_our_path(const char* path, const char* extension) override;
    void open_for_decoding(input_decoder_ptr& out, const file_ptr& file, const char* path, abort_callback& abort) override;
    void open_for_info_read(input_info_reader_ptr& out, const file_ptr& file, const char* path, abort_callback& abort) override;
    // A stream cannot take tags: refused at once, without opening it and without counting as a failure.
    void open_for_info_write(input_info_writer_ptr& out, const file_ptr& file, const char* path, abort_callback& abort) override;
    unsigned get_flags() override { return 0; }
};
