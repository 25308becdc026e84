// The lastfm:// filesystem.
#include "lastfm_filesystem.h"
#include "registration.h"
#include "station_playlist.h"
#include "station_refill.h"

const char* const lastfm_radio_open_refusal = "C'est ne pas une hack.";

namespace {
const char kScheme[] = "lastfm://";

// Carries a station address from the thread that called open to the main thread, where the station
// is opened. It holds its own copy of the path, because it runs after open has already thrown and
// the caller's pointer may be gone.
class lastfm_radio_populate_main_thread_callback : public main_thread_callback {
public:
    explicit lastfm_radio_populate_main_thread_callback(string8 path) : m_path(std::move(path)) {}
    void callback_run() override {
        ForgetPlaybackStop();  // the listener asks for this station to play, whatever stopped before
        EnsureStationCallback();
        OpenStation(m_path, no_playlist, false, true, false, true, 0, m_path);
    }

private:
    string8 m_path;
};

SKYREEL_SERVICE(reg_filesystem) service_factory_single_t<filesystem_lastfm_radio> g_filesystem_factory;
}  // namespace

bool filesystem_lastfm_radio::is_our_path(const char* path) { return path && strncmp(path, kScheme, sizeof(kScheme) - 1) == 0; }

bool filesystem_lastfm_radio::get_canonical_path(const char* path, string8& out) {
    if (!is_our_path(path)) return false;
    out = path;
    return true;
}

void filesystem_lastfm_radio::open(file_ptr&, const char* path, t_open_mode mode, abort_callback&) {
    // Only reading asks for a station; an attempt to write must not start one.
    if (mode == open_mode_read)
        standard_api_create_t<main_thread_callback_manager>()->add_callback(fb_new<lastfm_radio_populate_main_thread_callback>(path));
    // Reached in read mode too: the caller never gets a file, and the station opens later through
    // the queued callback.
    throw std::runtime_error(lastfm_radio_open_refusal);
}

void filesystem_lastfm_radio::remove(const char*, abort_callback&) { throw exception_io_not_found(); }
void filesystem_lastfm_radio::move(const char*, const char*, abort_callback&) { throw exception_io_not_found(); }
void filesystem_lastfm_radio::get_stats(const char*, t_filestats&, bool&, abort_callback&) { throw exception_io_not_found(); }
void filesystem_lastfm_radio::create_directory(const char*, abort_callback&) {
    throw exception_io("Station addresses hold no folders");
}
