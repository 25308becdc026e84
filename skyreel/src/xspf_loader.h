// The station playlist reply (XSPF) turned into player entries and track records.
#pragma once
#include "fb/playlist.h"

extern const char* const lastfm_radio_content_type;  // "application/xspf+xml;version=last.fm"

// Largest playlist reply read; a longer one fails the request rather than fill memory.
constexpr size_t kMaxPlaylistReply = 4u << 20;

// A service reply as raw bytes, read in the small chunks the service sends; more than max_bytes throws
// exception_io_data with the message given.
string8 ReadServiceReply(const file_ptr& f, abort_callback& abort, size_t max_bytes, const char* too_large);

// The opened reply, answering the content type that makes the player pick our loader.
class file_lastfm_radio : public file {
public:
    explicit file_lastfm_radio(const file_ptr& inner) : m_inner(inner) {}
    size_t read(void* buffer, size_t n, abort_callback& abort) override { return m_inner->read(buffer, n, abort); }
    void write(const void* buffer, size_t n, abort_callback& abort) override { m_inner->write(buffer, n, abort); }
    uint64_t get_size(abort_callback& abort) override { return m_inner->get_size(abort); }
    uint64_t get_position(abort_callback& abort) override { return m_inner->get_position(abort); }
    void seek(uint64_t position, abort_callback& abort) override { m_inner->seek(position, abort); }
    bool can_seek() override { return m_inner->can_seek(); }
    bool get_content_type(string8& out) override {
        out = lastfm_radio_content_type;
        return true;
    }
    bool is_remote() override { return m_inner->is_remote(); }
    t_filestats get_stats(abort_callback& abort) override { return m_inner->get_stats(abort); }
    void reopen(abort_callback& abort) override { m_inner->reopen(abort); }
    void resize(uint64_t size, abort_callback& abort) override { m_inner->resize(size, abort); }

private:
    file_ptr m_inner;
};

// Collects the handles of one station request.
class lastfm_radio_playlist_loader_callback : public playlist_loader_callback {
public:
    explicit lastfm_radio_playlist_loader_callback(metadb_handle_list& out) : m_out(out) {}
    void on_progress(const char*) override {}
    void on_entry(const metadb_handle_ptr& track, t_entry_type, const t_filestats&, bool) override { m_out.push_back(track); }
    bool want_info(const metadb_handle_ptr&, t_entry_type, const t_filestats&, bool) override { return false; }
    void on_entry_info(const metadb_handle_ptr& track, t_entry_type, const t_filestats&, const file_info&, bool) override {
        m_out.push_back(track);
    }
    void handle_create(metadb_handle_ptr& out, const char* path, uint32_t subsong) override;
    bool is_path_wanted(const char*, t_entry_type) override { return true; }
    bool want_browse_info(const metadb_handle_ptr&, t_entry_type, uint64_t) override { return false; }
    void on_browse_info(const metadb_handle_ptr& track, const file_info&, uint64_t) override { m_out.push_back(track); }

private:
    metadb_handle_list& m_out;
};

class playlist_loader_lastfm_radio : public playlist_loader {
public:
    void open(const char* path, const file_ptr& file, playlist_loader_callback& callback, abort_callback& abort) override;
    void write(const char*, const file_ptr&, const metadb_handle_list&, abort_callback&) override {}
    const char* get_extension() override { return ""; }
    bool can_write() override { return false; }
    bool is_our_content_type(const char* content_type) override;
    bool is_associatable() override { return false; }
};

// Reads the reply, reports each track with an "http://" location to the callback as an entry and records
// it in the track store. Reading failures (an abort too) go to the caller; malformed XML yields nothing.
void ReadXspfPlaylist(const char* path, const file_ptr& file, playlist_loader_callback& callback, abort_callback& abort);
