// The player's core service interfaces: console, files, track handles, title formatting, playback and its
// callbacks, start/stop hooks, version records, main-thread callbacks, popups and MD5.
#pragma once
#include "api.h"
#include <functional>
#include <map>
#include <unordered_map>

// ---------------------------------------------------------------------------------------------------------
// Console: one line per call, from any thread.
class console : public service_base {
    FB_DECLARE_SERVICE(console, service_base, {0x6163961f, 0x9a54, 0x4683, {0xab, 0xd4, 0xb2, 0xa6, 0xb5, 0x36, 0x99, 0xea}})
public:
    virtual void print_line(const char* text) = 0;
    static void print(const char* text);
    // Hands over only the character pointer, so an embedded NUL ends the text as the callee sees
    // it.
    static void print(const string8& text) { print(text.c_str()); }
    // The attribute lets GCC and Clang check the arguments against the format. It counts from 1
    // because a static member has no hidden this argument.
    static void printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
};

// ---------------------------------------------------------------------------------------------------------
// Files

struct t_filestats {
    // Both defaults mean unknown, so a default-constructed record claims nothing. A size of 0 is a
    // real value, an empty file, and must not be used for "unknown".
    uint64_t m_size = UINT64_MAX;       // UINT64_MAX: unknown
    uint64_t m_timestamp = 0;           // FILETIME ticks; 0 unknown
};
// Equals the default of t_filestats::m_size, so a result of file::get_size can be stored there
// without translation.
static constexpr uint64_t filesize_invalid = UINT64_MAX;

class file : public service_base, public stream_reader, public stream_writer {
    FB_DECLARE_SERVICE(file, service_base, {0x5b0b90ab, 0xb3c3, 0x4284, {0xb7, 0x95, 0x5f, 0x27, 0x83, 0x55, 0x75, 0x5a}})
public:
    virtual uint64_t get_size(abort_callback& abort) = 0;  // filesize_invalid when unknown
    virtual uint64_t get_position(abort_callback& abort) = 0;
    virtual void seek(uint64_t position, abort_callback& abort) = 0;  // exception_io_object_not_seekable
    // Ask this before relying on seek, which reports a source that cannot seek by throwing.
    virtual bool can_seek() = 0;
    virtual bool get_content_type(string8& out) = 0;
    virtual bool is_remote() = 0;
    virtual t_filestats get_stats(abort_callback& abort) = 0;
    virtual void reopen(abort_callback& abort) = 0;
    virtual void resize(uint64_t size, abort_callback& abort) = 0;
    // Whole content, at most max_bytes (else exception_io_data).
    std::vector<uint8_t> read_all(abort_callback& abort, size_t max_bytes = SIZE_MAX) { return read_till_eof(abort, max_bytes); }
};
typedef service_ptr_t<file> file_ptr;

class directory_callback {
public:
    // false stops the listing
    virtual bool on_entry(const char* url, bool is_subdirectory, const t_filestats& stats, abort_callback& abort) = 0;

protected:
    // Protected and non-virtual: code holding only the interface cannot delete the object. Whoever
    // made the callback keeps ownership, so it can live on the stack of the function that starts
    // the listing.
    ~directory_callback() {}
};

class filesystem : public service_base {
    FB_DECLARE_SERVICE(filesystem, service_base, {0x3dcbeb57, 0xbe73, 0x434e, {0x99, 0x89, 0xf5, 0x02, 0x57, 0xdd, 0xc6, 0x7d}})
public:
    enum t_open_mode { open_mode_read, open_mode_write_existing, open_mode_write_new };
    virtual bool is_our_path(const char* path) = 0;
    virtual bool get_canonical_path(const char* path, string8& out) = 0;
    virtual bool get_display_path(const char* path, string8& out) = 0;
    // The opened file comes back in out. There is no return value to test, so a failure has to
    // arrive as an exception.
    virtual void open(file_ptr& out, const char* path, t_open_mode mode, abort_callback& abort) = 0;
    virtual void remove(const char* path, abort_callback& abort) = 0;
    virtual void move(const char* from, const char* to, abort_callback& abort) = 0;
    virtual bool is_remote(const char* path) = 0;
    virtual void get_stats(const char* path, t_filestats& stats, bool& is_writeable, abort_callback& abort) = 0;
    virtual void create_directory(const char* path, abort_callback& abort) = 0;
    virtual void list_directory(const char* path, directory_callback& out, abort_callback& abort) = 0;
    virtual bool supports_content_types() = 0;
    virtual bool relative_path_create(const char* file_path, const char* playlist_path, string8& out) = 0;
    virtual bool relative_path_parse(const char* relative_path, const char* playlist_path, string8& out) = 0;

    // Statics over every filesystem service: components' first, then the player's own. Every failure
    // is an exception.
    static void g_open(file_ptr& out, const char* path, t_open_mode mode, abort_callback& abort);
    // Shorthand for g_open with the mode fixed; it adds no handling, so the exceptions of g_open
    // pass straight through.
    static void g_open_read(file_ptr& out, const char* path, abort_callback& abort) { g_open(out, path, open_mode_read, abort); }
    static bool g_exists(const char* path, abort_callback& abort);
    static void g_create_directory(const char* path, abort_callback& abort);
    static void g_remove(const char* path, abort_callback& abort);
    static void g_get_stats(const char* path, t_filestats& stats, bool& is_writeable, abort_callback& abort);
    static void g_list_directory(const char* path, directory_callback& out, abort_callback& abort);
    // "file://C:\x" -> "C:\x"; false when no filesystem claims the path (out is the path unchanged).
    static bool g_get_display_path(const char* path, string8& out);
    static bool g_get_canonical_path(const char* path, string8& out);
    static bool g_get_interface(service_ptr_t<filesystem>& out, const char* path);
};

// ---------------------------------------------------------------------------------------------------------
// Track information

// Positions of names in a list, the names compared without case as _stricmp does in the C locale (A-Z
// only), so that finding a name does not walk the list.
class folded_name_index {
public:
    // Folds the name and looks it up by hash. SIZE_MAX means absent, because 0 is the valid
    // position of the first entry.
    size_t find(const char* name) const {
        auto it = m_positions.find(fold(name));
        return it == m_positions.end() ? SIZE_MAX : it->second;
    }
    // emplace leaves an existing key alone: after inserting "Title" at 0, inserting "TITLE" at 3
    // still finds 0. The callers here look the name up first and insert only when it is absent.
    void insert(const char* name, size_t position) { m_positions.emplace(fold(name), position); }
    // The entry at position left the list; the ones after it move down.
    void erase(const char* name, size_t position) {
        // name must be the one stored at position, since the key is removed by name and the others
        // are shifted by position. With artist 0, title 1 and date 2, erasing title at 1 leaves
        // artist 0 and date 1.
        m_positions.erase(fold(name));
        // Visits the whole map, so a removal costs time linear in the number of names while a
        // lookup does not. The map's order is irrelevant because each position is adjusted on its
        // own.
        for (auto& e : m_positions)
            if (e.second > position) e.second--;
    }
    // Must accompany clearing the list that the positions refer to, or find would return positions
    // past its end.
    void clear() { m_positions.clear(); }

private:
    // Makes the key used for storing and for looking up, so both sides agree on case. Bytes
    // outside A-Z are kept, which leaves multi-byte UTF-8 sequences intact: accented capitals stay
    // distinct from their small forms.
    static string8 fold(const char* name) {
        string8 out(name);
        // Iterates by reference to change the copy in place. 'T' is 84, and 84 - 65 + 97 gives
        // 116, which is 't'.
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        return out;
    }
    std::unordered_map<string8, size_t> m_positions;
};

// Tags (names compared without case, several values each), technical fields and a length.
class file_info_impl {
public:
    // name keeps the spelling it was first added with; only the index holds the folded form.
    // values stay in the order they were added.
    struct meta_entry {
        string8 name;
        std::vector<string8> values;
    };
    size_t meta_get_count() const { return m_meta.size(); }
    // i must be below meta_get_count(), as vector indexing is unchecked. The pointer refers to
    // text inside this object, so copy it before changing the tags.
    const char* meta_enum_name(size_t i) const { return m_meta[i].name.c_str(); }
    size_t meta_enum_value_count(size_t i) const { return m_meta[i].values.size(); }
    // Neither index is checked here, unlike in meta_get, so take both bounds from the matching
    // count methods.
    const char* meta_enum_value(size_t i, size_t v) const { return m_meta[i].values[v].c_str(); }
    // The position holds only until a field is removed, because later fields then move down.
    // meta_set also removes the field before adding it again.
    size_t meta_find(const char* name) const { return m_meta_index.find(name); }
    bool meta_exists(const char* name) const { return meta_find(name) != SIZE_MAX; }
    // A missing field counts as 0 values, so a loop up to this count needs no separate existence
    // test.
    size_t meta_get_value_count(const char* name) const {
        size_t i = meta_find(name);
        return i == SIZE_MAX ? 0 : m_meta[i].values.size();
    }
    // nullptr means no such field or no such value; a value that is present but empty gives ""
    // instead.
    const char* meta_get(const char* name, size_t index) const {
        size_t i = meta_find(name);
        // The SIZE_MAX test has to come first: it stops the second test from indexing m_meta with
        // an absent position.
        if (i == SIZE_MAX || index >= m_meta[i].values.size()) return nullptr;
        return m_meta[i].values[index].c_str();
    }
    // Replaces every value of the field; an empty value list removes it.
    void meta_set(const char* name, const char* value) { meta_remove_field(name); meta_add(name, value); }
    // A length of SIZE_MAX means NUL-terminated text, measured with strlen. With any other length
    // the text needs no terminator: "TITLE=x" with a name length of 5 gives the field "TITLE".
    void meta_set_ex(const char* name, size_t name_len, const char* value, size_t value_len) {
        // The bounded copies are temporaries that live until the whole call ends, so their c_str()
        // pointers stay valid throughout meta_set.
        meta_set(string8(name, name_len == SIZE_MAX ? strlen(name) : name_len).c_str(),
                 string8(value, value_len == SIZE_MAX ? strlen(value) : value_len).c_str());
    }
    // Appends a value and keeps those already there. Adding to "artist" when "Artist" exists gives
    // that field a second value and keeps its first spelling.
    void meta_add(const char* name, const char* value) {
        size_t i = meta_find(name);
        if (i == SIZE_MAX) {
            // The size before push_back is the position the new entry will take: with 3 fields
            // present, the new one is number 3.
            i = m_meta.size();
            // Starts without values so that the push_back at the end serves both a new field and
            // an existing one.
            m_meta.push_back({name, {}});
            m_meta_index.insert(name, i);
        }
        m_meta[i].values.push_back(value);
    }
    void meta_remove_field(const char* name) {
        size_t i = meta_find(name);
        // Removing an absent field changes nothing, which is what lets meta_set call this without
        // checking.
        if (i == SIZE_MAX) return;
        // The index goes first because name may point into the entry being removed, as it does
        // when it came from meta_enum_name; erasing the entry ends that string.
        m_meta_index.erase(name, i);
        // The vector moves later entries down by one, matching the shift just made in the index.
        m_meta.erase(m_meta.begin() + i);
    }
    // Clears list and index together; positions left in the index would make meta_find report
    // fields in an empty list.
    void meta_remove_all() {
        m_meta.clear();
        m_meta_index.clear();
    }

    // Technical fields hold one value per name, so they are kept as simple pairs and have no value
    // counts.
    size_t info_get_count() const { return m_info.size(); }
    const char* info_enum_name(size_t i) const { return m_info[i].first.c_str(); }
    const char* info_enum_value(size_t i) const { return m_info[i].second.c_str(); }
    // nullptr when the field is absent. Otherwise the pointer is into the stored value and does
    // not outlast a change to that field.
    const char* info_get(const char* name) const {
        size_t i = m_info_index.find(name);
        return i == SIZE_MAX ? nullptr : m_info[i].second.c_str();
    }
    // Overwrites an existing field where it stands, keeping its position and spelling. meta_set
    // differs: it moves the field to the end and takes the new spelling.
    void info_set(const char* name, const char* value) {
        size_t i = m_info_index.find(name);
        if (i != SIZE_MAX) {
            m_info[i].second = value;
            return;
        }
        // Must precede the emplace_back, while the size still equals the position the new pair is
        // about to take.
        m_info_index.insert(name, m_info.size());
        m_info.emplace_back(name, value);
    }
    void info_remove(const char* name) {
        size_t i = m_info_index.find(name);
        if (i == SIZE_MAX) return;
        // As with tags, the index is updated before the pair goes, since name may come from
        // info_enum_name and point into that pair.
        m_info_index.erase(name, i);
        m_info.erase(m_info.begin() + i);
    }
    double get_length() const { return m_length; }
    void set_length(double seconds) { m_length = seconds; }
    // Returns the object to its freshly constructed state, so one instance can be refilled for
    // several tracks without old fields showing through.
    void reset() {
        meta_remove_all();
        m_info.clear();
        m_info_index.clear();
        m_length = 0;
    }

private:
    // Display order of the tags. Adding appends to it, and removing closes the gap.
    std::vector<meta_entry> m_meta;
    // Holds the folded name of each m_meta entry with its position. Any code that adds, removes or
    // moves an entry must update both, or lookups reach the wrong field.
    folded_name_index m_meta_index;
    std::vector<std::pair<string8, string8>> m_info;
    // Keeps the same agreement with m_info that m_meta_index keeps with m_meta.
    folded_name_index m_info_index;
    double m_length = 0;
};
// file_info is this concrete class and not an interface, so copying one copies all its tags,
// fields and length.
typedef file_info_impl file_info;

// Declared ahead because metadb_handle::format_title names these types before their definitions
// further down.
class titleformat_object;
class titleformat_hook;
class titleformat_text_filter;

class metadb_handle : public service_base {
    FB_DECLARE_SERVICE(metadb_handle, service_base, {0xdf203e9c, 0x1742, 0x4f71, {0x87, 0x84, 0xda, 0xc5, 0x57, 0xa7, 0xde, 0xc0}})
public:
    virtual const char* get_path() const = 0;  // UTF-8 location, "file://C:\..." for local files
    // Tells apart tracks that share one path, so a track is identified by path and subsong
    // together.
    virtual uint32_t get_subsong_index() const = 0;
    virtual double get_length() = 0;           // seconds; 0 when unknown
    virtual bool get_info(file_info& out) = 0;  // false when nothing is known of the track
    virtual t_filestats get_filestats() = 0;
    virtual bool format_title(titleformat_hook* hook, string8& out, const service_ptr_t<titleformat_object>& script,
                              titleformat_text_filter* filter) = 0;
};
typedef service_ptr_t<metadb_handle> metadb_handle_ptr;
typedef std::vector<metadb_handle_ptr> metadb_handle_list;

class metadb : public service_base {
    FB_DECLARE_SERVICE(metadb, service_base, {0xe47068af, 0x7754, 0x4928, {0xa3, 0x1e, 0x5f, 0x3e, 0x46, 0x93, 0xa3, 0x0d}})
public:
    // One handle object per location and subsong.
    virtual void handle_create(metadb_handle_ptr& out, const char* path, uint32_t subsong) = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Title formatting

namespace titleformat_inputtypes {
static constexpr GUID meta = {0xe9a3bb3b, 0x2d3a, 0x4d7c, {0x91, 0x19, 0x07, 0x7a, 0x95, 0x33, 0x51, 0x10}};
static constexpr GUID unknown = {0x673aa1cd, 0xa7a8, 0x40c8, {0xbf, 0x9b, 0x34, 0x37, 0x99, 0x29, 0x16, 0x3b}};
}  // namespace titleformat_inputtypes

class titleformat_text_out {
public:
    // A len of SIZE_MAX stands for NUL-terminated text, which write_int relies on when it leaves
    // the argument out.
    virtual void write(const GUID& input_type, const char* data, size_t len = SIZE_MAX) = 0;
    // The decimal text is a temporary that ends with this statement, so write must consume or copy
    // it before returning. A value of -5 is written as "-5".
    void write_int(const GUID& input_type, int64_t value) { write(input_type, std::to_string(value).c_str()); }

protected:
    ~titleformat_text_out() {}
};

class titleformat_text_filter {
public:
    // Receives the output string itself along with each piece, so the filter decides what is
    // added: the text as it is, a changed form, or nothing. Use len to find the end of data.
    virtual void write(const GUID& input_type, string8& out, const char* data, size_t len) = 0;

protected:
    ~titleformat_text_filter() {}
};

class titleformat_hook_function_params {
public:
    virtual size_t get_param_count() = 0;
    // Gives a pointer and a length. Go by the length, as the signature promises no terminator.
    virtual void get_param(size_t index, const char*& text, size_t& len) = 0;
    // Copies the argument into its own string, for callers that need a terminator or want to keep
    // the text. index counts from 0 and must be below get_param_count().
    string8 get_param_text(size_t index) {
        // Left unset because get_param takes both by reference and fills them in.
        const char* p; size_t n;
        get_param(index, p, n);
        return string8(p, n);
    }

protected:
    ~titleformat_hook_function_params() {}
};

// Consulted before the player's own fields and functions. Return true when handled; found_flag tells
// whether the result counts as found for $if and [...].
class titleformat_hook {
public:
    // The two answers are separate: returning true with found_flag false means the field is
    // handled but counts as missing, so a surrounding [...] is dropped. Compare name over name_len
    // characters.
    virtual bool process_field(titleformat_text_out* out, const char* name, size_t name_len, bool& found_flag) = 0;
    virtual bool process_function(titleformat_text_out* out, const char* name, size_t name_len,
                                  titleformat_hook_function_params* params, bool& found_flag) = 0;

protected:
    ~titleformat_hook() {}
};

// Adds no methods of its own: callers only keep the compiled script and pass it back to
// format_title or playback_format_title.
class titleformat_object : public service_base {
    FB_DECLARE_SERVICE(titleformat_object, service_base, {0x5cdcb7bd, 0xde45, 0x439e, {0xb9, 0xec, 0x86, 0x3c, 0x22, 0xba, 0xec, 0x13}})
};
typedef service_ptr_t<titleformat_object> titleformat_object_ptr;

// Compiling is separate from formatting, so a pattern can be compiled once and its object used for
// many tracks.
class titleformat_compiler : public service_base {
    FB_DECLARE_SERVICE(titleformat_compiler, service_base, {0x12a60476, 0xe4fa, 0x4248, {0xa0, 0xd4, 0x9a, 0xa3, 0x53, 0x40, 0x7b, 0x8f}})
public:
    // false (and out empty) for a malformed pattern
    virtual bool compile(titleformat_object_ptr& out, const char* pattern) = 0;
};

// Extra fields for the player's title formatting.
class metadb_display_field_provider : public service_base {
    FB_DECLARE_SERVICE(metadb_display_field_provider, service_base, {0x5923fa2a, 0x504b, 0x4022, {0xb2, 0x86, 0x00, 0x22, 0x75, 0x38, 0x45, 0x5e}})
public:
    // Indexes from 0 to this count minus 1 name the same field in get_field_name and
    // process_field, so both methods must number the fields alike.
    virtual uint32_t get_field_count() = 0;
    virtual void get_field_name(uint32_t index, string8& out) = 0;
    // false: the field is missing for this track
    virtual bool process_field(uint32_t index, metadb_handle* track, titleformat_text_out* out) = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Playback

class playback_control : public service_base {
    FB_DECLARE_SERVICE(playback_control, service_base, {0x80cf62d3, 0x8941, 0x4896, {0xa3, 0x00, 0x80, 0x18, 0x8d, 0x94, 0x7d, 0x44}})
public:
    // The values run from 0 to 6 in this order, so a command inserted in the middle would renumber
    // those after it.
    enum t_track_command { track_command_default = 0, track_command_play, track_command_next, track_command_prev,
                           track_command_settrack, track_command_rand, track_command_resume };
    enum t_stop_reason { stop_reason_user = 0, stop_reason_eof, stop_reason_starting_another, stop_reason_shutting_down };
    enum t_display_level { display_level_none = 0, display_level_basic, display_level_titles, display_level_all };

    // Test the result before using out, as there may be no playing track.
    virtual bool get_now_playing(metadb_handle_ptr& out) = 0;
    virtual bool is_playing() = 0;
    virtual bool is_paused() = 0;
    virtual double playback_get_position() = 0;  // seconds
    virtual double playback_get_length() = 0;
    // With no arguments this is an unpaused track_command_play. Default arguments of a virtual
    // method follow the static type of the call, so an override should repeat the same ones.
    virtual void start(t_track_command cmd = track_command_play, bool paused = false) = 0;
    virtual void stop() = 0;
    // Takes the wanted state and does not toggle; a toggling caller passes !is_paused().
    virtual void pause(bool state) = 0;
    virtual void playback_seek(double seconds) = 0;
    // Formats the playing track with its dynamic (stream) information; false when nothing plays.
    virtual bool playback_format_title(titleformat_hook* hook, string8& out, const titleformat_object_ptr& script,
                                       titleformat_text_filter* filter, t_display_level level) = 0;
};

// Component-implemented; the player calls only the events named in get_flags().
class play_callback_static : public service_base {
    FB_DECLARE_SERVICE(play_callback_static, service_base, {0x8e4eed7a, 0xc6b8, 0x49c7, {0x99, 0xfe, 0x97, 0xe0, 0x4a, 0xaa, 0x63, 0xa8}})
public:
    // One bit for each callback below, combined with |: new track and stop together are 2 | 4 = 6.
    enum {
        flag_on_playback_starting = 1 << 0,
        flag_on_playback_new_track = 1 << 1,
        flag_on_playback_stop = 1 << 2,
        flag_on_playback_seek = 1 << 3,
        flag_on_playback_pause = 1 << 4,
        flag_on_playback_edited = 1 << 5,
        flag_on_playback_dynamic_info = 1 << 6,
        flag_on_playback_dynamic_info_track = 1 << 7,
        flag_on_playback_time = 1 << 8,
        flag_on_volume_change = 1 << 9,
    };
    // The one method a component has to supply, since the callbacks have empty bodies. Overriding
    // a callback without naming its flag here has no effect, because the player never calls it.
    virtual unsigned get_flags() = 0;
    virtual void on_playback_starting(playback_control::t_track_command cmd, bool paused) {}
    virtual void on_playback_new_track(metadb_handle_ptr track) {}
    virtual void on_playback_stop(playback_control::t_stop_reason reason) {}
    virtual void on_playback_seek(double time) {}
    virtual void on_playback_pause(bool state) {}
    virtual void on_playback_edited(metadb_handle_ptr track) {}
    // info is passed by reference, so copy whatever is needed after the callback returns.
    virtual void on_playback_dynamic_info(const file_info& info) {}
    virtual void on_playback_dynamic_info_track(const file_info& info) {}
    virtual void on_playback_time(double time) {}
    virtual void on_volume_change(float db) {}
};

// ---------------------------------------------------------------------------------------------------------
// Start and stop hooks, version records

class initquit : public service_base {
    FB_DECLARE_SERVICE(initquit, service_base, {0x113773c4, 0xb387, 0x4b48, {0x8b, 0xdf, 0xab, 0x58, 0xbc, 0x6c, 0xe5, 0x38}})
public:
    // Both hooks have empty bodies, so a component overrides just the one it needs.
    virtual void on_init() {}
    virtual void on_quit() {}
};

class componentversion : public service_base {
    FB_DECLARE_SERVICE(componentversion, service_base, {0x10bb3ebd, 0xddf7, 0x4975, {0xa3, 0xcc, 0x23, 0x08, 0x48, 0x29, 0x45, 0x3e}})
public:
    virtual void get_file_name(string8& out) = 0;
    virtual void get_component_name(string8& out) = 0;
    virtual void get_component_version(string8& out) = 0;
    virtual void get_about_message(string8& out) = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Main-thread callbacks: run in order from the player's message loop, after the current callback returns.

class main_thread_callback : public service_base {
    FB_DECLARE_SERVICE(main_thread_callback, service_base, {0x9af9cfcb, 0xbe74, 0x488b, {0x8a, 0x79, 0x7f, 0xad, 0x60, 0x2d, 0x29, 0x2a}})
public:
    // Code that queues a callback cannot count on its effects before returning to the message
    // loop. State may change in between, so check again here whatever was true when it was queued.
    virtual void callback_run() = 0;
};

class main_thread_callback_manager : public service_base {
    FB_DECLARE_SERVICE(main_thread_callback_manager, service_base, {0x88953c54, 0xc984, 0x458a, {0x96, 0x83, 0xc7, 0x81, 0xbd, 0xd7, 0xa4, 0x91}})
public:
    virtual void add_callback(service_ptr_t<main_thread_callback> cb) = 0;  // any thread
};
// Runs f on the main thread later.
void fb_main_thread_post(std::function<void()> f);

// ---------------------------------------------------------------------------------------------------------
// Popups (never block the caller) and MD5

class popup_message : public service_base {
    FB_DECLARE_SERVICE(popup_message, service_base, {0xcf2701ed, 0xc9cc, 0x479f, {0x98, 0x17, 0x78, 0xdc, 0xcc, 0x68, 0x63, 0xda}})
public:
    enum t_icon { icon_information = 0, icon_error, icon_query };
    virtual void show(const char* message, const char* title, t_icon icon) = 0;
    static void g_show(const char* message, const char* title, t_icon icon = icon_information);
};

struct hasher_md5_result {
    // The raw digest, first byte first; to_hex and as_guid are two views of these same bytes.
    uint8_t m_data[16];
    string8 to_hex() const;  // lower-case
    // On a little-endian machine the bytes 01 02 03 04 become the first GUID field 0x04030201, so
    // the GUID printed in its usual form does not read like to_hex().
    GUID as_guid() const;    // the 16 bytes as a GUID in memory order
};
class hasher_md5 : public service_base {
    FB_DECLARE_SERVICE(hasher_md5, service_base, {0x4b897ec8, 0xa2f9, 0x478d, {0xa9, 0x5e, 0x1a, 0x21, 0x10, 0xa4, 0x00, 0x78}})
public:
    // Hashes one complete buffer per call. There is no way to feed it in parts, so the data must
    // be in memory as a whole.
    virtual hasher_md5_result process_single(const void* data, size_t size) = 0;
    // Hashes the characters without the terminating NUL: "abc" is 3 bytes. s must not be null,
    // because strlen reads it.
    hasher_md5_result process_single_string(const char* s) { return process_single(s, strlen(s)); }
};
