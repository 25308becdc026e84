// The stand-in player's main menu and track context menu, built from the components' services each time
// they are shown, as rows to print and paths to run.
#pragma once
#include "host.h"
#include "fb/menus.h"

namespace host {

struct menu_row {
    int depth = 0;
    string8 text;        // as the menu shows it; for hidden commands their name
    string8 path;        // texts from the top, joined by '/'
    unsigned flags = 0;  // mainmenu_commands or contextmenu_item_node flags
    bool popup = false;
    bool shown = true;
};

// Whether a menu path ("A/B/C") is wanted: the whole of it, or its end after a '/'.
bool menu_path_matches(const string8& full, const string8& wanted);

std::vector<menu_row> main_menu_rows(player_host& h);
// PATH is a row's whole path or its end ("Open Skyreel Radio Station/Open a custom station..."). Runs the
// first shown, enabled command that matches; false with the reason otherwise.
bool run_main_menu_command(player_host& h, const string8& path, string8& error);

std::vector<menu_row> context_menu_rows(player_host& h, const metadb_handle_list& tracks, const GUID& caller);
bool run_context_command(player_host& h, const metadb_handle_list& tracks, const GUID& caller, const string8& path,
                         string8& error);

}  // namespace host
