/*
 * Hosts the preferences sheet in the player and remembers its tab, which is selected again when
 * the dialog starts and stored when it is destroyed.
 */
#include "dialogs/settings/uie_lyrics_config.h"
#include "config/prefs_tab.h"
#include "res/resource.h"
#include <commctrl.h>

INT_PTR lyrics_preferences_sheet::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        CPropertySheet::HandleMessage(message, wparam, lparam);
        // TCM_SETCURSEL sends no change notification, so the page has to be shown explicitly.
        SendItemMessage(IDC_SHEET_TAB, TCM_SETCURSEL, cfg_prefs_last_tab.get(), 0);
        ShowSelectedPage();
        return TRUE;
    case WM_DESTROY: {
        int tab = (int)SendItemMessage(IDC_SHEET_TAB, TCM_GETCURSEL, 0, 0);
        if (tab >= 0) cfg_prefs_last_tab = tab;
        break;
    }
    }
    return CPropertySheet::HandleMessage(message, wparam, lparam);
}

HWND uie_lyrics_config::create(HWND parent) {
    // The sheet outlives a single create call; without clearing, a second call would list the page
    // twice.
    m_sheet.pages.clear();
    m_sheet.pages.push_back(&m_sheet.global_page);
    return m_sheet.Create(parent, 250, 250);
}
