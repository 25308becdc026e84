// The player's decoder for MP3 streams (content type "audio/mpeg", or an http:// address ending ".mp3"):
// it plays no sound, it reads the bytes and turns them into chunks timed at the stream's nominal bit rate,
// and reports the stream's information once the first bytes have arrived.
#include "host_playback.h"
#include "host_script.h"
#include "fb/input.h"

namespace host {
namespace {

// Decoding here is byte counting: a successful read of up to kChunkBytes becomes one chunk whose
// duration follows from its size at kNominalKbps. stream_input decides which types and addresses
// it takes, then hands out a stream_decoder over the file. initialize must come before run, and
// run must have read something before get_dynamic_info gives the information, which it does once.
// No MP3 frame is parsed, so codec and bit rate are fixed values.
const uint32_t kNominalKbps = 128;
const size_t kChunkBytes = 4096;

bool is_mpeg_type(const char* type) {
    string8 t = type ? type : "";
    // Parameters after ';' do not count: "audio/mpeg; x=1" is cut to "audio/mpeg". Without a ';',
    // find gives npos and substr keeps the whole text. A null type has become empty and matches
    // nothing.
    t = t.substr(0, t.find(';'));
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return _stricmp(t.c_str(), "audio/mpeg") == 0 || _stricmp(t.c_str(), "audio/mp3") == 0;
}

class stream_decoder : public input_decoder {
public:
    stream_decoder(player_host& h, file_ptr f) : m_host(h), m_file(std::move(f)) {}
    uint32_t get_subsong_count() override { return 1; }
    uint32_t get_subsong(uint32_t) override { return 0; }
    void get_info(uint32_t, file_info& info, abort_callback&) override {
        info.info_set("codec", "MP3");
        info.info_set("bitrate", std::to_string(kNominalKbps).c_str());
    }
    t_filestats get_file_stats(abort_callback& abort) override { return m_file->get_stats(abort); }
    void initialize(uint32_t, unsigned, abort_callback&) override { m_started = true; }
    bool run(audio_chunk& chunk, abort_callback& abort) override {
        // initialize only sets this flag; get_info and get_file_stats work without it.
        if (!m_started) throw exception_io_data("The decoder was not initialised");
        uint8_t buf[kChunkBytes];
        size_t got = m_file->read(buf, sizeof(buf), abort);
        // A short read still makes a chunk; only zero bytes mean the end.
        if (got == 0) return false;
        chunk.source_bytes = got;
        // Bytes to bits, over bits per second: a full chunk lasts 4096 * 8 / 128000 = 0.256
        // seconds.
        chunk.duration = got * 8.0 / (kNominalKbps * 1000.0);
        m_total += got;
        return true;
    }
    void seek(double, abort_callback&) override { throw exception_io_object_not_seekable(); }
    bool can_seek() override { return false; }
    bool get_dynamic_info(file_info& out, double& delta) override {
        if (m_reported || m_total == 0) return false;
        m_reported = true;
        // No abort callback is passed in here, so the dummy member serves; get_info ignores it.
        get_info(0, out, m_never);
        delta = 0;
        return true;
    }
    bool get_dynamic_info_track(file_info&, double&) override { return false; }
    void on_idle(abort_callback&) override {}

private:
    player_host& m_host;
    file_ptr m_file;
    bool m_started = false;
    bool m_reported = false;
    uint64_t m_total = 0;
    abort_callback_dummy m_never;
};

class stream_input : public input_entry {
public:
    explicit stream_input(player_host& h) : m_host(h) {}
    bool is_our_content_type(const char* type) override { return is_mpeg_type(type); }
    bool is_our_path(const char* path, const char* ext) override {
        // The prefix "http" also admits "https". The extension is compared without its dot.
        return path && _strnicmp(path, "http", 4) == 0 && strstr(path, "://") && ext && _stricmp(ext, "mp3") == 0;
    }
    void open_for_decoding(input_decoder_ptr& out, const file_ptr& file, const char* path, abort_callback& abort) override {
        out = fb_new<stream_decoder>(m_host, opened(file, path, abort));
    }
    void open_for_info_read(input_info_reader_ptr& out, const file_ptr& file, const char* path, abort_callback& abort) override {
        // The decoder doubles as the information reader, which needs no initialize.
        out = fb_new<stream_decoder>(m_host, opened(file, path, abort));
    }
    void open_for_info_write(input_info_writer_ptr&, const file_ptr&, const char*, abort_callback&) override {
        throw exception_io_denied();  // a stream has no tags to write
    }
    unsigned get_flags() override { return 0; }

private:
    file_ptr opened(const file_ptr& file, const char* path, abort_callback& abort) {
        // A file the caller already opened is reused; the path is opened only when there is none.
        if (file.is_valid()) return file;
        file_ptr f;
        open_with_filesystems(m_host, path, filesystem::open_mode_read, f, abort);
        return f;
    }
    player_host& m_host;
};

host_service<stream_input> g_stream_input("MP3 stream decoder (no audio)");
class_name n1(input_entry::class_guid, "input_entry");

}  // namespace
}  // namespace host
