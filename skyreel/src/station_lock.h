// The lock of a station playlist: only radio entries may be added, nothing reordered or replaced.
#pragma once
#include "fb/playlist.h"

class playlist_lock_lastfm_radio : public playlist_lock {
public:
    bool query_items_add(size_t start, const metadb_handle_list& items) override;
    bool query_items_reorder(const std::vector<size_t>&) override { return false; }
    bool query_items_remove(const std::vector<bool>&) override { return true; }
    bool query_item_replace(size_t, const metadb_handle_ptr&, const metadb_handle_ptr&) override { return false; }
    bool query_playlist_rename(const char*) override { return true; }
    bool query_playlist_remove() override { return true; }
    bool execute_default_action(size_t) override { return false; }
    void on_playlist_index_change(size_t) override {}
    void on_playlist_remove() override {}
    void get_lock_name(string8& out) override { out = "Skyreel Radio playlist lock"; }
    void show_ui() override {}
    unsigned get_filter_mask() override { return filter_add | filter_reorder | filter_replace; }  // 13
};

// Installs a new lock on the playlist (nothing when it has one already).
void InstallStationLock(playlist_manager& pm, size_t playlist);
