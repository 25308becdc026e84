// The live radio preferences page: its dialog window. The account, the album-art fallback and the
// playlist option wait for Apply and make the state flags; favourites edits are stored at once, so they
// leave nothing to apply or reset in the flags.
#pragma once
#include "fb/preferences.h"

class lastfm_radio_preferences_page_instance : public preferences_page_instance {
public:
    lastfm_radio_preferences_page_instance(HWND window, preferences_page_callback_ptr callback)
        : m_window(window), m_callback(std::move(callback)) {}
    unsigned get_state() override;
    HWND get_wnd() override { return m_window; }
    void apply() override;
    void reset() override;

private:
    HWND m_window;
    preferences_page_callback_ptr m_callback;
};

// The page's dialog window (resource 101) below parent; its edits tell the callback, which it holds
// until it is destroyed.
HWND CreatePreferencesPageWindow(HWND parent, const preferences_page_callback_ptr& callback);
