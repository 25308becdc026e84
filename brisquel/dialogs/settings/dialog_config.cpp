/*
 * Runs one window's settings sheet on six page members that edit the same settings record. Run
 * refuses a second sheet through settings_sheet_open, a flag kept in that record, and the message
 * handler hands over the pages, then restores the last tab on opening and stores it on closing.
 */
#include "dialogs/settings/dialog_config.h"
#include "config/lyric_config.h"
#include "res/resource.h"
#include <commctrl.h>

dialog_config::dialog_config(lyric_config* settings, HWND window)
    : m_settings(*settings), m_window(window), m_setting(settings, window), m_internet(settings, window),
      m_databases(settings, window), m_display(settings, window), m_format(settings, window), m_misc(settings, window) {}

INT_PTR dialog_config::Run() {
    if (m_settings.settings_sheet_open) return -1;
    m_settings.settings_sheet_open = true;
    INT_PTR result = DoModal(m_window, 250, 250, L"brisquel Settings", L"OK", L"Cancel");
    m_settings.settings_sheet_open = false;
    return result;
}

INT_PTR dialog_config::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        // Filled before the base class handles the message.
        pages = {&m_setting, &m_internet, &m_databases, &m_display, &m_format, &m_misc};
        CPropertySheet::HandleMessage(message, wparam, lparam);
        SendItemMessage(IDC_SHEET_TAB, TCM_SETCURSEL, m_settings.settings_tab, 0);
        // TCM_SETCURSEL sends no TCN_SELCHANGE, so the page has to be shown by hand.
        ShowSelectedPage();
        return TRUE;
    case WM_DESTROY: {
        // The pages go first (two of them tell the window as they close); the tab control is still there.
        CPropertySheet::HandleMessage(message, wparam, lparam);
        int tab = (int)SendItemMessage(IDC_SHEET_TAB, TCM_GETCURSEL, 0, 0);
        // With no tab selected TCM_GETCURSEL gives -1, and the remembered tab stays.
        if (tab >= 0) m_settings.settings_tab = tab;
        m_settings.settings_sheet_open = false;
        return FALSE;
    }
    }
    return CPropertySheet::HandleMessage(message, wparam, lparam);
}
