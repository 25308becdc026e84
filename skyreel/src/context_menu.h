// The context menu of tracks: the popup "Skyreel Radio" with the artist, genre and date stations of the
// selected track and the service's links of a radio track.
#pragma once
#include "fb/menus.h"

constexpr GUID guid_contextmenu_lastfm_radio = {0x9a5f466b, 0x0421, 0x417b, {0xaf, 0x4d, 0xe0, 0x47, 0xb0, 0xfe, 0x73, 0x26}};
constexpr unsigned kContextLeafCount = 9;

class contextmenu_item_lastfm_radio : public contextmenu_item {
public:
    unsigned get_num_items() override { return 1; }
    contextmenu_item_node_root* instantiate_item(unsigned index, const metadb_handle_list& tracks, const GUID& caller) override;
    GUID get_item_guid(unsigned) override { return guid_contextmenu_lastfm_radio; }
    void get_item_name(unsigned, string8& out) override { out = "Skyreel Radio"; }
    void get_item_default_path(unsigned, string8& out) override { out = ""; }
    bool get_item_description(unsigned, string8& out) override {
        out = "Creates a Last.fm playlist...";
        return true;
    }
    t_enabled_state get_enabled_state(unsigned) override { return DEFAULT_ON; }
    void item_execute_simple(unsigned index, const GUID& node, const metadb_handle_list& tracks, const GUID& caller) override;
};
