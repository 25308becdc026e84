// "Brisquel Panel 2", brisquel's page in the player's preferences: a sheet of one page, "Global Settings",
// with the switches every lyrics window shares. It offers no reset.
#pragma once
#include "wpf/property_sheet.h"
#include "dialogs/settings/dialog_page_global.h"
#include "fb/preferences.h"

// The sheet inside the player's page area; its last tab is kept by the player.
class lyrics_preferences_sheet : public wpf::CPropertySheet {
public:
    INT_PTR HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
    dialog_page_global global_page;
};

class uie_lyrics_config : public preferences_page {
public:
    static constexpr GUID kGuid = {0xa1c74c0b, 0x2d99, 0x4b6d, {0x93, 0x38, 0x48, 0x89, 0xe9, 0x04, 0x7d, 0x68}};

    HWND create(HWND parent) override;
    const char* get_name() override { return "Brisquel Panel 2"; }
    GUID get_guid() override { return kGuid; }
    GUID get_parent_guid() override { return preferences_branches::tools; }
    bool reset_query() override { return false; }
    void reset() override {}

private:
    lyrics_preferences_sheet m_sheet;
};
