/*
 * Turns a kind and a typed value into a station, which is then opened or stored as a favourite.
 * The table kKinds drives it all: the labels, the placeholder, the history offered and the text
 * put around the value. The dialog procedure keeps its state in a heap object tied to the window
 * and switches OK on and off as the text changes. on_ok then tests the text once more, builds the
 * URI and name and acts according to the mode set when the dialog opened.
 */
#include "custom_station_dialog.h"
#include "fb/win32_utf8.h"
#include "radio_settings.h"
#include "../res/resource.h"
#include "station_playlist.h"
#include "station_refill.h"
#include <memory>

namespace {

struct station_kind {
    const char* label;
    const char* placeholder;
    // A pointer, so that kinds can share a list: the five user kinds offer and fill the same
    // history of user names.
    cfg_string_list* history;
    const char* uri_before;  // the URI is uri_before + T + uri_after
    const char* uri_after;
    const char* name_before;  // the name is name_before + T + name_after
    const char* name_after;
};

const char kUserPlaceholder[] = "<enter a Last.fm user>";
const station_kind kKinds[kStationKindCount] = {
    {"artist", "<enter an artist name>", &cfg_history_artists, "lastfm://artist/", "", "", "'s Skyreel Radio"},
    {"personal", kUserPlaceholder, &cfg_history_users, "lastfm://user/", "/personal", "", "'s personal Skyreel Radio"},
    {"playlist", kUserPlaceholder, &cfg_history_users, "lastfm://user/", "/playlist", "", "'s playlist Skyreel Radio"},
    {"neighbour", kUserPlaceholder, &cfg_history_users, "lastfm://user/", "/neighbours", "", "'s neighbours' Skyreel Radio"},
    {"recommended", kUserPlaceholder, &cfg_history_users, "lastfm://user/", "/recommended/100", "", "'s recommended Skyreel Radio"},
    {"loved", kUserPlaceholder, &cfg_history_users, "lastfm://user/", "/loved", "", "'s loved Skyreel Radio"},
    {"group", "<enter a Last.fm group>", &cfg_history_groups, "lastfm://group/", "", "Group ", "'s Skyreel Radio"},
    {"global tag", "<enter a global tag>", &cfg_history_tags, "lastfm://globaltags/", "", "Skyreel Radio for tags: ", ""},
    {"tracks", "<enter comma separated Last.fm track IDs>", &cfg_history_track_ids, "lastfm://play/tracks/", "",
     "Skyreel Radio for track IDs: ", ""},
    {"custom", "<enter a custom lastfm:// URI>", &cfg_history_custom, "", "", "", ""},
};
const int kCustomKind = 9;
// Places the caret after "lastfm://" once the combo box has done its own focus work.
const UINT WM_PLACE_CARET = WM_APP + 1;
const char kPrefix[] = "lastfm://";

// Per dialog, so that a second dialog (from the preferences page while the main menu's one runs) keeps
// its own mode.
struct dialog_state {
    bool favourite_mode = false;
    // False while the box still shows the placeholder. The first focus then wipes the text, and
    // on_ok refuses it, since a placeholder is not empty and would otherwise pass as a value.
    bool placeholder_cleared = false;
    int own_changes = 0;  // while the dialog sets the value text itself
};

dialog_state* state_of(HWND dlg) { return reinterpret_cast<dialog_state*>(GetWindowLongPtrW(dlg, DWLP_USER)); }

// Gives -1 (CB_ERR) when no row is selected, so the result needs a range check before it indexes
// kKinds.
int selected_kind(HWND dlg) { return (int)SendDlgItemMessageW(dlg, IDC_STATION_KIND, CB_GETCURSEL, 0, 0); }

void set_value_text(HWND dlg, dialog_state& s, const char* text) {
    // A CBN_EDITCHANGE that arrives during the call finds the count above zero and is ignored.
    // Taken for typing, "<enter an artist name>" would enable OK and count as the user's value.
    s.own_changes++;
    uSetDlgItemText(dlg, IDC_STATION_VALUE, text);
    s.own_changes--;
}

void fill_history(HWND dlg, int kind) {
    // CB_RESETCONTENT empties the edit field along with the list, so callers set the value text
    // after this and not before.
    SendDlgItemMessageW(dlg, IDC_STATION_VALUE, CB_RESETCONTENT, 0, 0);
    for (const string8& v : kKinds[kind].history->items())
        uSendDlgItemMessageText(dlg, IDC_STATION_VALUE, CB_ADDSTRING, 0, v.c_str());
}

void update_ok(HWND dlg, dialog_state& s, const string8& text) {
    EnableWindow(GetDlgItem(dlg, IDOK), IsCustomStationValueAcceptable(selected_kind(dlg), text));
    // Typed or picked text is the user's own from here on, so a later focus must not wipe it.
    s.placeholder_cleared = true;
}

void on_ok(HWND dlg, dialog_state& s) {
    int kind = selected_kind(dlg);
    string8 value = uGetDlgItemText(dlg, IDC_STATION_VALUE);
    string8 uri, name;
    // Tested again here: Enter reaches OK even while the button is disabled.
    if (kind >= 0 && (!s.placeholder_cleared || !IsCustomStationValueAcceptable(kind, value))) return;
    if (BuildCustomStation(kind, value, uri, name)) {
        if (s.favourite_mode) {
            AddFavourite(name, uri);
        } else {
            EnsureStationCallback();
            OpenStation(uri, no_playlist, false, true, false, false, 0, name);
            AddToHistory(*kKinds[kind].history, value);
        }
    }
    EndDialog(dlg, 1);
}

INT_PTR CALLBACK dialog_custom_station(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    dialog_state* s = state_of(dlg);
    switch (msg) {
    case WM_INITDIALOG: {
        s = new dialog_state();
        // Stored before the controls are filled, because their notifications come back as
        // WM_COMMAND and look the state up.
        SetWindowLongPtrW(dlg, DWLP_USER, (LONG_PTR)s);
        // Windows makes the top-level window above the given parent the owner, so a child of the
        // main window would count as the main window here.
        HWND owner = GetWindow(dlg, GW_OWNER);
        s->favourite_mode = owner != core_api::get_main_window();
        if (s->favourite_mode) uSetWindowText(dlg, "Add a new favourite station");
        for (const station_kind& k : kKinds) uSendDlgItemMessageText(dlg, IDC_STATION_KIND, CB_ADDSTRING, 0, k.label);
        SendDlgItemMessageW(dlg, IDC_STATION_KIND, CB_SETCURSEL, 0, 0);
        fill_history(dlg, 0);
        EnableWindow(GetDlgItem(dlg, IDOK), FALSE);
        set_value_text(dlg, *s, kKinds[0].placeholder);
        s->placeholder_cleared = false;
        return TRUE;
    }
    case WM_COMMAND: {
        // Messages can arrive before WM_INITDIALOG has stored the state.
        if (!s) return FALSE;
        WORD id = LOWORD(wp), code = HIWORD(wp);
        if (id == IDC_STATION_KIND && code == CBN_SELCHANGE) {
            int kind = selected_kind(dlg);
            if (kind >= 0 && kind < kStationKindCount) {
                // A new kind discards whatever was typed: the box gets the other history and
                // placeholder, and OK stays off until there is new text.
                fill_history(dlg, kind);
                set_value_text(dlg, *s, kKinds[kind].placeholder);
            }
            EnableWindow(GetDlgItem(dlg, IDOK), FALSE);
            s->placeholder_cleared = false;
        } else if (id == IDC_STATION_VALUE && code == CBN_SETFOCUS) {
            if (s->placeholder_cleared) return TRUE;
            s->placeholder_cleared = true;
            if (selected_kind(dlg) == kCustomKind) {
                set_value_text(dlg, *s, kPrefix);
                SendDlgItemMessageW(dlg, IDC_STATION_VALUE, CB_SETEDITSEL, 0, MAKELPARAM(9, -1));
                PostMessageW(dlg, WM_PLACE_CARET, 0, 0);
            } else {
                set_value_text(dlg, *s, "");
            }
        } else if (id == IDC_STATION_VALUE && code == CBN_EDITCHANGE) {
            if (s->own_changes == 0) update_ok(dlg, *s, uGetDlgItemText(dlg, IDC_STATION_VALUE));
        } else if (id == IDC_STATION_VALUE && code == CBN_SELCHANGE) {
            LRESULT row = SendDlgItemMessageW(dlg, IDC_STATION_VALUE, CB_GETCURSEL, 0, 0);
            string8 text;
            // At CBN_SELCHANGE the edit field still holds the old text, so the new one is read
            // from the chosen row of the list.
            if (row >= 0 && uSendDlgItemMessageText(dlg, IDC_STATION_VALUE, CB_GETLBTEXT, (WPARAM)row, text)) update_ok(dlg, *s, text);
        } else if (id == IDOK) {
            on_ok(dlg, *s);
        } else if (id == IDCANCEL) {
            EndDialog(dlg, 0);
        }
        return TRUE;
    }
    case WM_PLACE_CARET:
        SendDlgItemMessageW(dlg, IDC_STATION_VALUE, CB_SETEDITSEL, 0, MAKELPARAM(9, -1));
        return TRUE;
    case WM_CLOSE:
        EndDialog(dlg, 0);
        return TRUE;
    // The state is freed here and not beside EndDialog, as further messages reach the window after
    // that call; this is the last one. The pointer is cleared so that nothing finds the freed
    // state.
    case WM_NCDESTROY:
        delete s;
        SetWindowLongPtrW(dlg, DWLP_USER, 0);
        return FALSE;
    }
    return FALSE;
}

}  // namespace

bool BuildCustomStation(int kind, const string8& value, string8& uri, string8& display_name) {
    if (kind < 0 || kind >= kStationKindCount) return false;
    const station_kind& k = kKinds[kind];
    uri = k.uri_before + value + k.uri_after;
    display_name = k.name_before + value + k.name_after;
    return true;
}

bool IsCustomStationValueAcceptable(int kind, const string8& value) {
    if (kind == kCustomKind) return value.size() > strlen(kPrefix) && value.compare(0, strlen(kPrefix), kPrefix) == 0;
    return kind >= 0 && kind < kStationKindCount && !value.empty();
}

void AddFavourite(const string8& name, const string8& uri) {
    for (size_t i = 0; i < cfg_favourites.get_count(); i++) {
        if (cfg_favourites.get_uri(i) == uri) {
            // Adding a known URI again thus renames the station and moves it to the end, which
            // also changes its place in the main menu.
            cfg_favourites.remove_at(i);
            break;
        }
    }
    cfg_favourites.add(NewFavourite(name, uri));
}

intptr_t RunCustomStationDialog(HWND parent) {
    // DialogBoxParamW can also return -1, when the dialog cannot be created.
    return DialogBoxParamW(core_api::get_my_instance(), MAKEINTRESOURCEW(IDD_CUSTOM_STATION), parent, dialog_custom_station, 0);
}
