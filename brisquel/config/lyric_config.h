// The settings record of one lyrics window, the name/value pair lists two of its fields hold, and their
// byte streams (also the content of exported *.brsq files).
#pragma once
#include <windows.h>
#include <cstddef>
#include <string>
#include <vector>
#include "fb/cfg_var.h"

struct string_pair {
    std::wstring first;
    std::wstring second;
    bool operator==(const string_pair&) const = default;
};
// Ordered; duplicates allowed.
typedef std::vector<string_pair> string_pair_list;

// One entry of a constant default list.
struct string_pair_default {
    const wchar_t* first;
    const wchar_t* second;
};

// Presets of search_patterns (name, pattern) and search_filters (wildcard list, pattern).
extern const string_pair_default kDefaultSearchPatterns[];
extern const size_t kDefaultSearchPatternCount;  // 4
extern const string_pair_default kDefaultSearchFilters[];
extern const size_t kDefaultSearchFilterCount;  // 2

string_pair_list BuildPairList(const string_pair_default* pairs, size_t count);
// Replaces the contents of list by the count pairs.
void AssignPairList(string_pair_list& list, const string_pair_default* pairs, size_t count);

// Pair-list stream: uint32 byte total, then each first and second as UTF-16 units with a NUL unit each.
// May throw the stream's exceptions; on a failed read the list holds the pairs appended so far.
void WritePairList(stream_writer* out, const string_pair_list& list, abort_callback& abort);
void ReadPairList(stream_reader* in, string_pair_list& list, abort_callback& abort);
// Text: uint32 byte count, then the UTF-16 units. On a failed read text is left empty.
void WriteWString(stream_writer* out, const std::wstring& text, abort_callback& abort);
void ReadWString(stream_reader* in, std::wstring& text, abort_callback& abort);

// Edge styles: edge_style indexes this table; the value is the lyrics window's extended style.
struct lyric_edge_style {
    const wchar_t* name;
    DWORD ex_style;
};
extern const lyric_edge_style kEdgeStyles[];
extern const size_t kEdgeStyleCount;  // 3

// The fallback text a new record starts with (UTF-8).
extern const char kDefaultFallbackScript[];

class lyric_config {
public:
    static constexpr uint32_t kStreamVersion = 1026;
    static constexpr uint32_t kOldestStreamVersion = 1024;

    lyric_config();
    lyric_config(const lyric_config&) = default;
    lyric_config& operator=(const lyric_config&) = default;  // deep: texts and lists are values

    // Never throws; stops where the data fails and keeps what it read (see the .cpp). true when every
    // field of the stream's version was read.
    bool ReadFromStream(stream_reader* in, size_t available, abort_callback& abort);
    // Never throws; a failing writer leaves a shorter stream.
    void WriteToStream(stream_writer* out, abort_callback& abort) const;

    // --- streamed, in stream order ---
    bool close_after_download = false;                                 // 1
    int search_column_widths[7] = {120, 120, 120, 20, 20, 80, 80};     // 2 Title Artist Album LRC Rating Source File
    std::wstring save_name_pattern;                                    // 3
    WINDOWPLACEMENT search_dialog_placement{};                         // 4
    WINDOWPLACEMENT offset_dialog_placement{};                         // 5
    WINDOWPLACEMENT association_dialog_placement{};                    // 6
    int settings_tab = 0;                                              // 7
    int association_file_column_width = 250;                           // 8
    int association_index_column_width = 80;                           // 9
    std::wstring read_tags;                                            // 10 ";"-separated
    std::wstring local_folders;                                        // 11 title-format pattern, ";"-separated
    bool local_subfolders = false;                                     // 12
    bool local_depth_limited = false;                                  // 13
    int local_depth = 1;                                               // 14
    int fuzzy_level = 25;                                              // 15 percent
    int line_padding = 4;                                              // 16
    bool scroll_synced = true;                                         // 17
    bool transparent_background = false;                               // 18
    bool scroll_unsynced = true;                                       // 19
    int vertical_padding = 0;                                          // 20
    int horizontal_padding = 0;                                        // 21
    int edge_style = 0;                                                // 22 index into kEdgeStyles
    int alignment = 1;                                                 // 23 0 Left 1 Center 2 Center Left 3 Center Right 4 Right
    COLORREF highlight_colour = 0x000000;                              // 24
    COLORREF normal_colour = 0x007300;                                 // 25
    COLORREF background_colour = 0xFFFFFF;                             // 26
    LOGFONTW lyric_font{};                                             // 27
    bool auto_download_save = true;                                    // 28
    bool save_synced_only = false;                                     // 29
    bool replace_unsynced = true;                                      // 30
    bool user_folder_is_script = false;                                // 31
    int save_scheme = 0;                                               // 32 lyric_save_mode 0..4
    int tag_fallback_scheme = 4;                                       // 33
    int timeout_ms = 1500;                                             // 34
    std::wstring user_folder;                                          // 35
    string_pair_list search_patterns;                                  // 36 (name, pattern)
    string_pair_list search_filters;                                   // 37 (wildcards, pattern)
    int local_file_action = 0;                                         // 38 0 none 1 save to tag 2 associate
    std::string fallback_script;                                       // 39 UTF-8
    LOGFONTW fallback_font{};                                          // 40
    std::wstring no_tag_files;                                         // 41
    std::wstring search_artist_pattern;                                // 42
    std::wstring search_title_pattern;                                 // 43
    int proxy_access_type = 1;                                         // 44 0 preconfig 1 direct 3 proxy
    std::wstring proxy_address;                                        // 45 "hostname[:port]"
    std::wstring proxy_user;                                           // 46
    std::wstring proxy_password;                                       // 47 protected in the stream
    bool highlight_unsynced = false;                                   // 48
    bool assume_code_page = false;                                     // 49
    int code_page = 0;                                                 // 50
    int code_page_index = 0;                                           // 51
    bool drop_shadow = false;                                          // 52
    int shadow_offset = 0;                                             // 53
    bool shadow_offset_manual = false;                                 // 54
    bool fading = false;                                               // 55
    int fade_height = 0;                                               // 56
    bool fade_height_manual = false;                                   // 57
    std::wstring editor_command;                                       // 58 "%f" is the file
    std::wstring synced_save_tag;                                      // 59
    std::wstring unsynced_save_tag;                                    // 60
    int preferred_source = 0;                                          // 61 0 tag 1 association 2 local 3 online
    bool use_viewlyrics = true;                                        // 62
    bool use_lrcdb = false;                                            // 63
    bool use_lyrdb = false;                                            // 64
    bool use_leoslyrics = false;                                       // 65
    bool use_ailrc = false;                                            // 66
    bool use_lyricsfly = false;                                        // 67
    bool query_unchecked = true;                                       // 68
    bool background_image = false;                                     // 69
    bool image_from_file = false;                                      // 70
    std::wstring image_file;                                           // 71
    bool keep_aspect = false;                                          // 72
    bool prefer_synced = false;                                        // 73
    bool use_dui_colours = true;                                       // 74 (from version 1025)

    // --- in memory only ---
    HFONT dui_font = nullptr;  // not owned; null when the host gave none
    COLORREF dui_highlight_colour = CLR_INVALID;  // unset until the host gives one
    COLORREF dui_text_colour = CLR_INVALID;
    COLORREF dui_background_colour = CLR_INVALID;
    int association_lyrics_column_width = 326;
    bool settings_sheet_open = false;  // the window's settings sheet is open: a second one is refused
};

// A configuration variable holding a pair list, stored in the pair-list stream form.
class cfg_list : public cfg_var_base {
public:
    cfg_list(const GUID& guid, const string_pair_default* defaults, size_t count)
        : cfg_var_base(guid), m_list(BuildPairList(defaults, count)) {}
    string_pair_list& get() { return m_list; }
    const string_pair_list& get() const { return m_list; }
    void get_data_raw(stream_writer* out, abort_callback& abort) override { WritePairList(out, m_list, abort); }
    void set_data_raw(stream_reader* in, size_t size, abort_callback& abort) override { ReadPairList(in, m_list, abort); }

private:
    string_pair_list m_list;
};
