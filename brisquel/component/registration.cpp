// The services brisquel makes known to the player, all defined here so that their order is this file's:
// between files it would be the link order, which nothing fixes. Each factory links itself at the head of
// the list, so the player meets them in the reverse of this order (the play callback first). The lists
// they rely on (the registry, the set of live elements) are made on first use, so a panel made before any
// other work finds them ready.
#include "component/field_provider.h"
#include "component/initquit.h"
#include "component/main_menu.h"
#include "component/version.h"
#include "dialogs/settings/uie_lyrics_config.h"
#include "panel/hosts/element_host.h"
#include "panel/hosts/panel_host.h"
#include "panel/playback_dispatch.h"

namespace {
service_factory_single_t<lyric_field_provider> g_field_provider;
mainmenu_group_popup_factory g_menu_group(lyric_mainmenu_commands::kGroup, mainmenu_groups::view,
                                          mainmenu_group::sort_priority_dontcare, "Brisquel 2");
service_factory_single_t<lyric_mainmenu_commands> g_menu_commands;
service_factory_single_t<componentversion_myimpl> g_componentversion;
service_factory_single_t<uie_initquit> g_initquit;
ui_extension::window_factory<uie_lyrics> g_panel_factory;
preferences_page_factory_t<uie_lyrics_config> g_preferences_page;
ui_element_factory<my_ui_element_impl_withpopup<uie_lyrics_dui, ui_element_v2>> g_element_factory;
service_factory_single_t<uie_playback> g_playback;
}  // namespace
