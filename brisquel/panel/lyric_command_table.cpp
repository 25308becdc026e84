/*
 * Holds two constant arrays and a lookup between them. The first gives each command its texts; the
 * second lists by number what the main menu offers, so that order does not depend on the first
 * array's. FindLyricCommand leads from such a number back to its texts.
 */
#include "panel/lyric_command_table.h"

// Rows are found by their command field, not by position, so their order does not matter to the
// lookup. The two texts of a row may differ: reload is "Reload lyrics" in one menu and "Refresh"
// in the other.
const lyric_command_entry kLyricCommands[] = {
    {lyric_command_settings, L"Settings", nullptr},
    {lyric_command_reload, L"Reload lyrics", "Refresh"},
    {lyric_command_align_left, L"Left", nullptr},
    {lyric_command_align_center, L"Center", nullptr},
    {lyric_command_align_center_left, L"Center Left", nullptr},
    {lyric_command_align_center_right, L"Center Right", nullptr},
    {lyric_command_align_right, L"Right", nullptr},
    {lyric_command_color_highlight, L"Highline", nullptr},
    {lyric_command_color_normal, L"Normal", nullptr},
    {lyric_command_color_background, L"Background", nullptr},
    {lyric_command_color_reset, L"Reset", nullptr},
    {lyric_command_font, L"Font", nullptr},
    {lyric_command_copy_with_stamp, L"Copy with stamp", "Copy lyric with stamp"},
    {lyric_command_copy_without_stamp, L"Copy without stamp", "Copy lyric without stamp"},
    {lyric_command_save_to_tag, L"Save to tag", "Save to tag"},
    {lyric_command_save, L"Save", "Save"},
    {lyric_command_next_lyrics, L"Next lyrics", "Next Lyrics"},
    {lyric_command_associate, L"Associate lyrics", nullptr},
    {lyric_command_enable_association, L"Enable association", nullptr},
    {lyric_command_disable_association, L"Disable association", nullptr},
    {lyric_command_adjust_offset, L"Adjust offset", "Adjust offset"},
    {lyric_command_about_lyrics, L"About current lyrics", nullptr},
    {lyric_command_reset_offset, L"Reset offset", nullptr},
    {lyric_command_codepage, L"Codepage", "Adjust codepage"},
    {lyric_command_external_editor, L"Open with external editor", "Open lyric with external editor"},
    {lyric_command_open_location, L"Open file location", "Open lyric location"},
    {lyric_command_online_search, L"Online search", "Online search"},
};
// Computed here because the header declares the array without a size, so sizeof cannot be applied
// to it elsewhere.
const size_t kLyricCommandCount = sizeof(kLyricCommands) / sizeof(kLyricCommands[0]);

// Each number here needs a row above with a non-null main_menu_name; a command added to one place
// must be added to the other.
const int kMainMenuCommands[] = {
    lyric_command_next_lyrics,     lyric_command_save,           lyric_command_save_to_tag,
    lyric_command_reload,          lyric_command_online_search,  lyric_command_adjust_offset,
    lyric_command_codepage,        lyric_command_copy_with_stamp, lyric_command_copy_without_stamp,
    lyric_command_external_editor, lyric_command_open_location,
};
const size_t kMainMenuCommandCount = sizeof(kMainMenuCommands) / sizeof(kMainMenuCommands[0]);

// The result points into the constant table, so it stays valid and must not be freed. If two rows
// had the same number, the first would win.
const lyric_command_entry* FindLyricCommand(int command) {
    for (const lyric_command_entry& e : kLyricCommands)
        if (e.command == command) return &e;
    return nullptr;
}
