/*
 * Stores a lyrics window's settings as a version number followed by untagged fields in one fixed
 * order. VisitFields holds that order once; WriteToStream walks it with field_writer and
 * ReadFromStream with field_reader, which keeps the two sides in step. Texts and lists carry a
 * byte count in front, while numbers and structures are copied as raw memory. Any exception ends
 * the walk, so a damaged stream leaves the earlier fields loaded and the later ones as they were.
 */
#include "config/lyric_config.h"
#include <wincrypt.h>
#include <algorithm>
#include <cstring>

// Another size would shift every field that follows it in streams already saved.
static_assert(sizeof(LOGFONTW) == 92, "fonts are streamed as their 92 bytes");
static_assert(sizeof(WINDOWPLACEMENT) == 44, "placements are streamed as their 44 bytes");

// The quoted separator sits inside $if, so it disappears with its field: artist A and title B give
// "A-B", no artist gives "B", and a missing title is replaced by the file name.
const string_pair_default kDefaultSearchPatterns[] = {
    {L"artist-title1", L"$if(%artist%,%artist%'-')$if2(%title%,%_filename%)"},
    {L"artist-title2", L"$if(%artist%,%artist%' - ')$if2(%title%,%_filename%)"},
    {L"title", L"$if2(%title%,%_filename%)"},
    {L"artist-album-title", L"$if(%artist%,%artist%'-')$if(%album%,%album%'-')$if2(%title%,%_filename%)"},
};
// Constant-initialised like the table itself, so static objects in other source files can build
// their lists from both during start-up.
const size_t kDefaultSearchPatternCount = std::size(kDefaultSearchPatterns);

// The second pattern produces text only when both artist and title are missing. Its quoted percent
// signs are literal, so the result is exactly the wildcard text beside it.
const string_pair_default kDefaultSearchFilters[] = {
    {L"Unknown*", L"$if2(%title%,%_filename%)"},
    {L"No %artist% and %title%", L"$if(%artist%,,$if($meta(title),,No '%'artist'%' and '%'title'%'))"},
};
const size_t kDefaultSearchFilterCount = std::size(kDefaultSearchFilters);

// The stream stores an index into this table, so a new style belongs at the end; reordering would
// change the meaning of saved settings.
const lyric_edge_style kEdgeStyles[] = {
    {L"None", 0},
    {L"Sunken", WS_EX_CLIENTEDGE},
    {L"Grey", WS_EX_STATICEDGE},
};
const size_t kEdgeStyleCount = std::size(kEdgeStyles);

// ---------------------------------------------------------------------------------------------------------
// Pair lists and texts

string_pair_list BuildPairList(const string_pair_default* pairs, size_t count) {
    string_pair_list list;
    AssignPairList(list, pairs, count);
    return list;
}

void AssignPairList(string_pair_list& list, const string_pair_default* pairs, size_t count) {
    list.clear();
    list.reserve(count);
    for (size_t i = 0; i < count; i++) list.push_back({pairs[i].first, pairs[i].second});
}

namespace {
// n bytes, read in slices so that a bogus count cannot allocate more than the data really there.
std::vector<uint8_t> ReadBytes(stream_reader* in, size_t n, abort_callback& abort) {
    string8 bytes;
    in->read_string_body(bytes, n, abort);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// UTF-16 units of a byte block; an odd last byte is dropped.
std::wstring UnitsFromBytes(const uint8_t* data, size_t n) {
    std::wstring s(n / 2, L'\0');
    if (!s.empty()) std::memcpy(s.data(), data, s.size() * sizeof(wchar_t));
    return s;
}
}  // namespace

void WriteWString(stream_writer* out, const std::wstring& text, abort_callback& abort) {
    out->write_lendian<uint32_t>(static_cast<uint32_t>(text.size() * sizeof(wchar_t)), abort);
    if (!text.empty()) out->write(text.data(), text.size() * sizeof(wchar_t), abort);
}

void ReadWString(stream_reader* in, std::wstring& text, abort_callback& abort) {
    text.clear();
    uint32_t count = in->read_lendian<uint32_t>(abort);
    std::vector<uint8_t> bytes = ReadBytes(in, count, abort);
    text = UnitsFromBytes(bytes.data(), bytes.size());
}

void WritePairList(stream_writer* out, const string_pair_list& list, abort_callback& abort) {
    std::wstring body;
    for (const string_pair& p : list) {
        // The NUL is the only separator, so a string containing one would come back split. The
        // pair ("ab", "c") becomes five units, a b NUL c NUL, and is written with a total of 10.
        body.append(p.first).push_back(L'\0');
        body.append(p.second).push_back(L'\0');
    }
    out->write_lendian<uint32_t>(static_cast<uint32_t>(body.size() * sizeof(wchar_t)), abort);
    if (!body.empty()) out->write(body.data(), body.size() * sizeof(wchar_t), abort);
}

void ReadPairList(stream_reader* in, string_pair_list& list, abort_callback& abort) {
    list.clear();
    uint32_t total = in->read_lendian<uint32_t>(abort);
    if (total == 0) return;
    std::vector<uint8_t> bytes = ReadBytes(in, total, abort);
    std::wstring units = UnitsFromBytes(bytes.data(), bytes.size());
    size_t pos = 0;
    while (pos < units.size()) {
        // Without a closing NUL, find returns npos and the minimum makes the rest of the block the
        // string. For a b NUL c NUL, end is 2, pos moves to 3, end is 4, and pos becomes 5, which
        // ends the loop.
        size_t end = std::min(units.find(L'\0', pos), units.size());
        string_pair p;
        p.first.assign(units, pos, end - pos);
        pos = end + 1;
        // A block that stops after a first string still yields a pair, with an empty second.
        if (pos < units.size()) {
            end = std::min(units.find(L'\0', pos), units.size());
            p.second.assign(units, pos, end - pos);
            pos = end + 1;
        }
        list.push_back(std::move(p));
    }
}

// ---------------------------------------------------------------------------------------------------------
// Proxy password protection (current user, no UI)

namespace {
std::vector<uint8_t> ProtectText(const std::wstring& text) {
    std::vector<uint8_t> out;
    if (text.empty()) return out;
    // DATA_BLOB has no const form; the cast is needed only to pass the text as input, which the
    // call does not modify.
    DATA_BLOB in{static_cast<DWORD>(text.size() * sizeof(wchar_t)),
                 reinterpret_cast<BYTE*>(const_cast<wchar_t*>(text.data()))};
    DATA_BLOB blob{};
    if (CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &blob)) {
        out.assign(blob.pbData, blob.pbData + blob.cbData);
        // The system allocates the output blob, and the caller has to release it with LocalFree.
        LocalFree(blob.pbData);
    }
    return out;  // empty on failure: the password is then not stored at all, never in clear
}

// Bytes protected under another Windows account, or damaged ones, fail to decrypt and give an
// empty text, the same result as no stored password.
std::wstring UnprotectText(std::vector<uint8_t>& bytes) {
    std::wstring text;
    if (bytes.empty()) return text;
    DATA_BLOB in{static_cast<DWORD>(bytes.size()), bytes.data()};
    DATA_BLOB plain{};
    if (CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &plain)) {
        text = UnitsFromBytes(plain.pbData, plain.cbData);
        // The decrypted bytes are wiped before their memory goes back to the heap.
        SecureZeroMemory(plain.pbData, plain.cbData);
        LocalFree(plain.pbData);
    }
    return text;
}

// ---------------------------------------------------------------------------------------------------------
// The field order, shared by the reader and the writer.

template <class V, class C>
void VisitFields(C& c, V& v, uint32_t version) {
    // Position alone identifies a value, so moving, removing or retyping a line here makes
    // existing streams read wrongly. A new field goes at the end behind a version test, together
    // with a higher kStreamVersion. C is a const lyric_config when writing and a mutable one when
    // reading, which is why the writer's methods take const arguments.
    v.flag(c.close_after_download);
    v.ints(c.search_column_widths, 7);
    v.text(c.save_name_pattern);
    v.bytes(c.search_dialog_placement);
    v.bytes(c.offset_dialog_placement);
    v.bytes(c.association_dialog_placement);
    v.ints(&c.settings_tab, 1);
    v.ints(&c.association_file_column_width, 1);
    v.ints(&c.association_index_column_width, 1);
    v.text(c.read_tags);
    v.text(c.local_folders);
    v.flag(c.local_subfolders);
    v.flag(c.local_depth_limited);
    v.ints(&c.local_depth, 1);
    v.ints(&c.fuzzy_level, 1);
    v.ints(&c.line_padding, 1);
    v.flag(c.scroll_synced);
    v.flag(c.transparent_background);
    v.flag(c.scroll_unsynced);
    v.ints(&c.vertical_padding, 1);
    v.ints(&c.horizontal_padding, 1);
    v.ints(&c.edge_style, 1);
    v.ints(&c.alignment, 1);
    v.bytes(c.highlight_colour);
    v.bytes(c.normal_colour);
    v.bytes(c.background_colour);
    v.bytes(c.lyric_font);
    v.flag(c.auto_download_save);
    v.flag(c.save_synced_only);
    v.flag(c.replace_unsynced);
    v.flag(c.user_folder_is_script);
    v.ints(&c.save_scheme, 1);
    v.ints(&c.tag_fallback_scheme, 1);
    v.ints(&c.timeout_ms, 1);
    v.text(c.user_folder);
    v.pairs(c.search_patterns);
    v.pairs(c.search_filters);
    v.ints(&c.local_file_action, 1);
    v.utf8(c.fallback_script);
    v.bytes(c.fallback_font);
    v.text(c.no_tag_files);
    v.text(c.search_artist_pattern);
    v.text(c.search_title_pattern);
    v.ints(&c.proxy_access_type, 1);
    v.text(c.proxy_address);
    v.text(c.proxy_user);
    // Versions 1024 and 1025 hold the password as plain text. Both forms start with a uint32 byte
    // count, but the bytes after it differ, so the branch must follow the stream's version.
    // Writing passes kStreamVersion and therefore takes the protected form.
    if (version >= 1026) v.secret(c.proxy_password);
    else v.text(c.proxy_password);
    v.flag(c.highlight_unsynced);
    v.flag(c.assume_code_page);
    v.ints(&c.code_page, 1);
    v.ints(&c.code_page_index, 1);
    v.flag(c.drop_shadow);
    v.ints(&c.shadow_offset, 1);
    v.flag(c.shadow_offset_manual);
    v.flag(c.fading);
    v.ints(&c.fade_height, 1);
    v.flag(c.fade_height_manual);
    v.text(c.editor_command);
    v.text(c.synced_save_tag);
    v.text(c.unsynced_save_tag);
    v.ints(&c.preferred_source, 1);
    v.flag(c.use_viewlyrics);
    v.flag(c.use_lrcdb);
    v.flag(c.use_lyrdb);
    v.flag(c.use_leoslyrics);
    v.flag(c.use_ailrc);
    v.flag(c.use_lyricsfly);
    v.flag(c.query_unchecked);
    v.flag(c.background_image);
    v.flag(c.image_from_file);
    v.text(c.image_file);
    v.flag(c.keep_aspect);
    v.flag(c.prefer_synced);
    // A version 1024 stream ends before this flag, so the record keeps the value it already had.
    if (version > 1024) v.flag(c.use_dui_colours);
}

struct field_writer {
    stream_writer* out;
    abort_callback& abort;
    void flag(const bool& b) { out->write_lendian<uint8_t>(b ? 1 : 0, abort); }
    // The integers are written in memory layout, four bytes each, with no count; the reader must
    // ask for the same n.
    void ints(const int* p, size_t n) { out->write(p, n * sizeof(int), abort); }
    template <class T>
    void bytes(const T& v) { out->write(&v, sizeof(T), abort); }
    void text(const std::wstring& s) { WriteWString(out, s, abort); }
    void utf8(const std::string& s) { out->write_string(s, abort); }
    void pairs(const string_pair_list& l) { WritePairList(out, l, abort); }
    void secret(const std::wstring& s) {
        // An empty password and a failed protection both give an empty blob, written as a count of
        // 0, which the reader turns back into an empty text.
        std::vector<uint8_t> blob = ProtectText(s);
        out->write_lendian<uint32_t>(static_cast<uint32_t>(blob.size()), abort);
        if (!blob.empty()) out->write(blob.data(), blob.size(), abort);
    }
};

// Each field is read into a temporary and stored only when complete; texts and lists are emptied first.
struct field_reader {
    stream_reader* in;
    abort_callback& abort;
    void flag(bool& b) { b = in->read_lendian<uint8_t>(abort) != 0; }
    void ints(int* p, size_t n) {
        // Room for eight integers; the largest request is the seven column widths. A longer array
        // in VisitFields needs a larger buffer here.
        int tmp[8];
        in->read_object(tmp, n * sizeof(int), abort);
        std::copy(tmp, tmp + n, p);
    }
    template <class T>
    void bytes(T& v) {
        // T is filled as raw bytes, so only plain structures and numbers may be passed, never a
        // type that owns memory.
        T tmp;
        in->read_object(&tmp, sizeof(T), abort);
        v = tmp;
    }
    void text(std::wstring& s) { ReadWString(in, s, abort); }
    void utf8(std::string& s) {
        s.clear();
        uint32_t n = in->read_lendian<uint32_t>(abort);
        string8 bytes;
        in->read_string_body(bytes, n, abort);
        s.swap(bytes);
    }
    void pairs(string_pair_list& l) { ReadPairList(in, l, abort); }
    void secret(std::wstring& s) {
        s.clear();
        uint32_t n = in->read_lendian<uint32_t>(abort);
        std::vector<uint8_t> blob = ReadBytes(in, n, abort);
        s = UnprotectText(blob);
    }
};

// Lets the record read no further than the bytes the caller said are there.
class bounded_reader : public stream_reader {
public:
    bounded_reader(stream_reader* in, size_t limit) : m_in(in), m_left(limit) {}
    size_t read(void* buffer, size_t n, abort_callback& abort) override {
        // With a limit of 10, a read of 4 leaves 6, and a following request for 8 is cut to 6.
        // This stops a wrong count inside the record from consuming data that belongs to whatever
        // follows it.
        size_t k = std::min(n, m_left);
        if (k == 0) return 0;
        size_t got = m_in->read(buffer, k, abort);
        // Subtracts what was delivered, not what was asked for, since the inner stream may return
        // less.
        m_left -= got;
        return got;
    }

private:
    stream_reader* m_in;
    size_t m_left;
};
}  // namespace

// ---------------------------------------------------------------------------------------------------------

const char kDefaultFallbackScript[] =
    "$char(1)CArtist: %artist% $crlf()\r\n"
    "$char(1)CTitle: %title% $crlf()\r\n"
    "$char(1)CAlbum: %album% $crlf()";

lyric_config::lyric_config()
    : save_name_pattern(L"$if(%artist%,%artist% -)$if2(%title%,%_filename%)"),
      read_tags(L"LYRICS;UNSYNCED LYRICS"),
      search_patterns(BuildPairList(kDefaultSearchPatterns, kDefaultSearchPatternCount)),
      search_filters(BuildPairList(kDefaultSearchFilters, kDefaultSearchFilterCount)),
      fallback_script(kDefaultFallbackScript),
      no_tag_files(L"*.wav"),
      search_artist_pattern(L"$if2(%artist%,)"),
      search_title_pattern(L"$if2(%title%,%filename%)"),
      editor_command(L"notepad.exe %f"),
      synced_save_tag(L"LYRICS"),
      unsynced_save_tag(L"UNSYNCED LYRICS") {
    // Should the stock font be unavailable, lyric_font stays zeroed from its initialiser, and
    // fallback_font copies whichever result there is.
    if (HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT)) GetObjectW(font, sizeof(LOGFONTW), &lyric_font);
    fallback_font = lyric_font;
}

void lyric_config::WriteToStream(stream_writer* out, abort_callback& abort) const {
    try {
        out->write_lendian<uint32_t>(kStreamVersion, abort);
        field_writer w{out, abort};
        VisitFields(*this, w, kStreamVersion);
    } catch (...) {
    }
}

bool lyric_config::ReadFromStream(stream_reader* in, size_t available, abort_callback& abort) {
    // Fewer than four bytes cannot hold the version number.
    if (available < 4) return false;
    bounded_reader limited(in, available);
    try {
        uint32_t version = limited.read_lendian<uint32_t>(abort);
        // Refused before any field is touched, so the record is unchanged in this case.
        if (version < kOldestStreamVersion) return false;
        // A newer stream is read as the current version: 1030 becomes 1026 and the bytes after the
        // last known field are ignored. This works only as long as later versions append fields
        // and leave the existing ones alone.
        version = std::min(version, kStreamVersion);
        field_reader r{&limited, abort};
        VisitFields(*this, r, version);
        return true;
    } catch (...) {
        // Fields read before the failure stay changed, so a caller that wants all or nothing must
        // read into a copy and assign it on success.
        return false;
    }
}
