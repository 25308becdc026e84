#include "preferences_page_instance.h"
#include "custom_station_dialog.h"
#include "fb/win32_utf8.h"
#include "radio_client.h"
#include "preferences_information.h"
#include "radio_settings.h"
#include "../res/resource.h"
#include <algorithm>
#include <commctrl.h>

namespace {

// Shown in place of the stored password, of which the settings hold only an MD5 digest.
const char kPasswordPlaceholder[] = "     ";
// The service is gone: its sign-up page is a name that never resolves, like its hosts.
const char kSiteAddress[] = "http://www.skyreel.invalid/join";
const char kResetQuestion[] = "Are you sure? Clicking 'Yes' will replace your favourites with the defaults.";
const char kResetCaption[] = "Restore default favourites?";

struct page_state {
    int own_changes = 0;  // while the page sets its own texts
    preferences_page_callback_ptr callback;
};

// Null until WM_INITDIALOG has stored the state, and again after WM_NCDESTROY.
page_state* state_of(HWND page) { return reinterpret_cast<page_state*>(GetWindowLongPtrW(page, DWLP_USER)); }

// An edit control sends EN_CHANGE from inside the call that sets its text, so on_command sees
// own_changes above 0 and ignores it. A caller whose new text should count as a change has to
// report that itself, as reset does.
void set_text(HWND page, int id, const char* text) {
    page_state* s = state_of(page);
    if (s) s->own_changes++;
    uSetDlgItemText(page, id, text);
    if (s) s->own_changes--;
}

// Focusing the password box empties it, so an empty box means "untouched" just as the placeholder
// does. Neither may replace the stored digest.
bool is_no_new_password(const string8& box) { return box.empty() || box == kPasswordPlaceholder; }
bool is_checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }

const char kNameHeader[] = "Favourite station name";
const char kUriHeader[] = "Last.fm URI";
const int kMinNameWidth = 130, kMinUriWidth = 120;
const int kCellPadding = 16;  // the list's own margins around a cell's text

int text_width(HWND list, const string8& text) {
    return (int)SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, (LPARAM)fb_utf16(text).c_str()) + kCellPadding;
}

// The two columns share the list's whole width in proportion to their longest texts, so that no empty
// column is left over; each keeps its least width.
void fit_favourite_columns(HWND page) {
    HWND list = GetDlgItem(page, IDC_FAVOURITES);
    int name = text_width(list, kNameHeader), uri = text_width(list, kUriHeader);
    for (size_t i = 0; i < cfg_favourites.get_count(); i++) {
        name = std::max(name, text_width(list, cfg_favourites.get_name(i)));
        uri = std::max(uri, text_width(list, cfg_favourites.get_uri(i)));
    }
    RECT client;
    GetClientRect(list, &client);
    int width = client.right - client.left;
    int name_width = (int)((long long)width * name / (name + uri));
    name_width = std::max(kMinNameWidth, std::min(name_width, width - kMinUriWidth));
    int uri_width = std::max(kMinUriWidth, width - name_width);
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, name_width);
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 1, uri_width);
}

void fill_favourites(HWND page) {
    HWND list = GetDlgItem(page, IDC_FAVOURITES);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    for (size_t i = 0; i < cfg_favourites.get_count(); i++) {
        uListView_InsertItem(list, (int)i, cfg_favourites.get_name(i).c_str());
        uListView_SetItemText(list, (int)i, 1, cfg_favourites.get_uri(i).c_str());
    }
    fit_favourite_columns(page);  // after the rows: a vertical scroll bar narrows the client area
}

void select_row(HWND page, int row) {
    HWND list = GetDlgItem(page, IDC_FAVOURITES);
    LVITEMW none = {};
    none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // Item index -1 addresses all rows at once, so the old selection is gone before the new row
    // receives it.
    SendMessageW(list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&none);
    LVITEMW it = {};
    it.stateMask = it.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, row, (LPARAM)&it);
    // The buttons read the selection mark, not the selected state. Setting it lets repeated
    // presses of Up or Down go on moving the same station.
    SendMessageW(list, LVM_SETSELECTIONMARK, 0, row);
    SendMessageW(list, LVM_ENSUREVISIBLE, row, FALSE);
}

int selection_mark(HWND page) { return (int)SendDlgItemMessageW(page, IDC_FAVOURITES, LVM_GETSELECTIONMARK, 0, 0); }

bool confirm_favourites_reset(HWND page) {
    // No is the default button, so a stray Enter does not replace the favourites.
    return uMessageBox(page, kResetQuestion, kResetCaption, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

void init_page(HWND page) {
    set_text(page, IDC_USER_NAME, cfg_user_name.get().c_str());
    set_text(page, IDC_PASSWORD, kPasswordPlaceholder);
    set_text(page, IDC_ALBUM_ART, cfg_album_art_fallback.get().c_str());
    CheckDlgButton(page, IDC_SAME_PLAYLIST, cfg_same_playlist ? BST_CHECKED : BST_UNCHECKED);
    HWND list = GetDlgItem(page, IDC_FAVOURITES);
    DWORD ex = (DWORD)SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, ex | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    uListView_InsertColumn(list, 0, kNameHeader, kMinNameWidth);
    uListView_InsertColumn(list, 1, kUriHeader, kMinUriWidth);
    fill_favourites(page);
    set_text(page, IDC_INFORMATION, PreferencesInformationText().c_str());
}

// Answers true when the command changed something the page's state may depend on.
bool on_command(HWND page, WORD id, WORD code) {
    switch (id) {
    case IDC_USER_NAME:
    case IDC_ALBUM_ART:
        return code == EN_CHANGE && state_of(page)->own_changes == 0;
    case IDC_PASSWORD:
        if (code == EN_SETFOCUS) {
            set_text(page, IDC_PASSWORD, "");
            return false;
        }
        return code == EN_CHANGE && state_of(page)->own_changes == 0;
    case IDC_ALBUM_ART_RESET:
        set_text(page, IDC_ALBUM_ART, AlbumArtFallbackDefault());
        // set_text has muted the EN_CHANGE, so the change is reported through this result instead.
        return true;
    case IDC_SAME_PLAYLIST:
        return code == BN_CLICKED;
    case IDC_FAV_ADD:
        if (RunCustomStationDialog(page) != 0) fill_favourites(page);
        return true;
    case IDC_FAV_REMOVE: {
        int s = selection_mark(page);
        // The mark is -1 when no row has been picked, and the test against the count guards
        // remove_at against a row that is not there.
        if (s < 0 || (size_t)s >= cfg_favourites.get_count()) return false;
        cfg_favourites.remove_at((size_t)s);
        fill_favourites(page);
        return true;
    }
    case IDC_FAV_UP:
    case IDC_FAV_DOWN: {
        int s = selection_mark(page);
        // With the mark on row 2, Up gives to = 1: favourites 2 and 1 trade places and row 1 is
        // selected. Another press moves it to row 0, and a third gives to = -1, which the next
        // line turns away.
        int to = id == IDC_FAV_UP ? s - 1 : s + 1;
        if (s < 0 || to < 0 || (size_t)s >= cfg_favourites.get_count() || (size_t)to >= cfg_favourites.get_count()) return false;
        cfg_favourites.swap_items((size_t)s, (size_t)to);
        fill_favourites(page);
        select_row(page, to);
        return true;
    }
    case IDC_FAV_RESET:
        if (!confirm_favourites_reset(page)) return false;
        cfg_favourites.ResetFavourites();
        fill_favourites(page);
        return true;
    }
    return false;
}

INT_PTR on_notify(HWND page, NMHDR* n) {
    if (n->idFrom == IDC_FAVOURITES && n->code == LVN_ENDLABELEDITW) {
        auto* info = reinterpret_cast<NMLVDISPINFOW*>(n);
        size_t row = (size_t)info->item.iItem;
        if (!info->item.pszText || row >= cfg_favourites.get_count()) return FALSE;
        lastfm_radio_fav_ptr old = cfg_favourites.get_item(row);
        cfg_favourites.replace_at(row, std::make_shared<lastfm_radio_fav>(fb_utf8(info->item.pszText), old->get_uri(), old->get_guid()));
        fit_favourite_columns(page);
        SetWindowLongPtrW(page, DWLP_MSGRESULT, TRUE);
        return TRUE;
    }
    if (n->idFrom == IDC_SITE_LINK && (n->code == NM_CLICK || n->code == NM_RETURN)) {
        uShellExecute(page, "open", kSiteAddress, nullptr, nullptr, SW_SHOWNORMAL);
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK dialog_preferences(HWND page, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG: {
        auto* s = new page_state();
        s->callback = *reinterpret_cast<const preferences_page_callback_ptr*>(lp);
        SetWindowLongPtrW(page, DWLP_USER, (LONG_PTR)s);
        init_page(page);
        return FALSE;
    }
    case WM_COMMAND:
        if (state_of(page) && on_command(page, LOWORD(wp), HIWORD(wp)) && state_of(page)->callback)
            state_of(page)->callback->on_state_changed();
        return TRUE;
    case WM_NOTIFY:
        return on_notify(page, reinterpret_cast<NMHDR*>(lp));
    case WM_NCDESTROY:
        delete state_of(page);
        SetWindowLongPtrW(page, DWLP_USER, 0);
        return FALSE;
    }
    return FALSE;
}

}  // namespace

HWND CreatePreferencesPageWindow(HWND parent, const preferences_page_callback_ptr& callback) {
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES | ICC_LINK_CLASS};
    InitCommonControlsEx(&icc);
    return CreateDialogParamW(core_api::get_my_instance(), MAKEINTRESOURCEW(IDD_PREFERENCES), parent, dialog_preferences,
                              (LPARAM)&callback);
}

unsigned lastfm_radio_preferences_page_instance::get_state() {
    HWND page = m_window;
    string8 name = uGetDlgItemText(page, IDC_USER_NAME), password = uGetDlgItemText(page, IDC_PASSWORD);
    string8 fallback = uGetDlgItemText(page, IDC_ALBUM_ART);
    bool same = is_checked(page, IDC_SAME_PLAYLIST);
    unsigned state = 0;
    // A typed password counts as a change without being compared with the stored digest.
    if (name != cfg_user_name.get() || !is_no_new_password(password) || fallback != cfg_album_art_fallback.get() || same != cfg_same_playlist)
        state |= preferences_state::changed;
    bool all_default = name.empty() && is_no_new_password(password) && cfg_album_art_fallback.get() == AlbumArtFallbackDefault() && !same;
    if (!all_default) state |= preferences_state::resettable;
    return state;
}

void lastfm_radio_preferences_page_instance::apply() {
    HWND page = m_window;
    string8 password = uGetDlgItemText(page, IDC_PASSWORD);
    string8 digest;
    bool new_password = !is_no_new_password(password);
    if (new_password) digest = standard_api_create_t<hasher_md5>()->process_single(password.data(), password.size()).to_hex();
    // The typed password is wiped from this copy; the box keeps it until the page closes.
    SecureZeroMemory(&password[0], password.size());
    ApplyAccountSettings(uGetDlgItemText(page, IDC_USER_NAME), new_password ? &digest : nullptr);
    cfg_album_art_fallback = uGetDlgItemText(page, IDC_ALBUM_ART);
    cfg_same_playlist = is_checked(page, IDC_SAME_PLAYLIST);
    if (m_callback) m_callback->on_state_changed();
}

void lastfm_radio_preferences_page_instance::reset() {
    HWND page = m_window;
    set_text(page, IDC_USER_NAME, "");
    set_text(page, IDC_PASSWORD, kPasswordPlaceholder);
    set_text(page, IDC_ALBUM_ART, AlbumArtFallbackDefault());
    CheckDlgButton(page, IDC_SAME_PLAYLIST, BST_UNCHECKED);
    // The favourites change at once and Cancel cannot bring them back: the same question as their own Reset.
    if (confirm_favourites_reset(page)) {
        cfg_favourites.ResetFavourites();
        fill_favourites(page);
    }
    set_text(page, IDC_INFORMATION, "Click Apply to apply reset preferences.");
    if (m_callback) m_callback->on_state_changed();
}
