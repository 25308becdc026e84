// The player's playlist loading (a loader chosen by the file's content type, else by the path's
// extension) and its information hints for tracks that no file describes.
#include "host.h"
#include "host_playback.h"
#include "host_tracks.h"
#include "fb/metadb_io.h"
#include "fb/input.h"
#include "fb/playlist.h"

namespace host {
namespace {

// Picks a loader for a playlist file and hands it the already opened file. The content type
// decides first, the extension is the fallback, and within either test the first matching loader
// wins.
class playlist_loading_service : public playlist_loading {
public:
    explicit playlist_loading_service(player_host& h) : m_host(h) {}

    void load_playlist(const file_ptr& hint, const char* path, playlist_loader_callback& callback, abort_callback& abort) override {
        file_ptr f = hint;
        // A file passed in by the caller is used as it is; the path is opened only when there is
        // none.
        if (!f) open_with_filesystems(m_host, path, filesystem::open_mode_read, f, abort);
        auto loaders = m_host.all_services<playlist_loader>();
        service_ptr_t<playlist_loader> chosen;
        string8 type;
        if (f->get_content_type(type)) {
            for (auto& l : loaders)
                if (l->is_our_content_type(type.c_str())) {
                    chosen = l;
                    break;
                }
        }
        string8 ext = input_extension_of(path);
        // Reached without a choice when the file has no content type or no loader claims it. Case
        // is ignored, so ".M3U" finds a loader for "m3u".
        if (!chosen && !ext.empty()) {
            for (auto& l : loaders)
                if (_stricmp(l->get_extension(), ext.c_str()) == 0) {
                    chosen = l;
                    break;
                }
        }
        if (!chosen) throw exception_io_data("Unsupported playlist format");
        chosen->open(path, f, callback, abort);
    }

private:
    player_host& m_host;
};

// Gathers hints under a lock and passes them to the track store in on_done. Hints still waiting
// when the list is destroyed are lost.
class hint_list : public metadb_hint_list {
public:
    explicit hint_list(player_host& h) : m_host(h) {}
    void add_hint(const metadb_handle_ptr& track, const file_info& info, const t_filestats&, bool) override {
        if (!track) return;
        std::lock_guard<std::mutex> l(m_lock);
        m_hints.emplace_back(track, info);
    }
    void on_done() override {
        std::vector<std::pair<metadb_handle_ptr, file_info>> hints;
        {
            // Swapping under the lock empties the list, so a second on_done does not deliver the
            // same hints again. The store is then called with the lock released, so add_hint is
            // not blocked meanwhile.
            std::lock_guard<std::mutex> l(m_lock);
            hints.swap(m_hints);
        }
        for (auto& [track, info] : hints) m_host.tracks().set_info_hint(track, info);
    }

private:
    player_host& m_host;
    std::mutex m_lock;
    std::vector<std::pair<metadb_handle_ptr, file_info>> m_hints;
};

class metadb_io_service : public metadb_io_v2 {
public:
    explicit metadb_io_service(player_host& h) : m_host(h) {}
    service_ptr_t<metadb_hint_list> create_hint_list() override { return fb_new<hint_list>(m_host); }

    void update_info_async(const std::vector<metadb_handle_ptr>& tracks, service_ptr_t<file_info_filter> filter, HWND,
                           unsigned, service_ptr_t<completion_notify> notify) override {
        // There are no error dialogs here: failures always go to the console.
        m_host.main_queue().post([this, tracks, filter, notify] {
            bool ok = true;
            for (const metadb_handle_ptr& track : tracks) {
                // Without a filter all tracks are skipped, and completion still reports success.
                if (!track || !filter) continue;
                // The try block sits inside the loop, so one failing track does not stop the rest.
                try {
                    file_info info;
                    track->get_info(info);
                    // Tags are written only if the filter returns true.
                    if (filter->apply_filter(track, track->get_filestats(), info)) m_host.tracks().write_tags(track, info);
                } catch (const std::exception& e) {
                    ok = false;
                    m_host.console_out().print_line((string8("Tag update failed: ") + track->get_path() + ": " + e.what()).c_str());
                }
            }
            // One status covers the batch: if one of three tracks fails, the result is
            // status_failed although the other two may have been written.
            if (notify) notify->on_completion(ok ? completion_notify::status_ok : completion_notify::status_failed);
        });
    }

private:
    player_host& m_host;
};

host_service<playlist_loading_service> g_playlist_loading("playlist loading");
host_service<metadb_io_service> g_metadb_io("track information hints");

}  // namespace
}  // namespace host
