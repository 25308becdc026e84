// LRC parsing, text form and current-line lookup of a lyric sheet.
//
// Stamps: [m:s.f] and its shorter kin, every integer group at most 59, and the hour form [h:m:s.f] that
// FormatStamp writes from one hour on (m and s at most 59, h unbounded). Any other stamp with a third
// separator is no stamp.
#include "search/lyric_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <utility>
#include <emmintrin.h>

#include "text/string_utils.h"

namespace {

inline bool is_blank(wchar_t c) { return c == L' ' || c == L'\t'; }
inline bool is_line_space(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }
inline bool is_digit(wchar_t c) { return c >= L'0' && c <= L'9'; }

bool equals_folded(const wchar_t* s, const wchar_t* lower, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (ToLowerAsciiChar(s[i]) != lower[i]) return false;
    return true;
}

const wchar_t k_crlf[] = L"\r\n";

// A words buffer, shared by the lines that point into it.
std::shared_ptr<wchar_t[]> new_buffer(size_t chars) { return std::shared_ptr<wchar_t[]>(new wchar_t[chars]); }

// Digit k counts digit * 0.1^k; beyond 15 digits nothing a double can hold is left. Up to nine digits stay in
// 32 bits, which convert to double in one instruction.
double read_fraction(const wchar_t* f, size_t len) {
    static const double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (len > 15) len = 15;
    if (len <= 9) {
        int32_t value = 0;
        for (size_t i = 0; i < len; ++i) value = value * 10 + (f[i] - L'0');
        return value / powers[len];
    }
    int64_t value = 0;
    for (size_t i = 0; i < len; ++i) value = value * 10 + (f[i] - L'0');
    return (double)value / powers[len];
}

// An integer group at most limit (0: no limit); false when it is out of range.
bool read_group(const wchar_t* g, size_t len, int limit, int& v) {
    if (len <= 2) {
        // One or two digits read alike in every base TextToInt chooses; this is nearly every group.
        v = len ? (len == 1 ? g[0] - L'0' : (g[0] - L'0') * 10 + (g[1] - L'0')) : 0;
        return !limit || v <= limit;
    }
    bool overflow;
    v = TextToInt(g, len, overflow);
    return !overflow && v >= 0 && (!limit || v <= limit);
}

// Scans of the text eight characters at a time. The loads are aligned, so none crosses into a page past the
// end of the text.
inline int hits(__m128i v, __m128i a, __m128i b, __m128i c) {
    return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, a), _mm_cmpeq_epi16(v, b)), _mm_cmpeq_epi16(v, c)));
}

// The first CR, LF or NUL at or after p.
const wchar_t* find_line_end(const wchar_t* p) {
    for (; ((uintptr_t)p & 15) != 0; ++p)
        if (*p == 0 || *p == L'\r' || *p == L'\n') return p;
    const __m128i cr = _mm_set1_epi16(L'\r'), lf = _mm_set1_epi16(L'\n'), nul = _mm_setzero_si128();
    for (;; p += 8)
        if (int mask = hits(_mm_load_si128((const __m128i*)p), cr, lf, nul)) return p + (__builtin_ctz((unsigned)mask) >> 1);
}

// The length of a NUL-terminated text, or max + 1 when it is longer than max.
size_t bounded_length(const wchar_t* text, size_t max) {
    const wchar_t* p = text;
    for (; ((uintptr_t)p & 15) != 0; ++p)
        if (!*p) return (size_t)(p - text);
    const __m128i nul = _mm_setzero_si128();
    for (; (size_t)(p - text) <= max; p += 8)
        if (int mask = hits(_mm_load_si128((const __m128i*)p), nul, nul, nul)) {
            size_t n = (size_t)(p - text) + (__builtin_ctz((unsigned)mask) >> 1);
            return n <= max ? n : max + 1;
        }
    return max + 1;
}

// FormatStamp's time in hundredths: truncated (0.999 s is [00:00.99]), absorbing up to 10 us, since a time
// read from a stamp, or moved by an offset read from an offset line, may lie a hair below the hundredth it
// stands for. Negative and NaN times are 0.
int64_t stamp_hundredths(double time) {
    if (!(time > 0)) time = 0;
    double hundredths = std::floor(time * 100 + 0.001);
    if (hundredths > 9e15) hundredths = 9e15;
    return (int64_t)hundredths;
}

// Room for the longest stamp: "[", up to 11 digits of hours and ":", then "mm:ss.ff]".
constexpr size_t max_stamp_chars = 48;

size_t stamp_length(int64_t c) {
    if (c < 360000) return 10;
    size_t digits = 1;
    for (int64_t h = c / 360000; h >= 10; h /= 10) ++digits;
    return 11 + digits;
}

size_t write_stamp(int64_t c, wchar_t* buf) {
    size_t n = 0;
    buf[n++] = L'[';
    if (c >= 360000) {
        wchar_t hours[24];
        size_t k = 0;
        for (int64_t h = c / 360000; h; h /= 10) hours[k++] = (wchar_t)(L'0' + h % 10);
        while (k) buf[n++] = hours[--k];
        buf[n++] = L':';
        c %= 360000;
    }
    auto two = [&](int64_t v) {
        buf[n++] = (wchar_t)(L'0' + v / 10);
        buf[n++] = (wchar_t)(L'0' + v % 10);
    };
    two(c / 6000);
    buf[n++] = L':';
    two(c / 100 % 60);
    buf[n++] = L'.';
    two(c % 100);
    buf[n++] = L']';
    return n;
}

// A hash of a line's words for ToText's table: two multiply chains over pairs of characters, run side by
// side, then mixed.
uint32_t hash_words(const wchar_t* p, size_t n) {
    uint32_t a = 0x811C9DC5u ^ (uint32_t)n, b = 0x9E3779B9u;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint32_t x, y;
        std::memcpy(&x, p + i, 4);
        std::memcpy(&y, p + i + 2, 4);
        a = (a ^ x) * 0x01000193u;
        b = (b ^ y) * 0x85EBCA6Bu;
    }
    for (; i < n; ++i) a = (a ^ p[i]) * 0x01000193u;
    uint32_t h = a ^ (b * 0xC2B2AE35u);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

// Makes room for chars characters in text, growing to exactly that rather than doubling (which would
// overshoot what a sheet keeps); what text holds stays.
void reserve_exact(std::wstring& text, size_t chars) {
    if (chars <= text.capacity()) return;
    std::wstring grown;
    grown.reserve(chars);
    grown.assign(text);
    text.swap(grown);
}

}  // namespace

lyric_words::lyric_words(std::wstring_view words) {
    if (words.empty()) return;
    std::shared_ptr<wchar_t[]> buffer = new_buffer(words.size() + 1);
    std::copy(words.begin(), words.end(), buffer.get());
    buffer[words.size()] = 0;
    m_data = buffer.get();
    m_size = words.size();
    m_owner = std::move(buffer);
}

std::wstring_view ReadLine(const wchar_t*& cursor) {
    if (!cursor) return {};
    const wchar_t* start = cursor;
    const wchar_t* p = find_line_end(start);
    if (*p) {
        wchar_t other = *p == L'\r' ? L'\n' : L'\r';
        ++p;
        if (*p == other) ++p;
    }
    cursor = p;
    return std::wstring_view(start, (size_t)(p - start));
}

lyric_sheet& lyric_sheet::operator=(lyric_sheet&& o) noexcept {
    if (this == &o) return *this;
    offset = o.offset;
    lines = std::move(o.lines);
    tag_lines = std::move(o.tag_lines);
    raw_text = std::move(o.raw_text);
    synced = o.synced;
    current_index = o.current_index;
    current_line_text = std::move(o.current_line_text);
    m_words = std::move(o.m_words);
    m_words_data = std::exchange(o.m_words_data, nullptr);
    m_words_size = std::exchange(o.m_words_size, 0);
    m_firsts = std::move(o.m_firsts);
    m_repeats = std::move(o.m_repeats);
    m_slots = std::move(o.m_slots);
    m_groups = std::move(o.m_groups);
    m_next_in_group = std::move(o.m_next_in_group);
    for (lyric_line& line : lines)
        if (line.text.m_home == &o.m_words) line.text.m_home = &m_words;
    o.Clear();
    return *this;
}

void lyric_sheet::Clear() {
    raw_text.clear();
    ClearParsed();
}

// Everything but raw_text, keeping the buffers.
void lyric_sheet::ClearParsed() {
    offset = 0;
    lines.clear();
    tag_lines.clear();
    synced = false;
    current_index = 0;
    current_line_text.clear();
    GiveBackOversized();
}

// A list grown past what the longest readable text needs (a pathological text of stamps), or raw_text grown
// by ToText past that length, is given back rather than kept.
void lyric_sheet::GiveBackOversized() {
    auto trim = [](auto& list) {
        if (list.capacity() * sizeof(list[0]) > max_kept_bytes) std::remove_reference_t<decltype(list)>().swap(list);
    };
    trim(lines);
    trim(m_firsts);
    trim(m_repeats);
    trim(m_slots);
    trim(m_groups);
    trim(m_next_in_group);
    if (raw_text.empty() && raw_text.capacity() > max_text_length) std::wstring().swap(raw_text);
}

bool lyric_sheet::Parse(const wchar_t* text) {
    if (!text || !*text) return false;
    size_t length = bounded_length(text, max_text_length);
    if (length > max_text_length) {
        // Cut at the last line end within the limit, so that no half line (or half stamp) is read.
        length = max_text_length;
        for (size_t i = max_text_length; i > 0; --i)
            if (text[i - 1] == L'\n' || text[i - 1] == L'\r') {
                length = i;
                break;
            }
    }
    // The text may lie in our own raw_text (the window parsing ToText's result again): then it is moved to
    // the front in place. Any other text of ours (a line's words, a header line) is copied before it goes.
    const uintptr_t own = (uintptr_t)raw_text.data(), at = (uintptr_t)text;
    if (at >= own && at < own + raw_text.size() * sizeof(wchar_t)) {
        size_t start = (size_t)(at - own) / sizeof(wchar_t);
        raw_text.resize(start + length);
        raw_text.erase(0, start);
    } else {
        if (raw_text.capacity() > max_text_length) std::wstring().swap(raw_text);
        raw_text.clear();
        reserve_exact(raw_text, length);
        raw_text.assign(text, length);
    }
    ClearParsed();
    ParseLines();
    return true;
}

void lyric_sheet::ParseLines() {
    const wchar_t* text = raw_text.c_str();
    // Every line's words with their NUL fit in the length of their text line; the text's last line may lack a
    // terminator, hence the one more. The buffer of the last parse serves when it is large enough and no
    // line copied out of the sheet still points into it.
    const size_t needed = raw_text.size() + 1;
    if (!m_words || m_words.use_count() > 1 || m_words_size < needed) {
        m_words.reset();
        std::shared_ptr<wchar_t[]> fresh = new_buffer(needed);
        m_words_data = fresh.get();
        m_words_size = needed;
        m_words = std::move(fresh);
    }
    wchar_t* out = m_words_data;

    // The stamps are gathered and sorted as plain records; the lines, which share the words buffer, are made
    // once at the end. A line's first stamps usually ascend through the text, and its further stamps (a
    // chorus sung again) ascend among themselves, so they are kept apart and merged.
    std::vector<stamp>& firsts = m_firsts;
    std::vector<stamp>& repeats = m_repeats;
    firsts.clear();
    repeats.clear();
    // About one line per 40 characters, as in most lyrics.
    firsts.reserve(raw_text.size() / 40 + 16);
    uint32_t order = 0;
    size_t timed = 0, plain = 0, raw_lines = 0;
    std::wstring value;
    const wchar_t* cursor = text;
    while (*cursor) {
        std::wstring_view raw = ReadLine(cursor);
        ++raw_lines;
        const wchar_t* b = raw.data();
        const wchar_t* e = b + raw.size();
        while (e > b && is_line_space(e[-1])) --e;
        while (b < e && is_blank(*b)) ++b;
        if (b == e) continue;
        if (*b != L'[') {
            ++plain;
            continue;
        }

        // A stamp and a header line cannot start alike ('[' then a digit, a separator or ']', versus '['
        // then blanks and a letter), so the stamps are tried first. What lies past e is blanks and line ends,
        // where no stamp can end.
        const wchar_t* p = b;
        size_t first_repeat = repeats.size();
        bool stamped = false;
        double t;
        while (p < e) {
            size_t n = ParseStamp(p, t);
            if (!n) break;
            (stamped ? repeats : firsts).push_back(stamp{t, L" ", 1, order++});
            stamped = true;
            p += n;
            while (p < e && is_blank(*p)) ++p;
        }
        if (!stamped) {
            std::wstring_view line(b, (size_t)(e - b));
            int kind = ClassifyTagLine(line, &value);
            if (kind == tag_offset) offset = (TextToInt(value.c_str()) + 0.0001) * 0.001;
            else if (kind != tag_other) tag_lines.emplace_back(line);
            else ++plain;
            continue;
        }
        if (p < e) {
            uint32_t n = (uint32_t)(e - p);
            std::copy(p, e, out);
            out[n] = 0;
            firsts.back().words = out;
            firsts.back().size = n;
            for (size_t i = first_repeat; i < repeats.size(); ++i) {
                repeats[i].words = out;
                repeats[i].size = n;
            }
            out += n + 1;
        }
        ++timed;
    }

    synced = timed > 7 || timed > 2 * plain;
    if (synced) {
        auto before = [](const stamp& a, const stamp& b) { return a.time < b.time || (a.time == b.time && a.order < b.order); };
        if (!std::is_sorted(firsts.begin(), firsts.end(), before)) {
            firsts.insert(firsts.end(), repeats.begin(), repeats.end());
            repeats.clear();
            std::sort(firsts.begin(), firsts.end(), before);
        } else if (!std::is_sorted(repeats.begin(), repeats.end(), before)) {
            std::sort(repeats.begin(), repeats.end(), before);
        }
        // The lines are made in place, borrowing the words buffer. A line without words points at a literal
        // " ", which a copy's reference to the buffer does not mind.
        lines.resize(firsts.size() + repeats.size());
        auto f = firsts.begin(), r = repeats.begin();
        for (lyric_line& line : lines) {
            const stamp& st = r == repeats.end() || (f != firsts.end() && before(*f, *r)) ? *f++ : *r++;
            line.time = st.time;
            line.text.Borrow(&m_words, st.words, st.size);
        }
        return;
    }
    out = m_words_data;
    lines.resize(raw_lines);
    cursor = text;
    for (lyric_line& line : lines) {
        std::wstring_view raw = ReadLine(cursor);
        size_t e = raw.size();
        while (e && (raw[e - 1] == L'\r' || raw[e - 1] == L'\n')) --e;
        std::copy(raw.data(), raw.data() + e, out);
        out[e] = 0;
        line.text.Borrow(&m_words, out, e);
        out += e + 1;
    }
}

size_t lyric_sheet::ParseStamp(const wchar_t* pos, double& time) {
    time = 0;
    if (!pos || *pos != L'[') return 0;
    // The common [mm:ss.ff] read directly, the same way the general reading below does.
    if (is_digit(pos[1]) && is_digit(pos[2]) && pos[3] == L':' && is_digit(pos[4]) && is_digit(pos[5]) && pos[6] == L'.' &&
        is_digit(pos[7]) && is_digit(pos[8]) && pos[9] == L']') {
        int m = (pos[1] - L'0') * 10 + (pos[2] - L'0'), s = (pos[4] - L'0') * 10 + (pos[5] - L'0');
        if (m > 59 || s > 59) return 0;
        time = (m * 60 + s) + ((pos[7] - L'0') * 10 + (pos[8] - L'0')) / 100.0;
        return 10;
    }
    // Group bounds: at most four groups (three separators).
    const wchar_t* group_start[4];
    size_t group_len[4];
    wchar_t separator[3];
    unsigned separators = 0, dots = 0;
    const wchar_t* p = pos + 1;
    group_start[0] = p;
    for (;; ++p) {
        wchar_t c = *p;
        if (is_digit(c)) continue;
        if (c == L']') break;
        if (c != L':' && c != L'.') return 0;  // any other character, or the end of the text
        if (separators == 3) return 0;
        dots += c == L'.';
        group_len[separators] = (size_t)(p - group_start[separators]);
        separator[separators++] = c;
        group_start[separators] = p + 1;
    }
    group_len[separators] = (size_t)(p - group_start[separators]);
    if (dots > 1) return 0;

    double seconds = 0;
    int v;
    if (separators == 3) {
        // Only the hour form: [h:m:s.f].
        if (separator[0] != L':' || separator[1] != L':' || separator[2] != L'.') return 0;
        int h, m;
        if (!read_group(group_start[0], group_len[0], 0, h) || !read_group(group_start[1], group_len[1], 59, m) ||
            !read_group(group_start[2], group_len[2], 59, v))
            return 0;
        seconds = h * 3600.0 + m * 60 + v + read_fraction(group_start[3], group_len[3]);
    } else {
        unsigned groups = separators + 1;
        bool has_fraction = dots > 0 || separators == 2;
        unsigned integer_groups = has_fraction ? groups - 1 : groups;
        for (unsigned g = 0; g < integer_groups; ++g) {
            if (!read_group(group_start[g], group_len[g], 59, v)) return 0;
            seconds = seconds * 60 + v;
        }
        if (has_fraction) seconds += read_fraction(group_start[groups - 1], group_len[groups - 1]);
    }
    time = seconds;
    return (size_t)(p - pos) + 1;
}

int lyric_sheet::ClassifyTagLine(const wchar_t* line, std::wstring* value) {
    return line ? ClassifyTagLine(std::wstring_view(line), value) : tag_other;
}

int lyric_sheet::ClassifyTagLine(std::wstring_view line, std::wstring* value) {
    static const wchar_t* const keys[] = {L"ti", L"ar", L"al", L"by", L"lg"};
    size_t n = line.size(), i = 0;
    while (i < n && is_blank(line[i])) ++i;
    if (i >= n || line[i] != L'[') return tag_other;
    ++i;
    while (i < n && is_blank(line[i])) ++i;
    int kind = tag_other;
    if (n - i >= 6 && equals_folded(line.data() + i, L"offset", 6)) {
        kind = tag_offset;
        i += 6;
    }
    // The key is looked for also after "offset" ("[offsetar:x]" is an "ar" line).
    if (n - i >= 2) {
        for (int k = 0; k < 5; ++k)
            if (equals_folded(line.data() + i, keys[k], 2)) {
                kind = tag_ti + k;
                i += 2;
                break;
            }
    }
    if (kind == tag_other) return tag_other;
    while (i < n && is_blank(line[i])) ++i;
    if (i >= n || line[i] != L':') return tag_other;
    ++i;
    while (i < n && is_blank(line[i])) ++i;
    size_t value_start = i;
    size_t end = n;
    while (end && is_blank(line[end - 1])) --end;
    if (!end || line[end - 1] != L']') return tag_other;
    size_t close = end - 1;
    if (close <= value_start) return tag_other;  // the value needs at least one character
    if (value) value->assign(line.data() + value_start, close - value_start);
    return kind;
}

std::wstring lyric_sheet::FormatStamp(double time) {
    wchar_t buf[max_stamp_chars];
    return std::wstring(buf, write_stamp(stamp_hundredths(time), buf));
}

const std::wstring& lyric_sheet::ToText(bool with_stamps) {
    if (!synced) return raw_text;
    raw_text.clear();
    if (with_stamps) {
        for (const std::wstring& tag : tag_lines) {
            raw_text += tag;
            raw_text += k_crlf;
        }
        if (offset > 0.01 || offset < -0.01) {
            // Rounded, not truncated: the offset line parses back to (N + 0.0001) ms, so truncating would
            // lose a millisecond from every negative offset on each round.
            double ms = std::round(offset * 1000);
            ms = std::clamp(ms, -2147483648.0, 2147483647.0);
            raw_text += L"[offset:";
            AppendDecimal(raw_text, (int)ms);
            raw_text += L"]";
            raw_text += k_crlf;
        }
        raw_text += k_crlf;

        WriteWithStamps();
        return raw_text;
    }

    // Each stamp writes its line's words again, so a text of few words and many stamps would grow without
    // bound: the text stops, at a whole line, where a parse would cut it.
    for (const lyric_line& line : lines) {
        std::wstring_view words = line.text.view();
        size_t b = words.find_first_not_of(L' ');
        if (b != std::wstring_view::npos) words = words.substr(b, words.find_last_not_of(L' ') - b + 1);
        else words = {};
        if (raw_text.size() + words.size() + 2 > max_text_length) break;
        raw_text += words;
        raw_text += k_crlf;
    }
    size_t b = 0, e = raw_text.size();
    auto strip = [](wchar_t c) { return c == L' ' || c == L'\r' || c == L'\n'; };
    while (e > b && strip(raw_text[e - 1])) --e;
    while (b < e && strip(raw_text[b])) ++b;
    raw_text.erase(e);  // in place, keeping the buffer
    raw_text.erase(0, b);
    return raw_text;
}

// The lines after the header: lines with identical words become one line with all their stamps, in order
// of first appearance. The groups are found through an open-addressing table and the text is sized once, so
// the only allocations are the kept tables growing and raw_text growing past its largest size so far.
void lyric_sheet::WriteWithStamps() {
    const uint32_t none = UINT32_MAX;
    const size_t n = lines.size();
    size_t table_size = 16;
    while (table_size < 2 * n) table_size *= 2;
    const size_t mask = table_size - 1;
    m_slots.assign(table_size, group_slot{none, 0});
    m_groups.clear();
    m_next_in_group.resize(n);
    size_t chars = 0;
    for (size_t i = 0; i < n; ++i) {
        const lyric_words& words = lines[i].text;
        const uint32_t hash = hash_words(words.data(), words.size());
        chars += stamp_length(stamp_hundredths(lines[i].time));
        m_next_in_group[i] = none;
        for (size_t s = hash & mask;; s = (s + 1) & mask) {
            group_slot& slot = m_slots[s];
            if (slot.group == none) {
                slot = group_slot{(uint32_t)m_groups.size(), hash};
                m_groups.push_back(word_group{(uint32_t)i, (uint32_t)i});
                chars += words.size() + 2;
                break;
            }
            if (slot.hash != hash) continue;
            word_group& group = m_groups[slot.group];
            const lyric_words& first = lines[group.first].text;
            // Repeated stamps of one text line share its words, so most equal words are the same characters.
            if (first.size() == words.size() &&
                (first.data() == words.data() || std::wmemcmp(first.data(), words.data(), words.size()) == 0)) {
                m_next_in_group[group.last] = (uint32_t)i;
                group.last = (uint32_t)i;
                break;
            }
        }
    }
    const size_t header = raw_text.size();
    reserve_exact(raw_text, header + chars);
    raw_text.resize(header + chars);
    wchar_t* out = raw_text.data() + header;
    for (const word_group& group : m_groups) {
        for (uint32_t i = group.first; i != none; i = m_next_in_group[i])
            out += write_stamp(stamp_hundredths(lines[i].time), out);
        const lyric_words& words = lines[group.first].text;
        out = std::copy(words.begin(), words.end(), out);
        *out++ = L'\r';
        *out++ = L'\n';
    }
}

lyric_sheet::line_pos lyric_sheet::LineAt(double time) {
    size_t n = lines.size();
    if (!n) return lines.end();
    if (current_index >= n) current_index = 0;
    double target = time + offset;
    size_t c = current_index;
    if (lines[c].time < target) {
        for (size_t j = c + 1; j < n; ++j)
            if (lines[j].time > target) {
                current_index = (unsigned)(j - 1);
                return lines.begin() + (j - 1);
            }
        return lines.end();
    }
    for (size_t i = c + 1; i-- > 0;)
        if (lines[i].time <= target) {
            current_index = (unsigned)i;
            return lines.begin() + i;
        }
    current_index = 0;
    return lines.begin();
}

void lyric_sheet::ApplyOffset() {
    for (lyric_line& line : lines) {
        line.time -= offset;
        if (line.time < 0) line.time = 0;
    }
}
