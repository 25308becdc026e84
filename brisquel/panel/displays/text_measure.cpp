#include "panel/displays/text_measure.h"
#include <usp10.h>
#include <algorithm>

namespace {

const wchar_t kCode = 0x03;
// GDI measures long texts in pieces of this many characters.
const size_t kMeasureChunk = 4096;

// A text that ExtTextOutW lays out through the script engine: one holding right-to-left characters (or
// marks and embeddings). It is drawn shaped, and joined Arabic forms are narrower than the isolated ones
// that GetTextExtentExPointW adds up under Wine, so such a text is measured from its shaped glyphs.
bool NeedsShaping(const wchar_t* text, size_t n) {
    for (size_t i = 0; i < n; i++) {
        const wchar_t c = text[i];
        if (c < 0x0590) continue;
        if (c <= 0x08FF ||                   // Hebrew, Arabic, Syriac, Thaana, NKo, Samaritan, Mandaic
            (c >= 0xFB1D && c <= 0xFDFF) ||  // Hebrew and Arabic presentation forms
            (c >= 0xFE70 && c <= 0xFEFC) || c == 0x200F || c == 0x202B || c == 0x202E ||
            (c >= 0xD802 && c <= 0xD803) || (c >= 0xD83A && c <= 0xD83B))  // right-to-left supplementary planes
            return true;
    }
    return false;
}

// The advance of each of the n characters as the script engine shapes and places them (a cluster's width
// spread over its characters), in a left-to-right paragraph as ExtTextOutW draws. false when it cannot.
bool ShapedWidths(HDC dc, const wchar_t* text, int n, int* out) {
    SCRIPT_CONTROL control{};
    SCRIPT_STATE state{};
    std::vector<SCRIPT_ITEM> items(n + 1);
    int count = 0;
    if (FAILED(ScriptItemize(text, n, (int)items.size(), &control, &state, items.data(), &count))) return false;
    SCRIPT_CACHE cache = nullptr;
    std::vector<WORD> glyphs, clusters(n);
    std::vector<SCRIPT_VISATTR> attributes;
    std::vector<int> advances;
    std::vector<GOFFSET> offsets;
    bool ok = true;
    for (int i = 0; i < count && ok; i++) {
        const int start = items[i].iCharPos, length = items[i + 1].iCharPos - start;
        SCRIPT_ANALYSIS analysis = items[i].a;
        int room = length * 3 / 2 + 16, made = 0;
        HRESULT hr;
        for (;;) {
            glyphs.resize(room);
            attributes.resize(room);
            hr = ScriptShape(dc, &cache, text + start, length, room, &analysis, glyphs.data(), clusters.data(),
                             attributes.data(), &made);
            if (hr == E_OUTOFMEMORY && room < 8 * length + 64) room *= 2;
            else if (hr == USP_E_SCRIPT_NOT_IN_FONT && analysis.eScript != SCRIPT_UNDEFINED) analysis.eScript = SCRIPT_UNDEFINED;
            else break;
        }
        advances.resize(made);
        offsets.resize(made);
        ABC abc{};
        ok = SUCCEEDED(hr) &&
             SUCCEEDED(ScriptPlace(dc, &cache, glyphs.data(), made, attributes.data(), &analysis, advances.data(),
                                   offsets.data(), &abc)) &&
             SUCCEEDED(ScriptGetLogicalWidths(&analysis, length, made, advances.data(), clusters.data(),
                                              attributes.data(), out + start));
    }
    ScriptFreeCache(&cache);
    return ok;
}

// The advance of each of the n characters, as drawing them moves.
void CharacterWidths(HDC dc, const wchar_t* text, size_t n, int* out) {
    if (NeedsShaping(text, n) && ShapedWidths(dc, text, (int)n, out)) return;
    SIZE size{};
    if (!GetTextExtentExPointW(dc, text, (int)n, 0, nullptr, out, &size)) {
        std::fill(out, out + n, 0);
        return;
    }
    for (size_t i = n; i-- > 1;) out[i] -= out[i - 1];  // running widths to single ones
}

// Appends the running widths of text's characters to widths, going on from its last width.
void AppendRunWidths(HDC dc, const wchar_t* text, size_t length, std::vector<int>& widths) {
    size_t at = widths.size();
    int base = widths.back();
    widths.resize(at + length);
    while (length > 0) {
        const size_t n = length < kMeasureChunk ? length : kMeasureChunk;
        int* out = widths.data() + at;
        CharacterWidths(dc, text, n, out);
        for (size_t i = 0; i < n; i++) out[i] = base += out[i];
        at += n;
        text += n;
        length -= n;
    }
}

int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// The end of the run of ordinary characters that starts at `at`.
size_t RunEnd(std::wstring_view text, size_t at) {
    size_t end = text.find(kCode, at);
    return end == std::wstring_view::npos ? text.size() : end;
}

}  // namespace

void MeasureTextPrefixes(HDC dc, std::wstring_view text, std::vector<int>& widths, std::vector<char>& glued) {
    widths.clear();
    glued.clear();
    widths.reserve(text.size() + 1);
    widths.push_back(0);
    AppendRunWidths(dc, text.data(), text.size(), widths);
}

void MeasureCodedTextPrefixes(HDC dc, std::wstring_view text, std::vector<int>& widths, std::vector<char>& glued) {
    widths.clear();
    widths.reserve(text.size() + 1);
    widths.push_back(0);
    glued.assign(text.size() + 1, 0);
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == kCode) {
            colour_code code = ReadColourCode(text, i);
            for (size_t k = 1; k < code.length; k++) glued[i + k] = 1;
            for (size_t k = 0; k < code.length; k++) widths.push_back(widths.back());
            i += code.length;
            continue;
        }
        size_t end = RunEnd(text, i);
        AppendRunWidths(dc, text.data() + i, end - i, widths);
        i = end;
    }
}

int MeasureText(HDC dc, std::wstring_view text, size_t n) {
    if (n == 0 || n > text.size()) n = text.size();
    if (n == 0) return 0;
    if (NeedsShaping(text.data(), n)) {
        std::vector<int> widths(n);
        if (ShapedWidths(dc, text.data(), (int)n, widths.data())) {
            int total = 0;
            for (int w : widths) total += w;
            return total;
        }
    }
    SIZE size{};
    if (!GetTextExtentPoint32W(dc, text.data(), (int)n, &size)) return 0;
    return size.cx;
}

int MeasureCodedText(HDC dc, std::wstring_view text, size_t n) {
    if (n == 0 || n > text.size()) n = text.size();
    text = text.substr(0, n);
    int total = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == kCode) {
            i += ReadColourCode(text, i).length;
            continue;
        }
        size_t end = RunEnd(text, i);
        total += MeasureText(dc, text.substr(i, end - i), 0);
        i = end;
    }
    return total;
}

colour_code ReadColourCode(std::wstring_view text, size_t at) {
    colour_code code;
    if (at >= text.size() || text[at] != kCode) return code;
    if (at + 1 < text.size() && text[at + 1] == kCode) {
        code.length = 2;
        code.reset = true;
        return code;
    }
    if (at + 7 < text.size() && text[at + 7] == kCode) {
        // Only the leading hex digits count: "12zz00" spells 0x12.
        COLORREF value = 0;
        for (size_t k = at + 1; k < at + 7; k++) {
            int d = HexValue(text[k]);
            if (d < 0) break;
            value = value * 16 + (COLORREF)d;
        }
        code.length = 8;
        code.sets_colour = true;
        code.colour = value;
        return code;
    }
    code.length = 1;  // a lone 0x03 is dropped
    return code;
}

bool DrawCodedText(HDC dc, std::wstring_view text, int x, int y, const RECT& clip, COLORREF colour, bool ignore_codes) {
    if (IsRectEmpty(&clip) || x >= clip.right || y >= clip.bottom) return false;
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == kCode) {
            colour_code code = ReadColourCode(text, i);
            if (!ignore_codes) {
                if (code.reset) SetTextColor(dc, colour);
                else if (code.sets_colour) SetTextColor(dc, code.colour);
            }
            i += code.length;
            continue;
        }
        size_t end = RunEnd(text, i);
        int n = (int)(end - i);
        ExtTextOutW(dc, x, y, ETO_CLIPPED, &clip, text.data() + i, n, nullptr);
        x += MeasureText(dc, text.substr(i, end - i), 0);
        i = end;
    }
    return true;
}
