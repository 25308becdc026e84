// The order in which the component's services are linked into its factory list. Each factory linked
// becomes the list's head, so the player meets them in the reverse of this order. Static objects of
// different files would otherwise be built in link order; each factory names its place here instead, and
// the stored settings (priority 1000) are built before all of them.
#pragma once

enum skyreel_registration_order {
    reg_advconfig_branch = 1,
    reg_advconfig_default_order_checkbox,
    reg_componentversion,
    reg_filesystem,
    reg_playlist_loader,
    reg_input,
    reg_play_callback,
    reg_initquit,
    reg_contextmenu_item,
    reg_mainmenu_group,
    reg_mainmenu_commands,
    reg_album_art_extractor,
    reg_protocol_type,
    reg_preferences_page,
};

#define SKYREEL_SETTING __attribute__((init_priority(1000)))
#define SKYREEL_SERVICE(order) __attribute__((init_priority(1000 + (order))))
