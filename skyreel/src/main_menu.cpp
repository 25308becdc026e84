/*
 * Fills the player's File menu with the custom-station command and one command for each favourite.
 * Index 0 is the custom station and index n is favourite n - 1, read afresh from cfg_favourites at
 * each call, so a changed list shows without any registration. Without a user name the favourites
 * are hidden, and execute leads to the preferences page whatever the index.
 */
#include "main_menu.h"
#include "custom_station_dialog.h"
#include "radio_menus.h"
#include "radio_preferences.h"
#include "radio_settings.h"
#include "registration.h"
#include "station_playlist.h"
#include "station_refill.h"

uint32_t mainmenu_commands_lastfm_radio::get_command_count() { return (uint32_t)cfg_favourites.get_count() + 1; }

GUID mainmenu_commands_lastfm_radio::get_command(uint32_t index) {
    // An index beyond the list falls back to the custom station's GUID.
    if (index == 0 || index > cfg_favourites.get_count()) return guid_mainmenu_custom_station;
    // The GUID belongs to the favourite and not to its position, so it stays with the station when
    // the list is reordered.
    return cfg_favourites.get_item(index - 1)->get_guid();
}

void mainmenu_commands_lastfm_radio::get_name(uint32_t index, string8& out) {
    if (index == 0 || index > cfg_favourites.get_count()) out = "A custom Last.fm station.";
    else out = "Open " + cfg_favourites.get_name(index - 1) + ".";
}

bool mainmenu_commands_lastfm_radio::get_description(uint32_t index, string8& out) {
    if (index == 0) {
        out = HasUserName() ? "Allows you to open a custom Last.fm station." : "Please enter your Last.fm credentials in the preferences page.";
        return true;
    }
    if (!HasUserName()) return false;
    out = "Opens one of your favourite stations. Manage these from the Last.fm preferences page.";
    return true;
}

bool mainmenu_commands_lastfm_radio::get_display(uint32_t index, string8& text, uint32_t& flags) {
    flags = 0;
    if (index == 0) {
        text = HasUserName() ? "Open a custom station..." : "Open Last.fm preferences page...";
        return true;
    }
    if (!HasUserName() || index > cfg_favourites.get_count()) return false;
    text = cfg_favourites.get_name(index - 1);
    return true;
}

void mainmenu_commands_lastfm_radio::execute(uint32_t index, service_ptr_t<service_base>) {
    if (!core_api::is_main_thread()) return;
    if (!HasUserName()) return OpenPreferencesPage();
    if (index == 0) {
        RunCustomStationDialog(core_api::get_main_window());
        return;
    }
    // The list can have become shorter since the index was handed out.
    if (index > cfg_favourites.get_count()) return;
    lastfm_radio_fav_ptr fav = cfg_favourites.get_item(index - 1);
    string8 uri = fav->get_uri();
    size_t at = uri.find("<user>");
    if (at != string8::npos) uri.replace(at, 6, cfg_user_name.get());
    EnsureStationCallback();
    OpenStation(uri, no_playlist, false, true, false, false, -1, fav->get_name());
}

SKYREEL_SERVICE(reg_mainmenu_group) mainmenu_group_popup_factory g_mainmenu_group(guid_mainmenu_group_lastfm_radio, mainmenu_groups::file, 1,
                                                                                 "Open Skyreel Radio Station");
SKYREEL_SERVICE(reg_mainmenu_commands) service_factory_single_t<mainmenu_commands_lastfm_radio> g_mainmenu_commands;
