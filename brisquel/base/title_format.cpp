/*
 * Turns title-format patterns into text in two stages: FormatPattern compiles the pattern, then
 * FormatTrackScript evaluates the script through the player or through the track's own handle. The
 * wide-string functions work in UTF-8 inside and convert only a successful result. Of the
 * functions taking a pattern, only FormatTrackWithHook supplies the hook, so $replace_accent has
 * no effect through FormatTrack.
 */
#include "base/title_format.h"
#include "text/string_utils.h"

namespace {
wchar_t PlainLetter(wchar_t c) {
    struct range {
        wchar_t from, to, plain;
    };
    static const range kTable[] = {
        {0xC0, 0xC4, L'A'}, {0xE0, 0xE4, L'a'}, {0xC8, 0xCB, L'E'}, {0xE8, 0xEB, L'e'}, {0xCC, 0xCF, L'I'},
        {0xEC, 0xEF, L'i'}, {0xD2, 0xD6, L'O'}, {0xF2, 0xF6, L'o'}, {0xD9, 0xDC, L'U'}, {0xF9, 0xFC, L'u'},
        {0xDD, 0xDD, L'Y'}, {0xFD, 0xFD, L'y'}, {0xF1, 0xF1, L'n'},
    };
    // Bounds are inclusive: 0xE9 lies in 0xE8 to 0xEB and gives 'e', while 0xC5, just past the
    // first range, is returned unchanged.
    for (const range& r : kTable)
        if (c >= r.from && c <= r.to) return r.plain;
    return c;
}

bool SameNameNoCase(const char* name, size_t len, const char* expected) {
    size_t n = strlen(expected);
    // A length of SIZE_MAX stands for a null-terminated name. Comparing the lengths first keeps a
    // mere prefix such as "replace" from matching.
    if (len == SIZE_MAX) len = strlen(name);
    return len == n && _strnicmp(name, expected, n) == 0;
}

std::wstring ToWide(const string8& s) {
    util::utf8::string_utf16_from_utf8 w(s);
    return std::wstring(w.get_ptr(), w.length());
}

// Compiles pattern and formats it for track with hook; out is emptied on every failure.
bool FormatPattern(string8& out, const metadb_handle_ptr& track, titleformat_hook* hook, const wchar_t* pattern) {
    out.clear();
    try {
        util::utf8::string_utf8_from_utf16 utf8(pattern);
        titleformat_object_ptr script;
        if (!standard_api_create_t<titleformat_compiler>()->compile(script, utf8.get_ptr()) || !script) return false;
        // Formatting goes into a local string, so a script that fails halfway leaves nothing
        // partial in out.
        string8 result;
        if (!FormatTrackScript(track, hook, result, script)) return false;
        out.swap(result);
        return true;
    } catch (const std::exception&) {
        out.clear();
        return false;
    }
}
}  // namespace

std::wstring ReplaceAccents(std::wstring text) {
    for (wchar_t& c : text) c = PlainLetter(c);
    return text;
}

bool trackinfo_titleformat_hook::process_field(titleformat_text_out*, const char*, size_t, bool& found_flag) {
    // Declining the field leaves names such as %artist% to the player's own lookup.
    found_flag = false;
    return false;
}

bool trackinfo_titleformat_hook::process_function(titleformat_text_out* out, const char* name, size_t name_len,
                                                  titleformat_hook_function_params* params, bool& found_flag) {
    if (!SameNameNoCase(name, name_len, "replace_accent")) return false;
    if (params && params->get_param_count() == 1) {
        std::wstring plain = ReplaceAccents(ToWide(params->get_param_text(0)));
        util::utf8::string_utf8_from_utf16 utf8(plain);
        out->write(titleformat_inputtypes::unknown, utf8.get_ptr(), utf8.length());
    }
    // Counts as true also when the argument count is wrong and nothing was written.
    found_flag = true;
    return true;
}

bool FormatTrackScript(const metadb_handle_ptr& track, titleformat_hook* hook, string8& out,
                       const titleformat_object_ptr& script) {
    try {
        service_ptr_t<playback_control> pc = standard_api_create_t<playback_control>();
        if (track.is_valid()) {
            metadb_handle_ptr playing;
            // The playing track skips this branch and goes on to playback_format_title below, as
            // does an empty handle.
            if (!(pc->get_now_playing(playing) && playing == track)) {
                track->format_title(hook, out, script, nullptr);
                return true;
            }
        }
        return pc->playback_format_title(hook, out, script, nullptr, playback_control::display_level_titles);
    } catch (const std::exception&) {
        out.clear();
        return false;
    }
}

bool FormatTrack(string8& out, const metadb_handle_ptr& track, const wchar_t* pattern) {
    // An empty track must be refused here, because FormatTrackScript would format the playing
    // track in its place.
    if (!pattern || track.is_empty()) {
        out.clear();
        return false;
    }
    return FormatPattern(out, track, nullptr, pattern);
}

bool FormatTrack(std::wstring& out, const metadb_handle_ptr& track, const wchar_t* pattern) {
    string8 utf8;
    bool ok = FormatTrack(utf8, track, pattern);
    out = ok ? ToWide(utf8) : std::wstring();
    return ok;
}

bool FormatTrackWithHook(std::wstring& out, const metadb_handle_ptr& track, const wchar_t* pattern) {
    string8 utf8;
    bool ok = false;
    if (pattern) {
        // The hook lives on the stack, which is enough because the script is evaluated before
        // FormatPattern returns.
        trackinfo_titleformat_hook hook(track);
        ok = FormatPattern(utf8, track, &hook, pattern);
    }
    out = ok ? ToWide(utf8) : std::wstring();
    return ok;
}
