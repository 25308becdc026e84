// The radio's page in the player's preferences: the account, the album-art fallback, the playlist option
// and the favourites, with notes on known problems. Main thread.
#pragma once
#include "fb/preferences.h"

constexpr GUID guid_preferences_page_lastfm_radio = {0xaf01483c, 0x51b1, 0x4573, {0x9d, 0x82, 0x0e, 0xc1, 0x02, 0x6e, 0xcd, 0x9c}};

class preferences_page_lastfm_radio : public preferences_page_v3 {
public:
    const char* get_name() override { return "Skyreel Radio"; }
    GUID get_guid() override { return guid_preferences_page_lastfm_radio; }
    GUID get_parent_guid() override { return preferences_branches::tools; }
    double get_sort_priority() override { return 0.0; }
    // The player's callback goes to the live page and its dialog, which hold it while they live.
    preferences_page_instance_ptr instantiate(HWND parent, preferences_page_callback_ptr callback) override;
};

// Shows this page in the player's preferences.
void OpenPreferencesPage();
