// The radio track input.
#include "radio_input.h"
#include "registration.h"
#include "track_info.h"

namespace {
// Consecutive failed opens, from the player's threads.
std::atomic<uint32_t> open_failure_count{0};

// Stops playback on the main thread, after too many streams in a row failed to open.
class lastfm_radio_stop_main_thread_callback : public main_thread_callback {
public:
    void callback_run() override { standard_api_create_t<playback_control>()->stop(); }
};
}  // namespace

string8 StreamAddressFromLocation(const string8& location) {
    size_t start = location.find("://");
    if (start == string8::npos) return location;
    string8 rest = location.substr(start);
    size_t mp3 = rest.rfind(".mp3");
    if (mp3 != string8::npos) return "http" + rest.substr(0, mp3 + 4);
    // The loader appended the suffix; the service's own address never had it.
    size_t n = strlen(kTrackLocationSuffix);
    if (rest.size() >= n && rest.compare(rest.size() - n, n, kTrackLocationSuffix) == 0) rest.resize(rest.size() - n);
    return "http" + rest;
}

void lastfm_radio_input_impl::OpenTrack(const file_ptr& offered, const char* location, reason why, abort_callback& abort) {
    m_failed = false;
    m_stream_address = StreamAddressFromLocation(location);
    if (auto rec = FindTrackInfo(location)) {
        m_record_found = true;
        m_creator = rec->get_creator();
        m_album = rec->get_album();
        m_title = rec->get_title();
        m_trackauth = rec->get_trackauth();
        m_track_id = rec->get_track_id();
        m_album_id = rec->get_album_id();
        m_artist_id = rec->get_artist_id();
        m_comment = rec->get_comment();
        m_image = rec->get_image();
        m_length = rec->get_duration();
    }
    try {
        file_ptr f = offered;
        if (f.is_valid()) f->reopen(abort);
        else filesystem::g_open_read(f, m_stream_address.c_str(), abort);
        if (why == reason_decode) input_entry::g_open_for_decoding(m_decoder, f, m_stream_address.c_str(), abort);
        input_entry::g_open_for_info_read(m_reader, f, m_stream_address.c_str(), abort);
        open_failure_count = 0;
    } catch (const exception_aborted&) {
        throw;  // the player gave up on this open itself: not a failing stream
    } catch (const std::exception& e) {
        m_failed = true;
        m_decoder.release();
        m_reader.release();
        console::print(string8("Skyreel Radio: Problem opening track \"") + location + "\" : " + e.what());
        if (++open_failure_count >= kStopAfterFailures) {
            try {
                standard_api_create_t<main_thread_callback_manager>()->add_callback(fb_new<lastfm_radio_stop_main_thread_callback>());
            } catch (const std::exception&) {
            }
        }
    }
}

uint32_t lastfm_radio_input_impl::get_subsong_count() { return m_failed ? 0 : m_reader->get_subsong_count(); }
uint32_t lastfm_radio_input_impl::get_subsong(uint32_t i) { return m_failed ? 0 : m_reader->get_subsong(i); }

void lastfm_radio_input_impl::get_info(uint32_t subsong, file_info& info, abort_callback& abort) {
    if (!m_failed) m_reader->get_info(subsong, info, abort);
    add_our_fields(info);
}

void lastfm_radio_input_impl::add_our_fields(file_info& info) const {
    if (!m_record_found) return;
    const std::pair<const char*, const string8*> meta[] = {{"artist", &m_creator}, {"album", &m_album}, {"title", &m_title}, {"comment", &m_comment}};
    // Runs after the reader has filled in its info, so a non-empty value from the record replaces
    // the stream's own, while an empty one leaves it standing.
    for (auto& [name, value] : meta)
        if (!value->empty()) info.meta_set(name, value->c_str());
    const std::pair<const char*, const string8*> tech[] = {{"lastfm:trackauth", &m_trackauth}, {"lastfm:trackId", &m_track_id},
                                                           {"lastfm:albumId", &m_album_id}, {"lastfm:artistId", &m_artist_id},
                                                           {"lastfm:imageURL", &m_image}};
    for (auto& [name, value] : tech)
        if (!value->empty()) info.info_set(name, value->c_str());
    info.set_length(m_length);
}

t_filestats lastfm_radio_input_impl::get_file_stats(abort_callback& abort) {
    if (!m_failed) return m_reader->get_file_stats(abort);
    t_filestats s;
    s.m_size = filesize_invalid;
    s.m_timestamp = 0;
    return s;
}

// Like the playback methods below, this does nothing when the track failed or was opened for info
// only, as there is no decoder then.
void lastfm_radio_input_impl::initialize(uint32_t subsong, unsigned flags, abort_callback& abort) {
    if (!m_failed && m_decoder) m_decoder->initialize(subsong, flags, abort);
}
bool lastfm_radio_input_impl::run(audio_chunk& chunk, abort_callback& abort) {
    // False means end of track to the player, so a failed track ends at once instead of raising an
    // error.
    return !m_failed && m_decoder && m_decoder->run(chunk, abort);
}
void lastfm_radio_input_impl::seek(double seconds, abort_callback& abort) {
    if (!m_failed && m_decoder) m_decoder->seek(seconds, abort);
}
bool lastfm_radio_input_impl::get_dynamic_info(file_info& out, double& delta) {
    return !m_failed && m_decoder && m_decoder->get_dynamic_info(out, delta);
}
bool lastfm_radio_input_impl::get_dynamic_info_track(file_info& out, double& delta) {
    return !m_failed && m_decoder && m_decoder->get_dynamic_info_track(out, delta);
}
void lastfm_radio_input_impl::on_idle(abort_callback& abort) {
    if (!m_failed && m_decoder) m_decoder->on_idle(abort);
}

// ---------------------------------------------------------------------------------------------------------

bool input_lastfm_radio::is_our_path(const char* path, const char*) { return IsKnownTrackLocation(path); }

void ResetOpenFailureCount() { open_failure_count = 0; }
uint32_t OpenFailureCount() { return open_failure_count; }

void input_lastfm_radio::open_for_decoding(input_decoder_ptr& out, const file_ptr& file, const char* path, abort_callback& abort) {
    auto impl = fb_new<lastfm_radio_input_impl>();
    impl->OpenTrack(file, path, lastfm_radio_input_impl::reason_decode, abort);
    out = impl;
}

void input_lastfm_radio::open_for_info_read(input_info_reader_ptr& out, const file_ptr& file, const char* path, abort_callback& abort) {
    auto impl = fb_new<lastfm_radio_input_impl>();
    impl->OpenTrack(file, path, lastfm_radio_input_impl::reason_read, abort);
    out = impl;
}

void input_lastfm_radio::open_for_info_write(input_info_writer_ptr&, const file_ptr&, const char*, abort_callback&) {
    throw exception_io_denied_readonly();
}

namespace {
SKYREEL_SERVICE(reg_input) service_factory_t<input_lastfm_radio> g_input_factory;
}
