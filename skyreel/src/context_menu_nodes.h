// The nodes of the radio's context-menu popup: the root and its nine leaves.
#pragma once
#include "fb/menus.h"

// The popup itself: it carries a name and children but no command, so execute is empty and it
// cannot be bound to a key. Its children are made on demand by get_child, and the root keeps no
// pointer to them.
class contextmenu_item_node_root_popup_lastfm_radio : public contextmenu_item_node {
public:
    bool get_display_data(string8& out, unsigned& flags, const metadb_handle_list&, const GUID&) override {
        out = "Skyreel Radio";
        flags = 0;
        return true;
    }
    t_type get_type() override { return type_popup; }
    void execute(const metadb_handle_list&, const GUID&) override {}
    size_t get_children_count() override;
    contextmenu_item_node* get_child(size_t index) override;
    bool get_description(string8&) override { return false; }
    GUID get_guid() override;
    bool is_mappable_shortcut() override { return false; }
};

// One command of the popup. It stores only its index and takes track data afresh from the
// arguments of each call.
class contextmenu_item_node_leaf_lastfm_radio : public contextmenu_item_node {
public:
    // The index is not checked here, though it goes straight into the leaf table; get_child keeps
    // it within 0-8.
    explicit contextmenu_item_node_leaf_lastfm_radio(int index) : m_index(index) {}
    bool get_display_data(string8& out, unsigned& flags, const metadb_handle_list& tracks, const GUID& caller) override;
    t_type get_type() override { return type_command; }
    void execute(const metadb_handle_list& tracks, const GUID& caller) override;
    bool get_description(string8& out) override;
    GUID get_guid() override;
    bool is_mappable_shortcut() override { return true; }

private:
    int m_index;  // 0 artist, 1 genre, 2 date, 3-8 links 1-6
};
