/*
 * Translates menu positions through kMainMenuCommands into names, GUIDs and messages, so
 * reordering that table moves all three together. Running a command only hands its id to the first
 * panel.
 */
#include "component/main_menu.h"
#include "panel/lyric_command_table.h"
#include "panel/panel_registry.h"
#include "search/lyric_messages.h"

uint32_t lyric_mainmenu_commands::get_command_count() { return (uint32_t)kMainMenuCommandCount; }

GUID lyric_mainmenu_commands::get_command(uint32_t index) {
    string8 name;
    get_name(index, name);
    return standard_api_create_t<hasher_md5>()->process_single_string(name.c_str()).as_guid();
}

void lyric_mainmenu_commands::get_name(uint32_t index, string8& out) {
    out = index < kMainMenuCommandCount ? FindLyricCommand(kMainMenuCommands[index])->main_menu_name : "";
}

void lyric_mainmenu_commands::execute(uint32_t index, service_ptr_t<service_base>) {
    if (index >= kMainMenuCommandCount) return;
    metadb_handle_ptr playing;
    // With nothing playing, the command is dropped without a message.
    if (!standard_api_create_t<playback_control>()->get_now_playing(playing)) return;
    PostToFirstPanel(WM_LYRIC_COMMAND, 0, kMainMenuCommands[index]);
}
