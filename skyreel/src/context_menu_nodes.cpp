/*
 * Builds the nine entries of the track context menu and carries them out. The root makes a leaf
 * for each index, and that index alone decides what the leaf shows and does: 0 to 2 open a station
 * from the track's artist, genre or date, 3 to 8 open links 1 to 6 of a radio track.
 * get_display_data settles text, graying and visibility, while execute works out the value or link
 * again from the tracks it is given. Nothing found for display is kept for the execution.
 */
#include "context_menu_nodes.h"
#include "context_menu.h"
#include "fb/win32_utf8.h"
#include "radio_menus.h"
#include "radio_preferences.h"
#include "radio_settings.h"
#include "station_playlist.h"
#include "station_refill.h"
#include "track_info.h"

namespace {

struct leaf {
    GUID guid;
    const char* shortcut_name;
    const char* description;
};
const char kLinkDescription[] = "Opens the selected Last.fm link.";
// The position is the leaf index. The first three entries must stay in step with kFieldPatterns
// and kEmptyTexts, and the links must follow them directly, because the code derives the link
// number from the index.
const leaf kLeaves[kContextLeafCount] = {
    {{0x505288d9, 0x0f83, 0x4cf8, {0xbf, 0x36, 0xf8, 0x8c, 0x56, 0xb5, 0x3e, 0x77}}, "Open artist station",
     "Opens Last.fm radio station for the selected artist."},
    {{0x62f9c4d6, 0x5036, 0x4f79, {0x91, 0x96, 0xe6, 0x10, 0xe0, 0x8e, 0x82, 0x48}}, "Open genre station",
     "Opens Last.fm radio station for the selected genre."},
    {{0xc3544428, 0x8b8f, 0x4b6f, {0x95, 0x7b, 0x02, 0x87, 0x97, 0x8f, 0x4e, 0xd6}}, "Open year tag station",
     "Opens Last.fm radio station for the selected date."},
    {{0x3a7a4f44, 0x414d, 0x4de5, {0xa6, 0x94, 0x0a, 0x88, 0x85, 0xd7, 0x8f, 0xf2}}, "Open 1st Last.fm link", kLinkDescription},
    {{0xdb4687b9, 0x8eb8, 0x4729, {0x86, 0x4a, 0x42, 0x13, 0x15, 0x06, 0x9d, 0x13}}, "Open 2nd Last.fm link", kLinkDescription},
    {{0xb0b85c0d, 0xd6b7, 0x4d4f, {0xb8, 0xe5, 0x8f, 0x7a, 0xe0, 0x69, 0x49, 0x0b}}, "Open 3rd Last.fm link", kLinkDescription},
    {{0x8cc79e31, 0x1f38, 0x440d, {0xb8, 0xe7, 0xfb, 0xde, 0x68, 0xe5, 0x5a, 0x44}}, "Open 4th Last.fm link", kLinkDescription},
    {{0x5bb68a29, 0xcb1d, 0x4b8d, {0x9b, 0x08, 0x41, 0x75, 0xe9, 0x11, 0xd2, 0x55}}, "Open 5th Last.fm link", kLinkDescription},
    {{0x09793597, 0xbce5, 0x4cdc, {0x8b, 0x26, 0xce, 0xd5, 0x2d, 0x58, 0x66, 0xdc}}, "Open 6th Last.fm link", kLinkDescription},
};

// In title formatting the brackets yield nothing when the field is missing, where the bare field
// would give a question mark. The tests for an empty value depend on that.
const char* const kFieldPatterns[3] = {"[%artist%]", "[%genre%]", "[%date%]"};
const char* const kEmptyTexts[3] = {"No artist for track", "No genre for track", "No date for track"};

// Link k (from 1) of the radio track: its label and address; false when the track has no such link.
bool find_link(const metadb_handle_ptr& track, int k, string8& label, string8& address) {
    std::optional<lastfm_radio_track_info> record = FindTrackInfo(track->get_path());
    if (!record || record->get_link_count() < (uint32_t)k) return false;
    std::vector<string8> links = record->get_links();
    // The list is flat, a label followed by its address: link 2 takes entries 2 and 3 and so needs
    // at least 4. Tested apart from the count, so that a count higher than the list can bear does
    // not index past its end.
    if (links.size() < 2 * (size_t)k) return false;
    label = links[2 * (k - 1)];
    address = links[2 * (k - 1) + 1];
    return true;
}

}  // namespace

size_t contextmenu_item_node_root_popup_lastfm_radio::get_children_count() { return kContextLeafCount; }
contextmenu_item_node* contextmenu_item_node_root_popup_lastfm_radio::get_child(size_t index) {
    return index < kContextLeafCount ? new contextmenu_item_node_leaf_lastfm_radio((int)index) : nullptr;
}
GUID contextmenu_item_node_root_popup_lastfm_radio::get_guid() { return guid_contextmenu_lastfm_radio; }

bool contextmenu_item_node_leaf_lastfm_radio::get_description(string8& out) {
    out = kLeaves[m_index].description;
    return true;
}
GUID contextmenu_item_node_leaf_lastfm_radio::get_guid() { return kLeaves[m_index].guid; }

bool contextmenu_item_node_leaf_lastfm_radio::get_display_data(string8& out, unsigned& flags, const metadb_handle_list& tracks,
                                                               const GUID& caller) {
    flags = 0;
    // Comes before the tests on user name and selection, so the shortcut list gets a fixed name
    // for every leaf whatever is selected.
    if (caller == contextmenu_callers::keyboard_shortcut_list) {
        out = kLeaves[m_index].shortcut_name;
        return true;
    }
    if (!HasUserName()) {
        // Without a user name only the first leaf remains, as the way to the preferences;
        // returning false leaves the others out.
        if (m_index != 0) return false;
        out = "Open Last.fm preferences page...";
        return true;
    }
    if (tracks.size() != 1) return false;
    if (m_index < 3) {
        string8 value = FormatTrackField(tracks[0], kFieldPatterns[m_index]);
        if (value.empty()) {
            out = kEmptyTexts[m_index];
            flags = FLAG_DISABLED_GRAYED;
        } else {
            out = m_index == 0 ? "Open " + value + "'s station" : "Open station for tag: " + value;
        }
        return true;
    }
    string8 label, address;
    // Leaf 3 is link 1 and leaf 8 is link 6, hence the subtraction of 2.
    if (!find_link(tracks[0], m_index - 2, label, address) || label.empty()) return false;
    out = label;
    // Links come from the network: only web addresses are opened; others show disabled like empty ones.
    if (!IsOpenableLink(address)) flags = FLAG_DISABLED_GRAYED;
    return true;
}

void contextmenu_item_node_leaf_lastfm_radio::execute(const metadb_handle_list& tracks, const GUID&) {
    if (!HasUserName()) return OpenPreferencesPage();
    // The single-track test of get_display_data is not repeated here: with several tracks the
    // first one counts.
    if (tracks.empty()) return;
    if (m_index < 3) {
        string8 value = FormatTrackField(tracks[0], kFieldPatterns[m_index]);
        if (value.empty()) return;
        string8 uri, name;
        if (m_index == 0) {
            uri = "lastfm://artist/" + value;
            name = value + "'s Skyreel Radio";
            // The custom-station dialog offers this same history as values to pick, so the bare
            // artist is stored and not the URI.
            AddToHistory(cfg_history_artists, value);
        } else {
            uri = "lastfm://globaltags/" + value;
            name = "Skyreel radio for tags: " + value;
            AddToHistory(cfg_history_tags, value);
        }
        EnsureStationCallback();
        OpenStation(uri, no_playlist, false, true, false, false, 0, name);
        return;
    }
    string8 label, address;
    // Graying is only display, so the address is tested again before it goes to the shell, which
    // would open more than web pages.
    if (!find_link(tracks[0], m_index - 2, label, address) || !IsOpenableLink(address)) return;
    uShellExecute(core_api::get_main_window(), "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
