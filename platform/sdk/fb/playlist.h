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

// A guard a component installs on one playlist: the player asks it before each change that its filter
// mask names, and refuses the change when it answers false.
class playlist_lock : public service_base {
    FB_DECLARE_SERVICE(playlist_lock, service_base, {0x1b7c2e45, 0x9d3a, 0x4f60, {0x8c, 0x12, 0x5a, 0xe7, 0x30, 0x4b, 0x96, 0xd1}})
public:
    enum {
        filter_add = 1 << 0,
        filter_remove = 1 << 1,
        filter_reorder = 1 << 2,
        filter_replace = 1 << 3,
        filter_rename = 1 << 4,
        filter_remove_playlist = 1 << 5,
        filter_default_action = 1 << 6,
    };
    virtual bool query_items_add(size_t start, const metadb_handle_list& items) = 0;
    virtual bool query_items_reorder(const std::vector<size_t>& order) = 0;
    virtual bool query_items_remove(const std::vector<bool>& mask) = 0;
    virtual bool query_item_replace(size_t index, const metadb_handle_ptr& old_item, const metadb_handle_ptr& new_item) = 0;
    virtual bool query_playlist_rename(const char* new_name) = 0;
    virtual bool query_playlist_remove() = 0;
    // true: the lock handled the action and the player does nothing more
    virtual bool execute_default_action(size_t item) = 0;
    virtual void on_playlist_index_change(size_t new_index) = 0;
    virtual void on_playlist_remove() = 0;
    virtual void get_lock_name(string8& out) = 0;
    virtual void show_ui() = 0;
    virtual unsigned get_filter_mask() = 0;
};
typedef service_ptr_t<playlist_lock> playlist_lock_ptr;

// Told of playlist changes on the main thread, after each change is complete; only the events named in
// the flags it was registered with.
class playlist_callback {
public:
    enum {
        flag_on_items_added = 1 << 0,
        flag_on_items_reordered = 1 << 1,
        flag_on_items_removing = 1 << 2,
        flag_on_items_removed = 1 << 3,
        flag_on_playlist_activate = 1 << 10,
        flag_on_playlist_created = 1 << 11,
        flag_on_playlists_removed = 1 << 14,
        flag_on_playlist_renamed = 1 << 15,
        flag_on_playback_order_changed = 1 << 17,
        flag_on_playlist_locked = 1 << 18,
    };
    virtual void on_items_added(size_t playlist, size_t start, const metadb_handle_list& items) {}
    virtual void on_items_reordered(size_t playlist) {}
    virtual void on_items_removing(size_t playlist, const std::vector<bool>& mask, size_t old_count, size_t new_count) {}
    virtual void on_items_removed(size_t playlist, const std::vector<bool>& mask, size_t old_count, size_t new_count) {}
    // SIZE_MAX for none
    virtual void on_playlist_activate(size_t old_index, size_t new_index) {}
    virtual void on_playlist_created(size_t playlist, const char* name) {}
    virtual void on_playlists_removed(size_t old_count, size_t new_count) {}
    virtual void on_playlist_renamed(size_t playlist, const char* name) {}
    virtual void on_playback_order_changed(size_t new_index) {}
    virtual void on_playlist_locked(size_t playlist, bool locked) {}

protected:
    ~playlist_callback() {}
};

// The player's playlists (main thread only). Indexes are positions in the playlist list; SIZE_MAX means
// none. Operations on an index out of range do nothing and answer false (or SIZE_MAX). Changes that a
// playlist's lock filters are asked of the lock first.
class playlist_manager : public service_base {
    FB_DECLARE_SERVICE(playlist_manager, service_base, {0x5d8f0b3c, 0x2a6e, 0x4c91, {0xb4, 0x07, 0x9e, 0x3f, 0x61, 0xd2, 0x8a, 0x45}})
public:
    virtual size_t get_playlist_count() = 0;
    virtual size_t get_active_playlist() = 0;
    virtual void set_active_playlist(size_t playlist) = 0;
    // The playlist whose entry plays (SIZE_MAX when stopped or playing something else).
    virtual size_t get_playing_playlist() = 0;
    virtual bool get_playing_item_location(size_t& playlist, size_t& item) = 0;

    virtual bool playlist_get_name(size_t playlist, string8& out) = 0;
    // UTF-8 name compared without letter case; SIZE_MAX when none.
    virtual size_t find_playlist(const char* name) = 0;
    // At `index` (SIZE_MAX: at the end); returns its index.
    virtual size_t create_playlist(const char* name, size_t index) = 0;
    virtual bool playlist_rename(size_t playlist, const char* name) = 0;
    virtual bool remove_playlist(size_t playlist) = 0;
    virtual bool move_playlist(size_t from, size_t to) = 0;

    virtual size_t playlist_get_item_count(size_t playlist) = 0;
    virtual bool playlist_get_item_handle(metadb_handle_ptr& out, size_t playlist, size_t item) = 0;
    virtual void playlist_get_all_items(size_t playlist, metadb_handle_list& out) = 0;
    virtual bool playlist_is_item_selected(size_t playlist, size_t item) = 0;
    // Returns the index of the first added entry, SIZE_MAX when refused.
    virtual size_t playlist_insert_items(size_t playlist, size_t base, const metadb_handle_list& items, bool select) = 0;
    size_t playlist_add_items(size_t playlist, const metadb_handle_list& items, bool select) {
        return playlist_insert_items(playlist, SIZE_MAX, items, select);
    }
    // mask: true for the entries to remove.
    virtual bool playlist_remove_items(size_t playlist, const std::vector<bool>& mask) = 0;
    virtual bool playlist_clear(size_t playlist) = 0;
    // order[i]: the old index of the entry that goes to position i.
    virtual bool playlist_reorder_items(size_t playlist, const std::vector<size_t>& order) = 0;
    virtual bool playlist_find_item(size_t playlist, const metadb_handle_ptr& item, size_t& out) = 0;
    virtual void playlist_ensure_visible(size_t playlist, size_t item) = 0;
    // Plays the entry (a lock filtering the default action may take it over instead).
    virtual bool playlist_execute_default_action(size_t playlist, size_t item) = 0;
    // Removes every entry of these tracks from every playlist.
    virtual void remove_items_from_all_playlists(const metadb_handle_list& tracks) = 0;

    virtual void playlist_undo_backup(size_t playlist) = 0;
    virtual bool playlist_undo_restore(size_t playlist) = 0;

    // Persistent properties are saved with the playlist; run-time ones live until the player quits.
    virtual bool playlist_set_property(size_t playlist, const GUID& property, const void* data, size_t size) = 0;
    virtual bool playlist_get_property(size_t playlist, const GUID& property, std::vector<uint8_t>& out) = 0;
    virtual bool playlist_have_property(size_t playlist, const GUID& property) = 0;
    virtual bool playlist_remove_property(size_t playlist, const GUID& property) = 0;
    virtual bool playlist_set_runtime_property(size_t playlist, const GUID& property, const void* data, size_t size) = 0;
    virtual bool playlist_get_runtime_property(size_t playlist, const GUID& property, std::vector<uint8_t>& out) = 0;
    virtual bool playlist_have_runtime_property(size_t playlist, const GUID& property) = 0;
    virtual bool playlist_remove_runtime_property(size_t playlist, const GUID& property) = 0;
    bool playlist_get_property_string(size_t playlist, const GUID& property, string8& out) {
        std::vector<uint8_t> bytes;
        if (!playlist_get_property(playlist, property, bytes)) return false;
        out.assign(bytes.begin(), bytes.end());
        return true;
    }

    // One lock per playlist: false when the playlist has one already.
    virtual bool playlist_lock_install(size_t playlist, const playlist_lock_ptr& lock) = 0;
    virtual bool playlist_lock_uninstall(size_t playlist, const playlist_lock_ptr& lock) = 0;
    virtual bool playlist_lock_is_present(size_t playlist) = 0;
    virtual bool playlist_lock_query_name(size_t playlist, string8& out) = 0;
    virtual unsigned playlist_lock_get_filter_mask(size_t playlist) = 0;

    // The callback stays registered until unregistered or the player quits.
    virtual void register_callback(playlist_callback* callback, unsigned flags) = 0;
    virtual void unregister_callback(playlist_callback* callback) = 0;

    // Playback orders: index 0 is the default order.
    virtual size_t playback_order_get_count() = 0;
    virtual string8 playback_order_get_name(size_t index) = 0;
    virtual GUID playback_order_get_guid(size_t index) = 0;
    virtual size_t playback_order_get_active() = 0;
    virtual void playback_order_set_active(size_t index) = 0;
};
