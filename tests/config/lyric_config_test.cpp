// The settings record's stream: layout, round trip, old versions, the protected password and damaged data.
#include <gtest/gtest.h>
#include <functional>
#include <variant>
#include "config/lyric_config.h"

namespace {

// A pointer to member needs one named array type; the stream holds such a field as 28 raw bytes,
// seven ints of 4.
typedef int seven_ints[7];
// The alternative a member pointer lands in decides how the helpers below fill, compare and encode
// the field. A setting of a new type needs an alternative here and a matching branch in those
// visitors.
typedef std::variant<bool lyric_config::*, int lyric_config::*, COLORREF lyric_config::*, seven_ints lyric_config::*,
                     std::wstring lyric_config::*, std::string lyric_config::*, LOGFONTW lyric_config::*,
                     WINDOWPLACEMENT lyric_config::*, string_pair_list lyric_config::*>
    member;

struct field {
    const char* name;
    member m;
    bool secret = false;  // protected text from version 1026 on
};

// Spells the member once, for the name shown in failures and for the pointer, so the two cannot
// drift apart.
#define F(x) field{#x, &lyric_config::x}
// The stream order, independent of the implementation's own list.
const std::vector<field> kFields = {
    F(close_after_download), F(search_column_widths), F(save_name_pattern), F(search_dialog_placement),
    F(offset_dialog_placement), F(association_dialog_placement), F(settings_tab), F(association_file_column_width),
    F(association_index_column_width), F(read_tags), F(local_folders), F(local_subfolders), F(local_depth_limited),
    F(local_depth), F(fuzzy_level), F(line_padding), F(scroll_synced), F(transparent_background), F(scroll_unsynced),
    F(vertical_padding), F(horizontal_padding), F(edge_style), F(alignment), F(highlight_colour), F(normal_colour),
    F(background_colour), F(lyric_font), F(auto_download_save), F(save_synced_only), F(replace_unsynced),
    F(user_folder_is_script), F(save_scheme), F(tag_fallback_scheme), F(timeout_ms), F(user_folder),
    F(search_patterns), F(search_filters), F(local_file_action), F(fallback_script), F(fallback_font),
    F(no_tag_files), F(search_artist_pattern), F(search_title_pattern), F(proxy_access_type), F(proxy_address),
    F(proxy_user), field{"proxy_password", &lyric_config::proxy_password, true}, F(highlight_unsynced),
    F(assume_code_page), F(code_page), F(code_page_index), F(drop_shadow), F(shadow_offset),
    F(shadow_offset_manual), F(fading), F(fade_height), F(fade_height_manual), F(editor_command),
    F(synced_save_tag), F(unsynced_save_tag), F(preferred_source), F(use_viewlyrics), F(use_lrcdb), F(use_lyrdb),
    F(use_leoslyrics), F(use_ailrc), F(use_lyricsfly), F(query_unchecked), F(background_image), F(image_from_file),
    F(image_file), F(keep_aspect), F(prefer_synced), F(use_dui_colours)};
#undef F

// Texts, lists and the password are emptied when a read of them fails.
bool EmptiedWhenCut(const field& f) {
    // Decided by type alone. The password is a std::wstring, so the first test covers it without
    // looking at the secret flag.
    return std::holds_alternative<std::wstring lyric_config::*>(f.m) || std::holds_alternative<std::string lyric_config::*>(f.m) ||
           std::holds_alternative<string_pair_list lyric_config::*>(f.m);
}

// Joins lambdas into one visitor for std::visit. There is no deduction guide here, so the braces
// rely on the aggregate deduction of C++20.
template <class... Ts>
struct overloaded : Ts... { using Ts::operator()...; };

// Sets every field to a value unlike its default (texts with non-ASCII letters, pairs with empty halves).
lyric_config NonDefault() {
    lyric_config c;
    // The 1-based place in kFields goes into the values, so two swapped fields of one type other
    // than bool show up as a difference. timeout_ms is 34th and gets 1034; normal_colour is 25th
    // and gets 0x102049.
    int i = 0;
    for (const field& f : kFields) {
        ++i;
        std::visit(overloaded{
                       [&](bool lyric_config::*p) { c.*p = !(c.*p); },
                       [&](int lyric_config::*p) { c.*p = 1000 + i; },
                       [&](COLORREF lyric_config::*p) { c.*p = 0x00102030 + i; },
                       [&](seven_ints lyric_config::*p) { for (int k = 0; k < 7; k++) (c.*p)[k] = -k - i; },
                       [&](std::wstring lyric_config::*p) { c.*p = L"field " + std::to_wstring(i) + L" \u00e9\u4e2d"; },
                       [&](std::string lyric_config::*p) { c.*p = "utf8 \xc3\xa9 " + std::to_string(i); },
                       [&](LOGFONTW lyric_config::*p) {
                           (c.*p).lfHeight = -i;
                           (c.*p).lfItalic = 1;
                           // Characters of the default face name may remain behind the new NUL.
                           // They do no harm, because the font is streamed and compared as raw
                           // bytes.
                           wcscpy((c.*p).lfFaceName, L"Face");
                       },
                       [&](WINDOWPLACEMENT lyric_config::*p) {
                           WINDOWPLACEMENT& w = c.*p;
                           w.length = sizeof(w);
                           w.showCmd = SW_SHOWNORMAL;
                           w.rcNormalPosition = {i, i + 1, i + 200, i + 300};
                       },
                       [&](string_pair_list lyric_config::*p) {
                           // An empty half must survive as a bare NUL at the front or the back of
                           // a pair, and the third pair shows whether the halves after it are
                           // still in step.
                           c.*p = {{L"", L"second only"}, {L"first only", L""}, {L"a\u00e9", L"b" + std::to_wstring(i)}};
                       },
                   },
                   f.m);
    }
    return c;
}

// Compares one field of two records.
bool FieldEqual(const field& f, const lyric_config& a, const lyric_config& b) {
    // Arrays would compare by address with ==, and the two Windows structures have no ==, so these
    // three go through memcmp. Their exact parameter types win over the generic lambda, which
    // takes the remaining types.
    return std::visit(overloaded{
                          [&](seven_ints lyric_config::*p) { return memcmp(a.*p, b.*p, sizeof(seven_ints)) == 0; },
                          [&](LOGFONTW lyric_config::*p) { return memcmp(&(a.*p), &(b.*p), sizeof(LOGFONTW)) == 0; },
                          [&](WINDOWPLACEMENT lyric_config::*p) { return memcmp(&(a.*p), &(b.*p), sizeof(WINDOWPLACEMENT)) == 0; },
                          [&](auto p) { return a.*p == b.*p; },
                      },
                      f.m);
}

// Types without an empty state give false, so asking this of a number or a switch counts as a
// failure. Callers pass texts, lists or the password.
bool FieldEmpty(const field& f, const lyric_config& a) {
    return std::visit(overloaded{
                          [&](std::wstring lyric_config::*p) { return (a.*p).empty(); },
                          [&](std::string lyric_config::*p) { return (a.*p).empty(); },
                          [&](string_pair_list lyric_config::*p) { return (a.*p).empty(); },
                          [&](auto) { return false; },
                      },
                      f.m);
}

// Uses EXPECT, so one run names all the differing fields. Members kept in memory only, such as
// dui_font, are not in kFields and need their own checks.
void ExpectAllStreamedEqual(const lyric_config& a, const lyric_config& b) {
    for (const field& f : kFields) EXPECT_TRUE(FieldEqual(f, a, b)) << f.name;
}

// The test's own encoder; the password plain unless given as a ready blob. Records where each field starts.
struct encoded {
    std::vector<uint8_t> bytes;
    // Field i occupies the bytes from starts[i] up to starts[i + 1]. starts[0] is 4, just behind
    // the version.
    std::vector<size_t> starts;  // one per field written, then the end
};

// Without a blob the password is written as plain text even for version 1026. The offsets then
// agree with a real stream up to and including the start of the password, but those behind it are
// shifted by the difference in length. Pass the real blob when later offsets or the whole bytes
// matter.
encoded Encode(const lyric_config& c, uint32_t version, const std::vector<uint8_t>* password_blob = nullptr) {
    stream_writer_buffer w;
    abort_callback_dummy a;
    encoded e;
    w.write_lendian<uint32_t>(version, a);
    auto text = [&](const std::wstring& s) {
        // The count is in bytes, not characters, and no NUL follows. The 10 characters given to
        // save_name_pattern make a count of 20 and a field of 24 bytes.
        w.write_lendian<uint32_t>(static_cast<uint32_t>(s.size() * 2), a);
        w.write(s.data(), s.size() * 2, a);
    };
    for (const field& f : kFields) {
        // A 1024 stream ends before this switch, which is the last in the order, so breaking off
        // leaves out nothing else.
        if (version == 1024 && f.m == member(&lyric_config::use_dui_colours)) break;
        e.starts.push_back(w.m_buffer.size());
        // The blob has the same frame as a text, a byte count and then the data, but its bytes
        // must go out untouched, so the visitor is skipped.
        if (f.secret && password_blob) {
            w.write_lendian<uint32_t>(static_cast<uint32_t>(password_blob->size()), a);
            w.write(password_blob->data(), password_blob->size(), a);
            continue;
        }
        std::visit(overloaded{
                       [&](bool lyric_config::*p) { w.write_lendian<uint8_t>(c.*p ? 1 : 0, a); },
                       [&](int lyric_config::*p) { w.write_lendian<int32_t>(c.*p, a); },
                       [&](COLORREF lyric_config::*p) { w.write_lendian<uint32_t>(c.*p, a); },
                       [&](seven_ints lyric_config::*p) { w.write(c.*p, 28, a); },
                       [&](std::wstring lyric_config::*p) { text(c.*p); },
                       [&](std::string lyric_config::*p) { w.write_string(c.*p, a); },
                       [&](LOGFONTW lyric_config::*p) { w.write(&(c.*p), 92, a); },
                       [&](WINDOWPLACEMENT lyric_config::*p) { w.write(&(c.*p), 44, a); },
                       [&](string_pair_list lyric_config::*p) {
                           // Each half ends in its own NUL, and the count in front covers them
                           // all. For search_patterns, 36th in the order, the three pairs take 13,
                           // 12 and 7 units, so the count is 64 bytes.
                           std::wstring body;
                           for (auto& pr : c.*p) body += pr.first + L'\0' + pr.second + L'\0';
                           text(body);
                       },
                   },
                   f.m);
    }
    // The closing entry gives the last field an end, so starts[i + 1] is valid for each field
    // written.
    e.starts.push_back(w.m_buffer.size());
    e.bytes = w.m_buffer;
    return e;
}

std::vector<uint8_t> Write(const lyric_config& c) {
    stream_writer_buffer w;
    abort_callback_dummy a;
    c.WriteToStream(&w, a);
    return w.m_buffer;
}

// true when the reader got through every field of the stream's version.
bool Read(lyric_config& c, const std::vector<uint8_t>& bytes, size_t available) {
    // The reader is cut to the claimed size as well, so bytes behind a truncation point are out of
    // reach even if the code under test ignores its limit.
    stream_reader_memblock r(bytes.data(), std::min(available, bytes.size()));
    abort_callback_dummy a;
    return c.ReadFromStream(&r, available, a);
}
bool Read(lyric_config& c, const std::vector<uint8_t>& bytes) { return Read(c, bytes, bytes.size()); }

// Callers use the result as an index unchecked, so the member must be listed in kFields; SIZE_MAX
// would run out of bounds.
size_t FieldIndex(member m) {
    for (size_t i = 0; i < kFields.size(); i++)
        if (kFields[i].m == m) return i;
    return SIZE_MAX;
}

// The protected blob inside a written stream, found through the test's own layout.
std::vector<uint8_t> PasswordBlob(const std::vector<uint8_t>& stream, const encoded& layout) {
    // A layout encoded with the plain password is good enough here, since the fields before the
    // password have the same length either way. It must come from the same record as the stream.
    size_t at = layout.starts[FieldIndex(&lyric_config::proxy_password)];
    uint32_t n;
    // Copied out because the offset need not be aligned for a 32-bit read.
    memcpy(&n, &stream[at], 4);
    return std::vector<uint8_t>(stream.begin() + at + 4, stream.begin() + at + 4 + n);
}

// Searches byte by byte, so a match at an odd offset counts too. An empty needle is found in any
// non-empty data, so callers need a non-empty text.
bool Contains(const std::vector<uint8_t>& hay, const std::wstring& needle) {
    auto p = reinterpret_cast<const uint8_t*>(needle.data());
    return std::search(hay.begin(), hay.end(), p, p + needle.size() * 2) != hay.end();
}

const std::wstring kPassword = L"s3cr3t-P\u00e4ssword";

}  // namespace

TEST(LyricConfig, DefaultsAndFonts) {
    lyric_config c;
    EXPECT_EQ(c.save_name_pattern, L"$if(%artist%,%artist% -)$if2(%title%,%_filename%)");
    EXPECT_EQ(c.fallback_script,
              "$char(1)CArtist: %artist% $crlf()\r\n$char(1)CTitle: %title% $crlf()\r\n$char(1)CAlbum: %album% $crlf()");
    EXPECT_EQ(c.search_patterns.size(), 4u);
    EXPECT_EQ(c.search_filters[1].first, L"No %artist% and %title%");
    EXPECT_EQ(c.normal_colour, 0x007300u);
    EXPECT_EQ(c.timeout_ms, 1500);
    // This column width is not part of the stream, so its default is checked here and its copying
    // in the next test.
    EXPECT_EQ(c.association_lyrics_column_width, 326);
    EXPECT_EQ(c.dui_font, nullptr);
    LOGFONTW stock{};
    // The defaults must equal the stock GUI font of the machine running the test, so no face name
    // or height is fixed here.
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(stock), &stock);
    EXPECT_EQ(memcmp(&stock, &c.lyric_font, sizeof(stock)), 0);
    EXPECT_EQ(memcmp(&stock, &c.fallback_font, sizeof(stock)), 0);
    WINDOWPLACEMENT zero{};
    EXPECT_EQ(memcmp(&zero, &c.search_dialog_placement, sizeof(zero)), 0);
    EXPECT_EQ(kEdgeStyles[1].ex_style, 0x200u);
    EXPECT_EQ(kEdgeStyles[2].ex_style, 0x20000u);
}

TEST(LyricConfig, CopyIncludesInMemoryFields) {
    lyric_config a = NonDefault();
    a.dui_font = reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    a.dui_text_colour = 0x123456;
    a.association_lyrics_column_width = 77;
    lyric_config b;
    b = a;
    ExpectAllStreamedEqual(a, b);
    EXPECT_EQ(b.dui_font, a.dui_font);
    EXPECT_EQ(b.dui_text_colour, 0x123456u);
    EXPECT_EQ(b.association_lyrics_column_width, 77);
    // The copy must own its list: changing it may not reach back into the source, whose first pair
    // still starts with an empty half.
    b.search_patterns[0].first = L"changed";
    EXPECT_EQ(a.search_patterns[0].first, L"");
}

TEST(LyricConfig, WrittenLayoutMatchesFieldOrder) {
    lyric_config c = NonDefault();
    std::vector<uint8_t> stream = Write(c);
    // The blob cannot be predicted by the test, so this first encoding just locates it. The second
    // one, with the blob put in, must match the stream byte for byte.
    encoded plain = Encode(c, 1026);
    ASSERT_GE(stream.size(), 4u);
    uint32_t version;
    memcpy(&version, stream.data(), 4);
    EXPECT_EQ(version, 1026u);
    // With the blob the implementation made, the test's encoder gives the same bytes.
    std::vector<uint8_t> blob = PasswordBlob(stream, plain);
    EXPECT_FALSE(blob.empty());
    EXPECT_EQ(Encode(c, 1026, &blob).bytes, stream);
    // The password here is the generated text with number 47, which no other field carries, so a
    // hit could come from nowhere but the password itself.
    EXPECT_FALSE(Contains(stream, c.proxy_password));
}

TEST(LyricConfig, RoundTripKeepsEveryField) {
    lyric_config c = NonDefault();
    c.proxy_password = kPassword;
    lyric_config back;
    Read(back, Write(c));
    ExpectAllStreamedEqual(c, back);

    lyric_config empties;  // empty texts, lists and password
    empties.save_name_pattern.clear();
    empties.fallback_script.clear();
    empties.search_patterns.clear();
    // One pair of two empty halves is not an empty list: its body is two NULs, 4 bytes, and it
    // must come back as one pair.
    empties.search_filters = {{L"", L""}};
    // Starts from filled values, so an empty text has to overwrite something. With a default
    // record a reader that skipped empty fields could go unnoticed.
    lyric_config back2 = NonDefault();
    Read(back2, Write(empties));
    ExpectAllStreamedEqual(empties, back2);
}

// Every prefix of a stream: fields wholly inside are read, the field cut is emptied (texts, lists) or kept
// (everything else), the rest keep their defaults.
TEST(LyricConfig, EveryTruncatedPrefixKeepsWhatWasRead) {
    lyric_config full = NonDefault();
    full.proxy_password = kPassword;
    std::vector<uint8_t> stream = Write(full);
    encoded layout = Encode(full, 1026);
    std::vector<uint8_t> blob = PasswordBlob(stream, layout);
    // Encoded again with the real blob, because the first layout has wrong offsets behind the
    // password. The assertion below confirms that the offsets fit the stream before they are used
    // to judge the cuts.
    layout = Encode(full, 1026, &blob);
    ASSERT_EQ(layout.bytes, stream);
    const lyric_config defaults;

    // The upper bound is included: the last round reads the whole stream and is the one that must
    // report completion.
    for (size_t cut = 0; cut <= stream.size(); cut++) {
        lyric_config r;
        if (Read(r, stream, cut) != (cut == stream.size())) {
            ADD_FAILURE() << "cut at " << cut << " of " << stream.size() << ": wrong completion";
            // Gives up at the first wrong cut, as one fault would otherwise be reported again for
            // a great many lengths.
            return;
        }
        for (size_t i = 0; i < kFields.size(); i++) {
            const field& f = kFields[i];
            size_t start = layout.starts[i], end = layout.starts[i + 1];
            bool ok;
            // A cut exactly at a field's start already counts as cutting that field, as its read
            // is tried and gets nothing. For save_name_pattern, 24 bytes long, cuts from start to
            // start + 23 must leave it empty, and start + 24 gives the full text.
            if (cut < 4 || cut < start) ok = FieldEqual(f, r, defaults);
            else if (cut >= end) ok = FieldEqual(f, r, full);
            else ok = EmptiedWhenCut(f) ? FieldEmpty(f, r) : FieldEqual(f, r, defaults);
            if (!ok) {
                ADD_FAILURE() << "cut at " << cut << " of " << stream.size() << ": field " << f.name;
                return;
            }
        }
    }
}

TEST(LyricConfig, ShortOrOldStreamsLeaveTheRecord) {
    lyric_config full = NonDefault();
    // The stream is complete and well formed apart from its version, and its values differ from
    // the defaults, so a field read by mistake would show.
    encoded e = Encode(full, 1023);
    lyric_config r;
    EXPECT_FALSE(Read(r, e.bytes));
    ExpectAllStreamedEqual(r, lyric_config());
    // Three bytes cannot hold the version, so the read must end before the first field.
    EXPECT_FALSE(Read(r, Write(full), 3));
    ExpectAllStreamedEqual(r, lyric_config());
}

TEST(LyricConfig, Version1024KeepsDuiSwitch) {
    lyric_config c = NonDefault();  // use_dui_colours false, not in a 1024 stream
    c.proxy_password = kPassword;
    // Both starting values are tried, because a reader that set the switch to a fixed value would
    // pass with one of them.
    for (bool before : {true, false}) {
        lyric_config r;
        r.use_dui_colours = before;
        Read(r, Encode(c, 1024).bytes);
        EXPECT_EQ(r.use_dui_colours, before);
        EXPECT_EQ(r.proxy_password, kPassword);
        // prefer_synced is the last field of a 1024 stream, so its value shows that the read got
        // to the end.
        EXPECT_EQ(r.prefer_synced, c.prefer_synced);
    }
}

TEST(LyricConfig, PlainPasswordOfVersion1025IsWrittenProtected) {
    lyric_config c = NonDefault();
    c.proxy_password = kPassword;
    lyric_config r;
    Read(r, Encode(c, 1025).bytes);
    ExpectAllStreamedEqual(c, r);

    // Whatever version was read, writing gives 1026, so loading and saving once is enough to
    // replace the plain password.
    std::vector<uint8_t> again = Write(r);
    uint32_t version;
    memcpy(&version, again.data(), 4);
    EXPECT_EQ(version, 1026u);
    EXPECT_FALSE(Contains(again, kPassword));
    lyric_config r2;
    Read(r2, again);
    EXPECT_EQ(r2.proxy_password, kPassword);
}

TEST(LyricConfig, NewerVersionReadsAs1026) {
    lyric_config c = NonDefault();
    c.proxy_password = kPassword;
    std::vector<uint8_t> s = Write(c);
    // Just the version number is changed; the fields behind it keep the 1026 layout, protected
    // password included.
    uint32_t v = 1030;
    memcpy(s.data(), &v, 4);
    lyric_config r;
    Read(r, s);
    ExpectAllStreamedEqual(c, r);
}

TEST(LyricConfig, DamagedPasswordBlobReadsEmpty) {
    lyric_config c = NonDefault();
    c.proxy_password = kPassword;
    std::vector<uint8_t> s = Write(c);
    encoded layout = Encode(c, 1026);
    size_t at = layout.starts[FieldIndex(&lyric_config::proxy_password)];
    uint32_t n;
    memcpy(&n, &s[at], 4);
    // More than 8 bytes guarantees that the loop below hits at least two of them, at 0 and 7.
    ASSERT_GT(n, 8u);
    // Skipping the 4 count bytes keeps the length right, so the reader can still find the field
    // after the password. XOR with a nonzero value changes each byte it touches.
    for (uint32_t k = 0; k < n; k += 7) s[at + 4 + k] ^= 0x5A;
    lyric_config r;
    Read(r, s);
    EXPECT_TRUE(r.proxy_password.empty());
    lyric_config expected = c;
    expected.proxy_password.clear();
    ExpectAllStreamedEqual(expected, r);  // the fields after it still read
}

// Counts are outside input: a count beyond the data ends the read there, without allocating for it.
TEST(LyricConfig, HugeCountsEndTheRead) {
    lyric_config full = NonDefault();
    // The plain password in this layout does not disturb the probes: three of them stop the read
    // before it, and the fourth replaces its count.
    encoded layout = Encode(full, 1026);
    const lyric_config defaults;
    struct probe {
        member m;
        uint32_t count;
    } probes[] = {
        {&lyric_config::save_name_pattern, 0xFFFFFFFFu},
        {&lyric_config::search_patterns, 0x7FFFFFFEu},
        {&lyric_config::fallback_script, 0x40000000u},
        {&lyric_config::proxy_password, 0xFFFFFFF0u},
    };
    for (const probe& p : probes) {
        // A probed field needs a neighbour on both sides. The one before must have its streamed
        // value, the damaged one must be empty, and the one after must keep its default, which
        // together place the stop exactly.
        size_t i = FieldIndex(p.m);
        std::vector<uint8_t> s = layout.bytes;
        memcpy(&s[layout.starts[i]], &p.count, 4);
        lyric_config r;
        Read(r, s);
        EXPECT_TRUE(FieldEmpty(kFields[i], r)) << kFields[i].name;
        EXPECT_TRUE(FieldEqual(kFields[i - 1], r, full)) << kFields[i].name;
        EXPECT_TRUE(FieldEqual(kFields[i + 1], r, defaults)) << kFields[i].name;
    }
}

TEST(LyricConfig, ReadsNoFurtherThanAvailableAndStopsOnAbort) {
    lyric_config full = NonDefault();
    std::vector<uint8_t> s = Write(full);
    encoded layout = Encode(full, 1026);
    size_t i = FieldIndex(&lyric_config::local_depth);
    {
        stream_reader_memblock r(s.data(), s.size());  // more data than the caller says is there
        abort_callback_dummy a;
        lyric_config c;
        c.ReadFromStream(&r, layout.starts[i + 1], a);
        EXPECT_EQ(c.local_depth, full.local_depth);
        EXPECT_EQ(c.fuzzy_level, lyric_config().fuzzy_level);
        // Checks the position of the reader too: bytes behind the limit belong to the caller and
        // must remain unread.
        EXPECT_EQ(r.remaining(), s.size() - layout.starts[i + 1]);
    }
    {
        stream_reader_memblock r(s.data(), s.size());
        abort_callback_impl a;
        // Aborted before the first read, so the record must stay at its defaults, and the
        // exception of the abort must not leave ReadFromStream.
        a.abort();
        lyric_config c;
        c.ReadFromStream(&r, s.size(), a);
        ExpectAllStreamedEqual(c, lyric_config());
    }
}

TEST(LyricConfig, FailingWriterStopsSilently) {
    struct failing_writer : stream_writer {
        // Room for the first writes but not for the whole record, whose two fonts alone take 184
        // bytes. The failure therefore comes midway, and the check at the end shows that something
        // had been written before it.
        size_t left = 100;
        void write(const void*, size_t n, abort_callback&) override {
            if (n > left) throw exception_io("disk full");
            left -= n;
        }
    } w;
    abort_callback_dummy a;
    NonDefault().WriteToStream(&w, a);  // must not throw
    EXPECT_LT(w.left, 100u);
}

// ---------------------------------------------------------------------------------------------------------

namespace {
std::vector<uint8_t> WritePairs(const string_pair_list& l) {
    stream_writer_buffer w;
    abort_callback_dummy a;
    WritePairList(&w, l, a);
    return w.m_buffer;
}
string_pair_list ReadPairs(const std::vector<uint8_t>& b) {
    stream_reader_memblock r(b.data(), b.size());
    abort_callback_dummy a;
    // Starts with an old pair, so a read that fails without clearing the list is seen in the
    // result.
    string_pair_list l = {{L"old", L"old"}};
    // Short data may end in an I/O exception. It is swallowed here because the tests judge what
    // the list holds afterwards.
    try {
        ReadPairList(&r, l, a);
    } catch (const exception_io&) {
    }
    return l;
}
// The total is given apart from the data, so a test can claim more or fewer bytes than follow.
std::vector<uint8_t> Units(uint32_t total, const std::wstring& units) {
    std::vector<uint8_t> b(4);
    memcpy(b.data(), &total, 4);
    auto p = reinterpret_cast<const uint8_t*>(units.data());
    b.insert(b.end(), p, p + units.size() * 2);
    return b;
}
}  // namespace

TEST(PairList, StreamForm) {
    EXPECT_EQ(WritePairs({}), std::vector<uint8_t>(4, 0));
    std::vector<uint8_t> presets = WritePairs(BuildPairList(kDefaultSearchPatterns, kDefaultSearchPatternCount));
    uint32_t total;
    memcpy(&total, presets.data(), 4);
    // The total counts the body alone; with its own 4 bytes the stream is 518 long.
    EXPECT_EQ(total, 514u);
    EXPECT_EQ(presets.size(), 518u);

    // Order, duplicates and a pair of two empty halves must all survive, so the reader may not
    // take an empty text for the end of the list.
    string_pair_list l = {{L"", L""}, {L"a", L""}, {L"", L"b"}, {L"a", L"b"}, {L"a", L"b"}};
    EXPECT_EQ(ReadPairs(WritePairs(l)), l);
}

TEST(PairList, DamagedData) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded NULs, which a plain literal would lose on conversion. In the
    // odd case 5 bytes hold the two units of a and its NUL plus half of x; the half is dropped and
    // the pair is completed with an empty second text.
    struct {
        const char* what;
        std::vector<uint8_t> bytes;
        string_pair_list expected;
    } cases[] = {
        {"ends after a first", Units(12, L"a\0b\0"s + L"c\0"s), {{L"a", L"b"}, {L"c", L""}}},
        {"no last NUL", Units(6, L"a\0b"s), {{L"a", L"b"}}},
        {"odd byte dropped", [] { auto b = Units(5, L"a\0x"s); b.pop_back(); return b; }(), {{L"a", L""}}},
        {"total beyond data", Units(0xFFFFFFF0u, L"a\0b\0"s), {}},
        {"no total", {1, 2}, {}},
        {"empty", Units(0, L""), {}},
    };
    for (auto& c : cases) EXPECT_EQ(ReadPairs(c.bytes), c.expected) << c.what;
}

TEST(PairList, ConfigVariableAndReset) {
    static const GUID g = {0x1d6e0a41, 0x5f2c, 0x4b3e, {0x9a, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};
    cfg_list v(g, kDefaultSearchFilters, kDefaultSearchFilterCount);
    EXPECT_EQ(v.get().size(), 2u);
    string_pair_list other = {{L"x", L"y"}};
    std::vector<uint8_t> b = WritePairs(other);
    stream_reader_memblock r(b.data(), b.size());
    abort_callback_dummy a;
    // Loading must replace the two presets, not add to them. The size passed includes the 4 bytes
    // of the total.
    v.set_data_raw(&r, b.size(), a);
    EXPECT_EQ(v.get(), other);
    stream_writer_buffer w;
    v.get_data_raw(&w, a);
    EXPECT_EQ(w.m_buffer, b);
    AssignPairList(v.get(), kDefaultSearchFilters, kDefaultSearchFilterCount);
    EXPECT_EQ(v.get(), BuildPairList(kDefaultSearchFilters, kDefaultSearchFilterCount));
}
