// Track handles of the stand-in player and the sidecar files that describe local tracks.
//
// A local track "C:\music\song.mp3" is described by "C:\music\song.mp3.tags", UTF-8 text of `key=value`
// lines: each line one tag value (a repeated key adds a value), "length=215.5" the length in seconds (a
// number of at most 32 characters, blanks around it aside; anything else is no length),
// "@name=value" a technical field, '#' starts a comment line. In values, "\n", "\r", "\t" and "\\" stand
// for a line feed, carriage return, tab and backslash, so multi-line tags (lyrics) stay on one line.
#pragma once
#include "host.h"

namespace tf {
class field_source;
}

namespace host {

bool parse_track_description(const string8& text, file_info& out);  // false: nothing usable in it
string8 format_track_description(const file_info& info);
// "file://C:\a\b.mp3" -> L"C:\a\b.mp3.tags"; false for a location that is not a local file.
bool sidecar_path(const char* location, std::wstring& out);

// "C:\a\Demo Song.mp3" -> "Demo Song" (no folder, no extension); works for any location.
string8 file_title_of(const char* location);
// "m:ss" or "h:mm:ss"
string8 format_length(double seconds);
// The seconds rounded to a whole number, in digits (0 for none).
string8 format_whole_seconds(double seconds);

class track_handle;

class track_store {
public:
    explicit track_store(player_host& h) : m_host(h) {}
    ~track_store();
    // One handle object per location and subsong; a plain local path becomes "file://...".
    metadb_handle_ptr handle(const char* location, uint32_t subsong = 0);
    // Rewrites the track's sidecar from info (tag saving); throws exception_io on failure. The playing
    // track's listeners get on_playback_edited.
    void write_tags(const metadb_handle_ptr& track, const file_info& info);
    // Information for a track without a sidecar (e.g. a stream entry of a playlist).
    void set_info_hint(const metadb_handle_ptr& track, const file_info& info);
    void forget_cached_info(const metadb_handle_ptr& track);  // re-read the sidecar on next use
    void clear();

    // Tracks added by a script or a test; start() plays from this list unless a playlist takes over.
    std::vector<metadb_handle_ptr>& list() { return m_list; }

private:
    player_host& m_host;
    std::mutex m_lock;
    std::map<std::pair<string8, uint32_t>, metadb_handle_ptr> m_handles;
    std::vector<metadb_handle_ptr> m_list;
};

// What title formatting sees of a track: its tags, dynamic (stream) information over them when given,
// the player's own fields and the components' display fields. With a playback time (the playing track)
// %playback_time%, %playback_time_seconds% and %playback_time_remaining% exist too.
bool format_track(player_host& h, metadb_handle* track, const file_info* dynamic, titleformat_hook* hook, string8& out,
                  const titleformat_object_ptr& script, titleformat_text_filter* filter, double playback_time = -1);
// Compiles a pattern with the player's title-format engine; empty for a malformed pattern.
titleformat_object_ptr compile_title_format(const char* pattern);

}  // namespace host
