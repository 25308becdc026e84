// The lyrics window's messages and command numbers: the one definition that the search job, the panel, the
// dialogs and the menus share. A message whose parameter points to text is sent, never posted.
#pragma once
#include <windows.h>

enum : UINT {
    WM_LYRIC_SEARCH_DONE = WM_USER + 10,     // posted by a job; wParam: candidate count; lParam: request number
    WM_LYRIC_RESULT_READY = WM_USER + 11,    // posted by a job; wParam 0; lParam: request number
    WM_LYRIC_COMMAND = WM_USER + 12,         // wParam 0; lParam: a lyric_command
    WM_LYRIC_APPLY_STYLE = WM_USER + 13,     // sent by the settings pages
    WM_LYRIC_SET_CODEPAGE = WM_USER + 14,    // sent; wParam: code page; lParam: const wchar_t* text
    WM_LYRIC_SET_TEXT = WM_USER + 15,        // sent; lParam: const wchar_t* new lyric text
    WM_LYRIC_NEW_TRACK = WM_USER + 16,       // posted by the window to itself
    WM_LYRIC_STOP = WM_USER + 17,            // posted by the window to itself
    WM_LYRIC_DYNAMIC_TRACK = WM_USER + 18,   // posted by the window to itself
    WM_LYRIC_RESTART_TIMER = WM_USER + 19,   // sent by the settings pages
    WM_LYRIC_START_TIMER = WM_USER + 20,
    WM_LYRIC_STOP_TIMER = WM_USER + 21,
    WM_LYRIC_DISPLAY_RESULT = WM_USER + 22,  // sent by the online search dialog after a download
};

// The lyrics window's commands, shared by its context menu, the main-menu commands and the double click.
// 13 is not used; 0 (a dismissed menu) and numbers outside the list do nothing.
enum lyric_command : int {
    lyric_command_none = 0,
    lyric_command_settings = 1,
    lyric_command_reload = 2,
    lyric_command_align_left = 3,
    lyric_command_align_center = 4,
    lyric_command_align_center_left = 5,
    lyric_command_align_center_right = 6,
    lyric_command_align_right = 7,
    lyric_command_color_highlight = 8,
    lyric_command_color_normal = 9,
    lyric_command_color_background = 10,
    lyric_command_color_reset = 11,
    lyric_command_font = 12,
    lyric_command_copy_with_stamp = 14,
    lyric_command_copy_without_stamp = 15,
    lyric_command_save_to_tag = 16,
    lyric_command_save = 17,
    lyric_command_next_lyrics = 18,
    lyric_command_associate = 19,
    lyric_command_enable_association = 20,
    lyric_command_disable_association = 21,
    lyric_command_adjust_offset = 22,
    lyric_command_about_lyrics = 23,
    lyric_command_reset_offset = 24,
    lyric_command_codepage = 25,
    lyric_command_external_editor = 26,
    lyric_command_open_location = 27,
    lyric_command_online_search = 28,
};
