// album_art_manager over the components' extractors and the sidecar's picture fields, and the stub picture.
#include "host_album_art.h"
#include "fb/album_art.h"
#include "host_script.h"
#include "host_tracks.h"

namespace host {

namespace {

// 32 MB, the limit passed to read_whole_file for sidecar pictures and the stub file alike.
const size_t kMaxPicture = 32u << 20;

album_art_data_ptr make_data(std::vector<uint8_t> bytes) { return album_art_data_from(std::move(bytes)); }

// Maps a picture kind to the info field that names its file; null for other kinds, which query
// reports as not found.
const char* field_of(const GUID& what) {
    if (what == album_art_ids::cover_front) return "art.front";
    if (what == album_art_ids::disc) return "art.disc";
    if (what == album_art_ids::icon) return "art.icon";
    if (what == album_art_ids::cover_back) return "art.back";
    return nullptr;
}

// Keeps the trailing separator, so a file name can be appended directly; empty when the path has
// no separator.
std::wstring folder_of(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

bool is_relative(const std::wstring& p) {
    return !(p.size() >= 2 && (p[1] == L':' || (p[0] == L'\\' && p[1] == L'\\')));
}

class album_art_manager_impl;

// Pictures of one track at a time, from one of two sources chosen by open: a component's extractor
// in m_extracted, or the track's info fields with m_folder as the base for relative names. The
// manager is held by plain reference and must outlive the instance.
class art_instance : public album_art_manager_instance {
public:
    explicit art_instance(album_art_manager_impl& owner, player_host& h) : m_owner(owner), m_host(h) {}
    bool open(const char* path, abort_callback& abort) override;
    album_art_data_ptr query(const GUID& what, abort_callback& abort) override;
    album_art_data_ptr query_stub_image(abort_callback& abort) override;
    void close() override {
        m_extracted.release();
        m_info.reset();
        m_folder.clear();
        m_open = false;
    }

private:
    album_art_manager_impl& m_owner;
    player_host& m_host;
    album_art_extractor_instance_ptr m_extracted;  // a component's pictures of the open track
    file_info m_info;
    std::wstring m_folder;
    bool m_open = false;
};

// Hands out instances and holds the stub choice they share. There are three states: built in, a
// file, or none, which is m_builtin false with an empty file name. m_lock guards both fields so
// that they change together.
class album_art_manager_impl : public album_art_manager {
public:
    explicit album_art_manager_impl(player_host& h) : m_host(h) {}
    album_art_manager_instance_ptr instantiate() override { return fb_new<art_instance>(*this, m_host); }

    void set_stub(const std::wstring& file) {
        std::lock_guard<std::mutex> l(m_lock);
        m_stub_file = file;
        m_builtin = false;
    }
    void reset_stub() {
        std::lock_guard<std::mutex> l(m_lock);
        m_stub_file.clear();
        m_builtin = true;
    }
    album_art_data_ptr stub() {
        std::wstring file;
        {
            std::lock_guard<std::mutex> l(m_lock);
            if (m_builtin) return make_data(builtin_album_art_stub());
            // The name is copied under the lock and the file read after its release, so a slow
            // disk does not hold up a change of the stub.
            file = m_stub_file;
        }
        std::string bytes;
        if (file.empty() || !read_whole_file(file, kMaxPicture, bytes)) throw exception_album_art_not_found();
        return make_data(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }

private:
    player_host& m_host;
    std::mutex m_lock;
    bool m_builtin = true;
    std::wstring m_stub_file;
};

string8 extension_of(const char* path) {
    const char* dot = strrchr(path, '.');
    const char* slash = strrchr(path, '/');
    const char* back = strrchr(path, '\\');
    // A dot before the last separator belongs to a folder: "C:\v1.2\song" has no extension,
    // "C:\v1.2\song.mp3" gives "mp3".
    if (!dot || (slash && slash > dot) || (back && back > dot)) return string8();
    return string8(dot + 1);
}

// Starts by closing the previous track, so a failed or aborted open never leaves the old pictures
// in place. False means there is no art source for the path.
bool art_instance::open(const char* path, abort_callback& abort) {
    abort.check();
    close();
    if (!path) return false;
    // A component that claims the track answers for it; its failures mean no art, as for a missing file.
    string8 ext = extension_of(path);
    for (auto& x : m_host.all_services<album_art_extractor>()) {
        // The first extractor that claims the path settles the result; if it fails, neither later
        // extractors nor the info fields are tried.
        if (!x->is_our_path(path, ext.c_str())) continue;
        try {
            m_extracted = x->open(file_ptr(), path, abort);
        } catch (const exception_aborted&) {
            // An abort must reach the caller as such instead of being turned into "no art" by the
            // broader handler below.
            throw;
        } catch (const std::exception&) {
            m_extracted.release();
        }
        m_open = m_extracted.is_valid();
        return m_open;
    }
    std::wstring local;
    if (!local_path_from_location(path, local)) return false;
    metadb_handle_ptr track = m_host.tracks().handle(path);
    m_open = track && track->get_info(m_info);
    m_folder = folder_of(local);
    return m_open;
}

// An extractor answers alone when there is one. Otherwise the field for the kind names a picture
// file, and an unknown kind, an unset field or an unreadable file all end in the same not-found
// exception.
album_art_data_ptr art_instance::query(const GUID& what, abort_callback& abort) {
    abort.check();
    if (m_extracted) return m_extracted->query(what, abort);
    const char* field = field_of(what);
    const char* name = (m_open && field) ? m_info.info_get(field) : nullptr;
    if (!name || !*name) throw exception_album_art_not_found();
    std::wstring file = fb_utf16(name);
    // With the track in "D:\music\", the name "cover.jpg" becomes "D:\music\cover.jpg"; a name
    // with a drive letter or a leading double backslash is used as it stands.
    if (is_relative(file)) file = m_folder + file;
    std::string bytes;
    if (!read_whole_file(file, kMaxPicture, bytes)) throw exception_album_art_not_found();
    return make_data(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

album_art_data_ptr art_instance::query_stub_image(abort_callback& abort) {
    abort.check();
    return m_owner.stub();
}

host_service<album_art_manager_impl> g_album_art("album art (sidecar pictures)");
class_name g_album_art_name(album_art_manager::class_guid, "album_art_manager"),
    g_extractor_name(album_art_extractor::class_guid, "album_art_extractor");

script_command g_art_stub("art-stub", "art-stub FILE|none|builtin  the stub picture for tracks without art",
                          [](script_context& ctx, const string8& args) {
                              // "none" passes an empty file name, which makes the stub query throw
                              // not found; any other name is resolved by the script context first.
                              if (args == "builtin") reset_album_art_stub(ctx.host);
                              else set_album_art_stub(ctx.host, args == "none" ? std::wstring() : ctx.resolve(args));
                          });

// "albumart N|LOCATION": the front cover of track N of the list, or of a location.
void cmd_albumart(script_context& ctx, const string8& args) {
    if (args.empty()) return ctx.error("albumart: expected a track number or a location");
    string8 location = args;
    char* end = nullptr;
    unsigned long n = strtoul(args.c_str(), &end, 10);
    // The whole argument must parse as a number of at least 1: "12" is a track, while "12.mp3" and
    // "0" are taken as locations.
    if (end && *end == 0 && n >= 1) {
        auto list = ctx.host.tracks().list();
        if (n > list.size()) return ctx.error("albumart: no track " + args);
        // Track numbers count from 1, the list from 0.
        location = list[n - 1]->get_path();
    }
    abort_callback_dummy abort;
    auto inst = ctx.host.get_service<album_art_manager>()->instantiate();
    album_art_data_ptr data;
    try {
        // An open that returns false and a picture that is not found both leave data empty and
        // print "no art"; other exceptions pass on to the caller.
        if (inst->open(location.c_str(), abort)) data = inst->query(album_art_ids::cover_front, abort);
    } catch (const exception_album_art_not_found&) {
    }
    if (!data) return ctx.out("no art");
    string8 md5 = ctx.host.get_service<hasher_md5>()->process_single(data->get_ptr(), data->get_size()).to_hex();
    ctx.out("front cover: " + std::to_string(data->get_size()) + " bytes, md5 " + md5);
}

script_command g_albumart("albumart", "albumart N|LOCATION  size and MD5 of the front cover of track N or a location",
                          cmd_albumart);

}  // namespace

void set_album_art_stub(player_host& h, const std::wstring& file) {
    service_ptr_t<album_art_manager> m = h.get_service<album_art_manager>();
    // The stub setting exists in this implementation alone, so if the service is another class the
    // cast gives null and the call does nothing.
    if (auto* impl = dynamic_cast<album_art_manager_impl*>(m.get_ptr())) impl->set_stub(file);
}

void reset_album_art_stub(player_host& h) {
    service_ptr_t<album_art_manager> m = h.get_service<album_art_manager>();
    if (auto* impl = dynamic_cast<album_art_manager_impl*>(m.get_ptr())) impl->reset_stub();
}

// Builds a plain grey 64 by 64 bitmap file in memory: 54 bytes of headers and 64 * 192 = 12288
// bytes of pixels, 12342 in all.
std::vector<uint8_t> builtin_album_art_stub() {
    const int side = 64, row = side * 3;  // 192 bytes: already a multiple of 4
    const uint32_t pixels = row * side, header = 14 + 40;
    std::vector<uint8_t> out(header + pixels, 0x80);
    // Bitmap fields are little-endian whatever the host's byte order: 12342 is 0x3036 and is
    // stored as 36 30 00 00.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) out[at + i] = (uint8_t)(v >> (8 * i));
    };
    auto put16 = [&](size_t at, uint16_t v) {
        out[at] = (uint8_t)v;
        out[at + 1] = (uint8_t)(v >> 8);
    };
    // The vector was filled with the grey value, headers included. Zeroing them first lets the
    // fields not written below, such as the compression type, stay 0, which means uncompressed.
    std::fill(out.begin(), out.begin() + header, 0);
    out[0] = 'B';
    out[1] = 'M';
    put32(2, header + pixels);
    put32(10, header);
    // The info header begins at offset 14 with its own size, 40; width, height, one plane and 24
    // bits per pixel follow.
    put32(14, 40);
    put32(18, side);
    put32(22, side);
    put16(26, 1);
    put16(28, 24);
    put32(34, pixels);
    return out;
}

}  // namespace host
