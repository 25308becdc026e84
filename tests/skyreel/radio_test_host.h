// The stand-in player running this test program as the radio component, and small helpers around it.
#pragma once
#include <gtest/gtest.h>
#include "host.h"
#include "test_paths.h"
#include <memory>

extern "C" foobar2000_client* foobar2000_get_interface(foobar2000_api* api, HINSTANCE module);

// A player with a profile below the scratch folder; fresh drops the profile's stored settings first.
// started: the start hooks run (they put back what the component changed in the player's settings).
inline std::unique_ptr<host::player_host> start_radio_host(const wchar_t* profile, bool fresh = true, bool started = true) {
    host::player_host::settings s;
    s.profile_dir = test_scratch_path(profile);
    auto h = std::make_unique<host::player_host>(s);
    if (fresh) DeleteFileW(h->config_file("skyreel.dll").c_str());
    h->add_component(&foobar2000_get_interface, GetModuleHandleW(nullptr), "skyreel.dll");
    if (started) h->start();
    return h;
}

// What the player's console and popups got since the last call.
class output_watch {
public:
    explicit output_watch(host::player_host& h) : m_host(h) { skip(); }
    void skip() {
        m_host.console_out().lines_since(m_console);
        m_host.popups().popups_since(m_popups);
    }
    std::vector<string8> console() { return m_host.console_out().lines_since(m_console); }
    std::vector<host::popup_record> popups() { return m_host.popups().popups_since(m_popups); }

private:
    host::player_host& m_host;
    size_t m_console = 0;
    size_t m_popups = 0;
};

// A reply held in memory.
class memory_file : public file {
public:
    memory_file(string8 data, const char* content_type) : m_data(std::move(data)), m_type(content_type ? content_type : "") {}
    size_t read(void* buffer, size_t n, abort_callback&) override {
        size_t k = std::min(n, m_data.size() - m_pos);
        memcpy(buffer, m_data.data() + m_pos, k);
        m_pos += k;
        return k;
    }
    void write(const void*, size_t, abort_callback&) override { throw exception_io_denied(); }
    uint64_t get_size(abort_callback&) override { return m_data.size(); }
    uint64_t get_position(abort_callback&) override { return m_pos; }
    void seek(uint64_t p, abort_callback&) override { m_pos = (size_t)std::min<uint64_t>(p, m_data.size()); }
    bool can_seek() override { return true; }
    bool get_content_type(string8& out) override {
        out = m_type;
        return !m_type.empty();
    }
    bool is_remote() override { return true; }
    t_filestats get_stats(abort_callback&) override {
        t_filestats s;
        s.m_size = m_data.size();
        return s;
    }
    void reopen(abort_callback&) override { m_pos = 0; }
    void resize(uint64_t, abort_callback&) override { throw exception_io_denied(); }

private:
    string8 m_data;
    string8 m_type;
    size_t m_pos = 0;
};

inline file_ptr memory_reply(const string8& data, const char* content_type = nullptr) {
    return fb_new<memory_file>(data, content_type);
}

