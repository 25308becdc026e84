// LRC parsing, text form and current-line lookup of a lyric sheet.
//
// Hours layout: FormatStamp writes times of an hour or more as [h:mm:ss.ff] (three separators), which the
// normal grammar rejects. The first well-formed stamp with a third separator switches the sheet to the hours
// layout and Parse reads the text again from the start; in that layout a stamp may have four groups
// ([h:m:s.ff] or [h:m:s:ff]), no group is limited to 59 and "." may repeat. Texts without such a stamp are
// read exactly by the normal grammar.
#include "search/lyric_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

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

// Added before truncating to hundredths: a time read from a stamp is a sum of binary doubles and may lie a
// hair below the hundredth it was written as.
const double k_stamp_epsilon = 1e-7;

}  // namespace

std::wstring_view ReadLine(const wchar_t*& cursor) {
    if (!cursor) return {};
    const wchar_t* start = cursor;
    const wchar_t* p = start;
    while (*p && *p != L'\r' && *p != L'\n') ++p;
    if (*p) {
        wchar_t other = *p == L'\r' ? L'\n' : L'\r';
        ++p;
        if (*p == other) ++p;
    }
    cursor = p;
    return std::wstring_view(start, (size_t)(p - start));
}

void lyric_sheet::Clear() {
    offset = 0;
    lines.clear();
    tag_lines.clear();
    raw_text.clear();
    synced = false;
    current_index = 0;
    current_line_text.clear();
    m_hour_stamps = false;
    m_read_without_hours = false;
}

bool lyric_sheet::Parse(const wchar_t* text) {
    if (!text || !*text) return false;
    // The text may be our own raw_text (a caller re-parsing ToText's result), so copy before clearing.
    std::wstring copy(text);
    Clear();
    raw_text = std::move(copy);
    ParseLines(raw_text.c_str());
    return true;
}

void lyric_sheet::ParseLines(const wchar_t* text) {
    size_t timed = 0, plain = 0;
    m_read_without_hours = !m_hour_stamps;
    std::wstring line, value;
    std::vector<double> times;
    // One line per terminator is a fair guess for a synced text and saves regrowing the list.
    size_t terminators = 0;
    for (const wchar_t* p = text; *p; ++p) terminators += *p == L'\n';
    lines.reserve(terminators + 1);
    const wchar_t* cursor = text;
    while (*cursor) {
        std::wstring_view raw = ReadLine(cursor);
        size_t b = 0, e = raw.size();
        while (e > b && is_line_space(raw[e - 1])) --e;
        while (b < e && is_blank(raw[b])) ++b;
        if (b == e) continue;
        line.assign(raw.data() + b, e - b);

        int kind = ClassifyTagLine(std::wstring_view(line), &value);
        if (kind == tag_offset) {
            offset = (TextToInt(value.c_str()) + 0.0001) * 0.001;
            continue;
        }
        if (kind != tag_other) {
            tag_lines.push_back(line);
            continue;
        }

        times.clear();
        const wchar_t* p = line.c_str();
        double t;
        while (size_t n = ParseStamp(p, t)) {
            times.push_back(t);
            p += n;
            while (is_blank(*p)) ++p;
        }
        if (m_hour_stamps && m_read_without_hours) {
            // This line switched on the hours layout: read everything again under it (happens once).
            lines.clear();
            tag_lines.clear();
            offset = 0;
            timed = plain = 0;
            m_read_without_hours = false;
            cursor = text;
            continue;
        }
        if (times.empty()) {
            ++plain;
            continue;
        }
        size_t first = lines.size();
        for (double time : times) {
            lines.emplace_back();
            lines.back().time = time;
        }
        std::wstring& words = lines[first].text;
        if (*p) words.assign(p, line.size() - (size_t)(p - line.c_str()));
        else words = L" ";
        for (size_t i = first + 1; i < lines.size(); ++i) lines[i].text = words;
        ++timed;
    }

    synced = timed > 7 || timed > 2 * plain;
    if (synced) {
        auto earlier = [](const lyric_line& a, const lyric_line& b) { return a.time < b.time; };
        if (!std::is_sorted(lines.begin(), lines.end(), earlier)) std::stable_sort(lines.begin(), lines.end(), earlier);
        return;
    }
    lines.clear();
    cursor = text;
    while (*cursor) {
        std::wstring_view raw = ReadLine(cursor);
        size_t e = raw.size();
        while (e && (raw[e - 1] == L'\r' || raw[e - 1] == L'\n')) --e;
        lines.push_back(lyric_line{0, std::wstring(raw.substr(0, e))});
    }
}

size_t lyric_sheet::ParseStamp(const wchar_t* pos, double& time) {
    time = 0;
    if (!pos || *pos != L'[') return 0;
    // Group bounds: at most four groups (three separators) in any layout.
    const wchar_t* group_start[4];
    size_t group_len[4];
    unsigned separators = 0, dots = 0;
    const wchar_t* p = pos + 1;
    group_start[0] = p;
    for (;; ++p) {
        wchar_t c = *p;
        if (is_digit(c)) continue;
        if (c == L']') break;
        if (c != L':' && c != L'.') return 0;  // any other character, or the end of the text
        if (c == L'.') ++dots;
        if (separators == 3) return 0;
        group_len[separators] = (size_t)(p - group_start[separators]);
        ++separators;
        group_start[separators] = p + 1;
    }
    group_len[separators] = (size_t)(p - group_start[separators]);
    size_t consumed = (size_t)(p - pos) + 1;

    if (!m_hour_stamps) {
        if (dots > 1) return 0;
        if (separators == 3) {
            m_hour_stamps = true;
            return 0;
        }
    }

    unsigned groups = separators + 1;
    bool has_fraction = dots > 0 || separators >= 2;
    unsigned integer_groups = has_fraction ? groups - 1 : groups;
    double seconds = 0;
    for (unsigned g = 0; g < integer_groups; ++g) {
        bool overflow;
        int v = TextToInt(group_start[g], group_len[g], overflow);
        if (overflow || v < 0) return 0;
        if (!m_hour_stamps && v > 59) return 0;
        seconds = seconds * 60 + v;
    }
    if (has_fraction) {
        // Digit k counts digit * 0.1^k; beyond 15 digits nothing a double can hold is left.
        const wchar_t* f = group_start[groups - 1];
        size_t len = group_len[groups - 1];
        if (len > 15) len = 15;
        uint64_t value = 0;
        double scale = 1;
        for (size_t i = 0; i < len; ++i) {
            value = value * 10 + (unsigned)(f[i] - L'0');
            scale *= 10;
        }
        seconds += (double)value / scale;
    }
    time = seconds;
    return consumed;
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
    if (!(time > 0)) time = 0;  // negative and NaN
    // Truncated to hundredths (0.999 s is [00:00.99]), after absorbing the representation error.
    double hundredths = std::floor((time + k_stamp_epsilon) * 100);
    if (hundredths > 9e15) hundredths = 9e15;
    int64_t c = (int64_t)hundredths;
    wchar_t buf[48];
    size_t n = 0;
    buf[n++] = L'[';
    if (c >= 360000) {
        std::wstring hours = Int64ToText(c / 360000);
        for (wchar_t h : hours) buf[n++] = h;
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
    return std::wstring(buf, n);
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

        // Lines with identical words become one line with all their stamps, in order of first appearance.
        std::unordered_map<std::wstring_view, size_t> group_of;
        std::vector<std::vector<size_t>> groups;
        group_of.reserve(lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            auto it = group_of.emplace(std::wstring_view(lines[i].text), groups.size());
            if (it.second) groups.emplace_back();
            groups[it.first->second].push_back(i);
        }
        for (const std::vector<size_t>& group : groups) {
            for (size_t i : group) raw_text += FormatStamp(lines[i].time);
            raw_text += lines[group.front()].text;
            raw_text += k_crlf;
        }
        return raw_text;
    }

    for (const lyric_line& line : lines) {
        size_t b = line.text.find_first_not_of(L' ');
        if (b != std::wstring::npos) {
            size_t e = line.text.find_last_not_of(L' ');
            raw_text.append(line.text, b, e - b + 1);
        }
        raw_text += k_crlf;
    }
    size_t b = 0, e = raw_text.size();
    auto strip = [](wchar_t c) { return c == L' ' || c == L'\r' || c == L'\n'; };
    while (e > b && strip(raw_text[e - 1])) --e;
    while (b < e && strip(raw_text[b])) ++b;
    raw_text = raw_text.substr(b, e - b);
    return raw_text;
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
