// Track handles, their sidecar descriptions, title formatting of tracks and the metadb and
// titleformat_compiler services.
#include "host_tracks.h"
#include "host_playback.h"
#include "titleformat_engine.h"
#include <cmath>
#include <cstdio>

namespace host {

// ---------------------------------------------------------------------------------------------------------
// Sidecar text

namespace {
// 16 MiB, the size limit load() passes when it reads a sidecar.
const size_t kMaxSidecar = 16u << 20;
const char kByteOrderMark[] = "\xEF\xBB\xBF";

// Undoes escape(). An unknown pair such as \q and a lone backslash at the end stay as they are, so
// a hand-written C:\music survives, while C:\temp gets a tab in place of \t.
string8 unescape(const string8& v) {
    string8 out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); i++) {
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        char c = v[++i];
        switch (c) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        default: out += '\\'; out += c; break;
        }
    }
    return out;
}

// Doubling the backslash is what makes this reversible: a backslash followed by the letter n is
// written as \\n and read back as those two characters, not as a line feed.
string8 escape(const string8& v) {
    string8 out;
    out.reserve(v.size());
    for (char c : v) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
    return out;
}

string8 trim(const string8& s) {
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == string8::npos ? string8() : s.substr(a, b - a + 1);
}

// A length is a whole, short number: strtod takes time quadratic in the digits after a point, and a
// sidecar may be 16 MiB long. 32 characters hold everything format_track_description writes.
const size_t kMaxLengthText = 32;

bool parse_length(const string8& value, double& out) {
    string8 t = trim(value);
    if (t.empty() || t.size() > kMaxLengthText) return false;
    char* stop = nullptr;
    double v = strtod(t.c_str(), &stop);
    if (stop != t.c_str() + t.size() || !std::isfinite(v) || v < 0) return false;
    out = v;
    return true;
}

// Accepts names that keep their place at the start of a line: '#' would turn it into a comment,
// '@' into a technical field, '=' would end the name early, and outer blanks would be trimmed on
// reading.
bool usable_name(const string8& n) {
    return !n.empty() && n[0] != '#' && n[0] != '@' && n.find_first_of("=\r\n") == string8::npos && trim(n) == n;
}

}  // namespace

bool parse_track_description(const string8& text, file_info& out) {
    out.reset();
    bool any = false;
    size_t pos = 0;
    if (text.compare(0, 3, kByteOrderMark) == 0) pos = 3;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == string8::npos) end = text.size();
        string8 line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (trim(line).empty() || trim(line)[0] == '#') continue;
        size_t eq = line.find('=');
        if (eq == string8::npos) continue;
        string8 key = trim(line.substr(0, eq)), value = unescape(line.substr(eq + 1));
        if (key.empty()) continue;
        if (_stricmp(key.c_str(), "length") == 0) {
            double len = 0;
            if (parse_length(value, len)) out.set_length(len), any = true;
        } else if (key[0] == '@') {
            if (key.size() > 1) out.info_set(key.c_str() + 1, value.c_str()), any = true;
        } else {
            out.meta_add(key.c_str(), value.c_str());
            any = true;
        }
    }
    return any;
}

string8 format_track_description(const file_info& info) {
    string8 out;
    for (size_t i = 0; i < info.meta_get_count(); i++) {
        string8 name = info.meta_enum_name(i);
        if (!usable_name(name)) continue;
        for (size_t v = 0; v < info.meta_enum_value_count(i); v++) out += name + "=" + escape(info.meta_enum_value(i, v)) + "\n";
    }
    if (info.get_length() > 0) {
        char buf[64];
        snprintf(buf, sizeof(buf), "%.15g", info.get_length());
        double back = 0;
        // Near the largest double, 15 digits round up past it: 17 always read back.
        if (!parse_length(buf, back)) snprintf(buf, sizeof(buf), "%.17g", info.get_length());
        out += string8("length=") + buf + "\n";
    }
    for (size_t i = 0; i < info.info_get_count(); i++) {
        string8 name = info.info_enum_name(i);
        if (usable_name(name)) out += "@" + name + "=" + escape(info.info_enum_value(i)) + "\n";
    }
    // A first name that begins with U+FEFF would be read as a byte-order mark: one goes in front of it.
    if (out.compare(0, 3, kByteOrderMark) == 0) out.insert(0, kByteOrderMark);
    return out;
}

bool sidecar_path(const char* location, std::wstring& out) {
    std::wstring p;
    if (!local_path_from_location(location, p)) return false;
    out = p + L".tags";
    return true;
}

string8 file_title_of(const char* location) {
    string8 s = location ? location : "";
    size_t slash = s.find_last_of("\\/");
    if (slash != string8::npos) s = s.substr(slash + 1);
    size_t dot = s.rfind('.');
    // Only the last extension goes: "a.b.mp3" gives "a.b". A name whose only dot comes first, such
    // as ".mp3", is kept whole. The folder is cut off before this, so a dot in a folder name does
    // no harm.
    if (dot != string8::npos && dot > 0) s = s.substr(0, dot);
    return s;
}

namespace {
// Past this, seconds no longer fit an unsigned long long: they are counted in doubles, which are whole
// numbers there (the hours then as near as a double comes).
const double kCountedSeconds = 1.8e19;
}  // namespace

string8 format_length(double seconds) {
    double r = seconds > 0 ? std::round(seconds) : 0;
    char buf[400];  // the largest double has 309 digits
    if (r >= kCountedSeconds) {
        double in_hour = std::fmod(r, 3600);
        snprintf(buf, sizeof(buf), "%.0f:%02d:%02d", std::round((r - in_hour) / 3600), (int)in_hour / 60, (int)in_hour % 60);
        return buf;
    }
    unsigned long long t = (unsigned long long)r;
    if (t >= 3600) snprintf(buf, sizeof(buf), "%llu:%02llu:%02llu", t / 3600, (t / 60) % 60, t % 60);
    else snprintf(buf, sizeof(buf), "%llu:%02llu", t / 60, t % 60);
    return buf;
}

string8 format_whole_seconds(double seconds) {
    double r = seconds > 0 ? std::round(seconds) : 0;
    if (r < kCountedSeconds) return std::to_string((unsigned long long)r);
    char buf[400];
    snprintf(buf, sizeof(buf), "%.0f", r);
    return buf;
}

// ---------------------------------------------------------------------------------------------------------
// Handles

class track_handle : public metadb_handle {
    // A handle reads its sidecar at the first question about the track and answers from the cached
    // copy afterwards. m_lock guards that cache; path and subsong never change and are read
    // without it. The service GUID lets as_track() recognise handles of this class.
    FB_DECLARE_SERVICE_EXTENSION(track_handle, metadb_handle,
                                 {0x3f0c7a51, 0x6b2e, 0x4d8a, {0x9e, 0x41, 0x27, 0xc5, 0x0d, 0x93, 0x6a, 0x18}})
public:
    track_handle(string8 path, uint32_t subsong) : m_path(std::move(path)), m_subsong(subsong) {}
    const char* get_path() const override { return m_path.c_str(); }
    uint32_t get_subsong_index() const override { return m_subsong; }
    double get_length() override {
        std::lock_guard<std::mutex> l(m_lock);
        load();
        return m_known ? m_info.get_length() : 0;
    }
    // Returns false and leaves out untouched when nothing is known about the track.
    bool get_info(file_info& out) override {
        std::lock_guard<std::mutex> l(m_lock);
        load();
        if (m_known) out = m_info;
        return m_known;
    }
    t_filestats get_filestats() override {
        std::lock_guard<std::mutex> l(m_lock);
        load();
        return m_stats;
    }
    // m_lock must not be held here: format_track calls get_info, which takes it, and std::mutex is
    // not recursive. No playback time is passed, so the %playback_time% fields do not exist in
    // this call.
    bool format_title(titleformat_hook* hook, string8& out, const titleformat_object_ptr& script,
                      titleformat_text_filter* filter) override {
        player_host* h = player_host::current();
        if (!h) return false;
        return format_track(*h, this, nullptr, hook, out, script, filter);
    }

    void set_info(const file_info& info, bool hint) {
        std::lock_guard<std::mutex> l(m_lock);
        m_info = info;
        m_known = m_loaded = true;
        // Once set, the hint mark stays, even when write_tags stores information later with hint
        // false.
        m_hinted = m_hinted || hint;
    }
    void forget() {
        std::lock_guard<std::mutex> l(m_lock);
        // Hinted information is kept because it came from a caller and might not be found again in
        // a sidecar. For other tracks the next query runs load() again.
        if (!m_hinted) m_loaded = false;
    }

private:
    // The caller holds m_lock.
    void load() {
        if (m_loaded) return;
        // Set before the work, so that a track without a sidecar or a local path is looked up once
        // and not at every query.
        m_loaded = true;
        m_known = false;
        m_info.reset();
        std::wstring file, side;
        if (!local_path_from_location(m_path.c_str(), file) || !sidecar_path(m_path.c_str(), side)) return;
        WIN32_FILE_ATTRIBUTE_DATA d;
        if (GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &d)) {
            // Windows gives the size in two 32-bit halves: high 1 and low 0 mean 4294967296 bytes.
            // The timestamp is joined the same way and stays in FILETIME units of 100 ns.
            m_stats.m_size = ((uint64_t)d.nFileSizeHigh << 32) | d.nFileSizeLow;
            m_stats.m_timestamp = ((uint64_t)d.ftLastWriteTime.dwHighDateTime << 32) | d.ftLastWriteTime.dwLowDateTime;
        }
        string8 text;
        if (read_whole_file(side, kMaxSidecar, text)) {
            parse_track_description(text, m_info);
            // The parser's result is not used: a sidecar that could be read makes the track known
            // even if it holds no usable line.
            m_known = true;
        }
    }

    string8 m_path;
    uint32_t m_subsong;
    std::mutex m_lock;
    bool m_loaded = false, m_known = false, m_hinted = false;
    file_info m_info;
    t_filestats m_stats;
};

track_store::~track_store() { clear(); }

metadb_handle_ptr track_store::handle(const char* location, uint32_t subsong) {
    string8 loc = location ? location : "";
    std::wstring local;
    if (_strnicmp(loc.c_str(), "file://", 7) != 0 && local_path_from_location(loc.c_str(), local)) loc = location_from_local_path(local);
    std::lock_guard<std::mutex> l(m_lock);
    // Lookup and creation happen under one lock, so two threads asking for the same new track get
    // the same object. The map's reference keeps the handle until clear().
    auto& slot = m_handles[{loc, subsong}];
    if (!slot) slot = fb_new<track_handle>(loc, subsong);
    return slot;
}

// Gives access to the members that metadb_handle does not offer, and throws for a handle of
// another class.
static track_handle* as_track(const metadb_handle_ptr& t) {
    service_ptr_t<track_handle> th;
    if (!t.query(th)) throw exception_io("Not a handle of this player");
    return th.get_ptr();  // kept alive by the caller's reference
}

void track_store::write_tags(const metadb_handle_ptr& track, const file_info& info) {
    track_handle* th = as_track(track);
    std::wstring side;
    if (!sidecar_path(track->get_path(), side)) throw exception_io(string8("Tags of this track cannot be written: ") + track->get_path());
    string8 text = format_track_description(info);
    // The file comes first: if writing throws, the handle keeps its former information and no
    // listener is called.
    write_file_replacing(side, text.data(), text.size());
    th->set_info(info, false);
    metadb_handle_ptr keep = track;
    // May run later from the queue, so it holds its own reference to the track. It also uses the
    // store through this, which must still exist then.
    auto notify = [this, keep] {
        metadb_handle_ptr playing;
        // Checked when the notice runs, not when the tags are written: if another track has
        // started by then, nobody is told.
        if (m_host.playback().get_now_playing(playing) && playing == keep)
            m_host.playback().dispatch(play_callback_static::flag_on_playback_edited, [&](play_callback_static& cb) { cb.on_playback_edited(keep); });
    };
    // Listeners are called on the main thread. From there the call is made before write_tags
    // returns; from another thread it waits in the queue.
    if (m_host.is_main_thread()) notify();
    else m_host.main_queue().post(notify);
}

void track_store::set_info_hint(const metadb_handle_ptr& track, const file_info& info) { as_track(track)->set_info(info, true); }

void track_store::forget_cached_info(const metadb_handle_ptr& track) { as_track(track)->forget(); }

// The containers are emptied under the lock, but the references are released after it, when the
// locals go. Handles still held elsewhere live on, while handle() makes a new object for the same
// location, which no longer compares equal to the old one.
void track_store::clear() {
    std::map<std::pair<string8, uint32_t>, metadb_handle_ptr> handles;
    std::vector<metadb_handle_ptr> list;
    {
        std::lock_guard<std::mutex> l(m_lock);
        handles.swap(m_handles);
        list.swap(m_list);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Title formatting of tracks

namespace {

// Wraps a compiled pattern as a service object. format_track uses the GUID to get from the general
// interface back to the program; the program is const and shared, so evaluating a script does not
// alter it.
class titleformat_program : public titleformat_object {
    FB_DECLARE_SERVICE_EXTENSION(titleformat_program, titleformat_object,
                                 {0x8d4e2b90, 0x1c7f, 0x4a36, {0xb5, 0x0e, 0x6a, 0x92, 0xd1, 0x3c, 0x47, 0xf5}})
public:
    explicit titleformat_program(std::shared_ptr<const tf::program> p) : m_program(std::move(p)) {}
    const tf::program& program() const { return *m_program; }

private:
    std::shared_ptr<const tf::program> m_program;
};

string8 join_values(const file_info& info, size_t field) {
    string8 out;
    for (size_t v = 0; v < info.meta_enum_value_count(field); v++) {
        if (v) out += ", ";
        out += info.meta_enum_value(field, v);
    }
    return out;
}

class text_collector : public titleformat_text_out {
public:
    void write(const GUID&, const char* data, size_t len) override {
        // A length of SIZE_MAX means that the text ends at its zero byte.
        if (data) m_text.append(data, len == SIZE_MAX ? strlen(data) : len);
    }
    string8 m_text;
};

// Asks the filesystems in turn and takes the first one that claims the location and gives a
// display path. One that throws is passed over, and if none answers the location itself is shown.
string8 display_path_of(player_host& h, const char* location) {
    for (auto& fs : h.all_services<filesystem>()) {
        string8 out;
        try {
            if (fs->is_our_path(location) && fs->get_display_path(location, out)) return out;
        } catch (const std::exception&) {
        }
    }
    return location;
}

}  // namespace

// What title formatting sees of a track.
class track_fields : public tf::field_source {
public:
    track_fields(player_host& h, metadb_handle* track, const file_info* dynamic, double playback_time)
        : m_host(h), m_track(track), m_dynamic(dynamic), m_time(playback_time) {
        // Takes a copy of the track's information, so one evaluation sees the same tags
        // throughout, even if they are rewritten meanwhile. The dynamic information is only
        // pointed to and must outlive this object.
        if (track) m_has_info = track->get_info(m_info);
    }

    bool get_field(const char* name, size_t len, string8& out) override {
        string8 n(name, len);
        if (m_dynamic) {
            size_t i = m_dynamic->meta_find(n.c_str());
            if (i != SIZE_MAX) return out = join_values(*m_dynamic, i), true;
        }
        if (!m_track) return false;
        const char* path = m_track->get_path();
        if (n == "filename" || n == "_filename") return out = file_title_of(path), true;
        if (n == "filename_ext" || n == "_filename_ext") {
            string8 s = path;
            size_t slash = s.find_last_of("\\/");
            return out = slash == string8::npos ? s : s.substr(slash + 1), true;
        }
        if (n == "path" || n == "_path") return out = display_path_of(m_host, path), true;
        if (n == "_path_raw") return out = path, true;
        if (n == "subsong" || n == "_subsong") return out = std::to_string(m_track->get_subsong_index()), true;
        double length = m_has_info ? m_info.get_length() : 0;
        if (n == "length" || n == "_length") {
            if (length <= 0) return false;
            return out = format_length(length), true;
        }
        if (n == "length_seconds" || n == "_length_seconds") {
            if (length <= 0) return false;
            return out = format_whole_seconds(length), true;
        }
        if (m_time >= 0 && n.compare(0, 13, "playback_time") == 0) {
            if (n == "playback_time") return out = format_length(std::floor(m_time)), true;
            if (n == "playback_time_seconds") return out = std::to_string((long long)std::floor(m_time)), true;
            if (n == "playback_time_remaining" && length > 0)
                return out = format_length(std::ceil(length - m_time > 0 ? length - m_time : 0)), true;
        }
        if (m_has_info) {
            size_t i = m_info.meta_find(n.c_str());
            if (i != SIZE_MAX) return out = join_values(m_info, i), true;
            const char* tech = n.compare(0, 2, "__") == 0 ? m_info.info_get(n.c_str() + 2) : nullptr;
            if (tech) return out = tech, true;
        }
        return display_field(n, out);
    }

    // Fetches one value of a field by index, where get_field joins them. Only dynamic information
    // and tags are searched, not the built-in names. If the dynamic title has one value, asking
    // for index 1 fails even when the tag has two.
    bool get_meta(const char* name, size_t len, size_t index, string8& out) override {
        string8 n(name, len);
        const file_info* sources[] = {m_dynamic, m_has_info ? &m_info : nullptr};
        for (const file_info* info : sources) {
            if (!info) continue;
            const char* v = info->meta_get(n.c_str(), index);
            if (v) return out = v, true;
            if (info->meta_exists(n.c_str())) return false;  // dynamic values replace the tag's
        }
        return false;
    }

private:
    // The first field with a matching name, compared without regard to case, decides: if its
    // provider reports failure, the others are not asked.
    bool display_field(const string8& name, string8& out) {
        if (!m_track) return false;
        for (auto& p : m_host.all_services<metadb_display_field_provider>()) {
            uint32_t count = p->get_field_count();
            for (uint32_t i = 0; i < count; i++) {
                string8 fname;
                p->get_field_name(i, fname);
                if (_stricmp(fname.c_str(), name.c_str()) != 0) continue;
                text_collector c;
                bool found = p->process_field(i, m_track, &c);
                out = c.m_text;
                return found;
            }
        }
        return false;
    }

    player_host& m_host;
    metadb_handle* m_track;
    const file_info* m_dynamic;
    double m_time;
    file_info m_info;
    bool m_has_info = false;
};

// A pattern that does not compile gives an empty pointer, which compiler_service reports as false.
titleformat_object_ptr compile_title_format(const char* pattern) {
    auto p = tf::compile(pattern);
    if (!p) return {};
    return fb_new<titleformat_program>(std::move(p));
}

bool format_track(player_host& h, metadb_handle* track, const file_info* dynamic, titleformat_hook* hook, string8& out,
                  const titleformat_object_ptr& script, titleformat_text_filter* filter, double playback_time) {
    service_ptr_t<titleformat_program> prog;
    // Only scripts made by compile_title_format can be evaluated; for another titleformat_object
    // the text is cleared and the result is false.
    if (!script.query(prog)) {
        out.clear();
        return false;
    }
    track_fields src(h, track, dynamic, playback_time);
    out = tf::evaluate(prog->program(), src, hook, filter);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Services

namespace {

class metadb_service : public metadb {
public:
    explicit metadb_service(player_host& h) : m_host(h) {}
    void handle_create(metadb_handle_ptr& out, const char* path, uint32_t subsong) override { out = m_host.tracks().handle(path, subsong); }

private:
    player_host& m_host;
};

class compiler_service : public titleformat_compiler {
public:
    bool compile(titleformat_object_ptr& out, const char* pattern) override {
        out = compile_title_format(pattern);
        return out.is_valid();
    }
};

host_service<metadb_service> g_metadb("track handles");
host_service<compiler_service> g_compiler("title formatting");

}  // namespace
}  // namespace host
