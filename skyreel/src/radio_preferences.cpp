#include "radio_preferences.h"
#include "fb/services.h"
#include "fb/ui.h"
#include "preferences_page_instance.h"
#include "registration.h"

preferences_page_instance_ptr preferences_page_lastfm_radio::instantiate(HWND parent, preferences_page_callback_ptr callback) {
    HWND window = CreatePreferencesPageWindow(parent, callback);
    if (!window) throw exception_win32(GetLastError());
    return fb_new<lastfm_radio_preferences_page_instance>(window, callback);
}

void OpenPreferencesPage() {
    service_ptr_t<ui_control> ui;
    if (try_api_create_t(ui)) ui->show_preferences(guid_preferences_page_lastfm_radio);
}

SKYREEL_SERVICE(reg_preferences_page) preferences_page_factory_t<preferences_page_lastfm_radio> g_preferences_page;
