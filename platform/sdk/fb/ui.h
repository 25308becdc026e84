// The player's user interface as components reach it: showing a preferences page. Main thread.
#pragma once
#include "api.h"

class ui_control : public service_base {
    FB_DECLARE_SERVICE(ui_control, service_base, {0x3e5d8b20, 0x77a1, 0x4c39, {0xa6, 0x0f, 0x1b, 0x93, 0xe2, 0x45, 0xcd, 0x7a}})
public:
    // Opens the preferences window at the page with this GUID.
    virtual void show_preferences(const GUID& page) = 0;
};
