/*
 * Connects the player's context menu to the node tree, building a new root for the menu and
 * another temporary one to find the leaf to run.
 */
#include "context_menu.h"
#include "context_menu_nodes.h"
#include "registration.h"
#include <memory>

contextmenu_item_node_root* contextmenu_item_lastfm_radio::instantiate_item(unsigned, const metadb_handle_list&, const GUID&) {
    return new contextmenu_item_node_root_popup_lastfm_radio();
}

void contextmenu_item_lastfm_radio::item_execute_simple(unsigned, const GUID& node, const metadb_handle_list& tracks, const GUID& caller) {
    contextmenu_item_node_root_popup_lastfm_radio root;
    for (size_t i = 0; i < root.get_children_count(); i++) {
        // get_child hands over a new node, so the caller must delete it, including on the early
        // return. A GUID matching no leaf does nothing.
        std::unique_ptr<contextmenu_item_node> leaf(root.get_child(i));
        if (leaf->get_guid() == node) return leaf->execute(tracks, caller);
    }
}

SKYREEL_SERVICE(reg_contextmenu_item) service_factory_single_t<contextmenu_item_lastfm_radio> g_contextmenu_item;
