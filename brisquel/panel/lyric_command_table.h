// The one table of the lyrics window's commands: the context menu's texts, the main-menu names and the
// main menu's order all come from here.
#pragma once
#include "search/lyric_messages.h"
#include <cstddef>

struct lyric_command_entry {
    int command;
    const wchar_t* menu_text;      // the context menu's entry
    const char* main_menu_name;    // UTF-8; null when the main menu does not offer it
};

extern const lyric_command_entry kLyricCommands[];
extern const size_t kLyricCommandCount;  // 27: 1 to 28 without 13
// The main menu's commands in their order ("Next Lyrics" first).
extern const int kMainMenuCommands[];
extern const size_t kMainMenuCommandCount;  // 11

// The entry of a command; null for 13, 0 and numbers outside the table.
const lyric_command_entry* FindLyricCommand(int command);
