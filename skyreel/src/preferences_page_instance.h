// The live radio preferences page: its dialog window, read for the state flags and written on Apply.
#pragma once
#include "fb/preferences.h"

class lastfm_radio_preferences_page_instance : public preferences_page_instance {
public:
    explicit lastfm_radio_preferences_page_instance(HWND window) : m_window(window) {}
    unsigned get_state() override;
    HWND get_wnd() override { return m_window; }
    void apply() override;
    void reset() override;

private:
    HWND m_window;
};

// The page's dialog window (resource 101) below parent.
HWND CreatePreferencesPageWindow(HWND parent);
