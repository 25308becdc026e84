// The lastfm:// filesystem: it never yields a file; reading a station address opens that station.
#pragma once
#include "fb/services.h"

class filesystem_lastfm_radio : public filesystem {
public:
    bool is_our_path(const char* path) override;
    bool get_canonical_path(const char* path, string8& out) override;
    bool get_display_path(const char* path, string8& out) override { return get_canonical_path(path, out); }
    // Read mode schedules the station on the main thread; every mode then fails.
    void open(file_ptr& out, const char* path, t_open_mode mode, abort_callback& abort) override;
    // Station addresses are not things that exist, move or go away.
    void remove(const char* path, abort_callback& abort) override;
    void move(const char* from, const char* to, abort_callback& abort) override;
    void get_stats(const char* path, t_filestats& stats, bool& is_writeable, abort_callback& abort) override;
    void create_directory(const char* path, abort_callback& abort) override;
    void list_directory(const char*, directory_callback&, abort_callback&) override {}
    bool is_remote(const char*) override { return true; }
    bool supports_content_types() override { return true; }
    bool relative_path_create(const char*, const char*, string8&) override { return false; }
    bool relative_path_parse(const char*, const char*, string8&) override { return false; }
};

extern const char* const lastfm_radio_open_refusal;  // "C'est ne pas une hack."
