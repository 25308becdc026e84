// "brisquel Settings": the settings sheet of one lyrics window, six pages that edit the window's record in
// place while the user works ("OK" and "Cancel" only close it).
#pragma once
#include "wpf/property_sheet.h"
#include "dialogs/settings/dialog_page_databases.h"
#include "dialogs/settings/dialog_page_display.h"
#include "dialogs/settings/dialog_page_format.h"
#include "dialogs/settings/dialog_page_internet.h"
#include "dialogs/settings/dialog_page_misc.h"
#include "dialogs/settings/dialog_page_setting.h"

class dialog_config : public wpf::CPropertySheet {
public:
    dialog_config(lyric_config* settings, HWND window);

    // The sheet, modal and owned by the window; refused (-1) while the window's sheet is open already.
    // The open flag is set for the run and cleared on every way out, also when the sheet cannot be made.
    INT_PTR Run();
    INT_PTR HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    lyric_config& m_settings;
    HWND m_window;
    dialog_page_setting m_setting;
    dialog_page_internet m_internet;
    dialog_page_databases m_databases;
    dialog_page_display m_display;
    dialog_page_format m_format;
    dialog_page_misc m_misc;
};
