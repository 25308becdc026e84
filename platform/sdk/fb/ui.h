// The player's user interface as components reach it: showing a preferences page, keyboard routing of
// modeless dialogs, and opening documents and web addresses. Main thread.
#pragma once
#include "api.h"

class ui_control : public service_base {
    FB_DECLARE_SERVICE(ui_control, service_base, {0x3e5d8b20, 0x77a1, 0x4c39, {0xa6, 0x0f, 0x1b, 0x93, 0xe2, 0x45, 0xcd, 0x7a}})
public:
    // Opens the preferences window at the page with this GUID.
    virtual void show_preferences(const GUID& page) = 0;
};

// Modeless dialogs get their keys (Tab, Enter, Escape) from the player's message loop while registered.
class modeless_dialog_manager : public service_base {
    FB_DECLARE_SERVICE(modeless_dialog_manager, service_base, {0x5b1f0e63, 0x2a94, 0x4d87, {0x9c, 0x3b, 0x60, 0xd7, 0x14, 0xa8, 0xe5, 0x2c}})
public:
    virtual void add(HWND dialog) = 0;
    virtual void remove(HWND dialog) = 0;
    static void g_add(HWND dialog) { standard_api_create_t<modeless_dialog_manager>()->add(dialog); }
    static void g_remove(HWND dialog) { standard_api_create_t<modeless_dialog_manager>()->remove(dialog); }
};

// How the player opens things for components (the shell's verbs). UTF-8; false when it failed.
class shell_launcher : public service_base {
    FB_DECLARE_SERVICE(shell_launcher, service_base, {0x9d2c4f71, 0x0e6b, 0x43a5, {0xb8, 0x52, 0x7a, 0x1e, 0x39, 0xc0, 0xf4, 0x86}})
public:
    virtual bool shell_execute(HWND parent, const char* verb, const char* file, const char* parameters,
                               const char* directory, int show) = 0;
    // Opens the folder with the file selected.
    virtual bool open_folder_and_select(const char* path) = 0;
};
