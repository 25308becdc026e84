// Playlist loading: the loaders components provide, the callback a loader reports entries to, the
// player's loading that picks a loader for a file, and the playlist manager's operations on tracks.
#pragma once
#include "services.h"

// Receives what a playlist loader finds.
class playlist_loader_callback {
public:
    enum t_entry_type {
        entry_user_requested = 0,
        entry_directory_enumerated = 1,
        entry_from_container = 2,  // enumerated from a playlist or another container
    };
    virtual void on_progress(const char* path) = 0;
    virtual void on_entry(const metadb_handle_ptr& track, t_entry_type type, const t_filestats& stats, bool fresh) = 0;
    virtual bool want_info(const metadb_handle_ptr& track, t_entry_type type, const t_filestats& stats, bool fresh) = 0;
    virtual void on_entry_info(const metadb_handle_ptr& track, t_entry_type type, const t_filestats& stats,
                               const file_info& info, bool fresh) = 0;
    virtual void handle_create(metadb_handle_ptr& out, const char* path, uint32_t subsong) = 0;
    virtual bool is_path_wanted(const char* path, t_entry_type type) = 0;
    virtual bool want_browse_info(const metadb_handle_ptr& track, t_entry_type type, uint64_t timestamp) = 0;
    virtual void on_browse_info(const metadb_handle_ptr& track, const file_info& info, uint64_t timestamp) = 0;

protected:
    ~playlist_loader_callback() {}
};

// A playlist format. The player picks the loader whose content type matches the file's, else the one
// whose extension matches the path's.
class playlist_loader : public service_base {
    FB_DECLARE_SERVICE(playlist_loader, service_base, {0x2c4a0f4e, 0x8b1d, 0x4f3a, {0x9d, 0x52, 0x6e, 0x1b, 0x7a, 0xc3, 0x04, 0x58}})
public:
    // file may be empty: the loader then opens path itself.
    virtual void open(const char* path, const file_ptr& file, playlist_loader_callback& callback, abort_callback& abort) = 0;
    virtual void write(const char* path, const file_ptr& file, const metadb_handle_list& tracks, abort_callback& abort) = 0;
    virtual const char* get_extension() = 0;  // without the dot; "" for none
    virtual bool can_write() = 0;
    virtual bool is_our_content_type(const char* content_type) = 0;
    virtual bool is_associatable() = 0;

    // Loads path through the player's choice of loader; file (may be empty) is the already opened file.
    // Throws exception_io_data when no loader takes it, and whatever the loader throws.
    static void g_load_playlist_filehint(const file_ptr& file, const char* path, playlist_loader_callback& callback,
                                         abort_callback& abort);
};

// The player's side of playlist loading.
class playlist_loading : public service_base {
    FB_DECLARE_SERVICE(playlist_loading, service_base, {0x7e31d6a2, 0x54c8, 0x4b07, {0xa1, 0x9f, 0x3d, 0x80, 0x2e, 0x6b, 0xf1, 0x94}})
public:
    virtual void load_playlist(const file_ptr& file, const char* path, playlist_loader_callback& callback,
                               abort_callback& abort) = 0;
};

inline void playlist_loader::g_load_playlist_filehint(const file_ptr& file, const char* path, playlist_loader_callback& callback,
                                                      abort_callback& abort) {
    standard_api_create_t<playlist_loading>()->load_playlist(file, path, callback, abort);
}

// The player's playlists (main thread).
class playlist_manager : public service_base {
    FB_DECLARE_SERVICE(playlist_manager, service_base, {0x5d8f0b3c, 0x2a6e, 0x4c91, {0xb4, 0x07, 0x9e, 0x3f, 0x61, 0xd2, 0x8a, 0x45}})
public:
    // Removes every entry of these tracks from every playlist.
    virtual void remove_items_from_all_playlists(const metadb_handle_list& tracks) = 0;
};
