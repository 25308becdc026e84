// The main-menu group "Brisquel 2" and its eleven commands, which act on the first lyrics window while a
// track plays.
#pragma once
#include "fb/menus.h"

class lyric_mainmenu_commands : public mainmenu_commands {
public:
    static constexpr GUID kGroup = {0xae653e61, 0x63f7, 0x4ad9, {0x97, 0x5f, 0xf1, 0x48, 0x78, 0x91, 0x09, 0xe4}};

    uint32_t get_command_count() override;
    // The MD5 of the command's UTF-8 name taken as a GUID: a command keeps its GUID while its name stays.
    GUID get_command(uint32_t index) override;
    void get_name(uint32_t index, string8& out) override;
    bool get_description(uint32_t, string8&) override { return false; }
    GUID get_parent() override { return kGroup; }
    uint32_t get_sort_priority() override { return sort_priority_dontcare; }
    void execute(uint32_t index, service_ptr_t<service_base> callback) override;
};
