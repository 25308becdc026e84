// The main-menu group "Open Skyreel Radio Station": the custom station, then one command per favourite.
#pragma once
#include "fb/menus.h"

// The popup factory registers the group under this id and get_parent returns it, so both have to
// use the same one.
constexpr GUID guid_mainmenu_group_lastfm_radio = {0xd7d4d933, 0xfabf, 0x41ce, {0x9b, 0xaa, 0xf9, 0xf6, 0xc5, 0xfe, 0xcd, 0x4b}};
constexpr GUID guid_mainmenu_custom_station = {0x7e9e9654, 0x29b7, 0x4d9a, {0xaf, 0xb4, 0x65, 0xd3, 0x88, 0xc6, 0xf6, 0x6b}};

// Holds no state. With three favourites the valid indexes are 0 to 3; removing one shifts the
// indexes after it, while the other favourites keep their own GUIDs.
class mainmenu_commands_lastfm_radio : public mainmenu_commands {
public:
    uint32_t get_command_count() override;
    GUID get_command(uint32_t index) override;
    void get_name(uint32_t index, string8& out) override;
    bool get_description(uint32_t index, string8& out) override;
    GUID get_parent() override { return guid_mainmenu_group_lastfm_radio; }
    uint32_t get_sort_priority() override { return sort_priority_dontcare; }
    bool get_display(uint32_t index, string8& text, uint32_t& flags) override;
    void execute(uint32_t index, service_ptr_t<service_base> callback) override;
};
