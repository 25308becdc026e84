#include "sources/url_encode.h"
#include <windows.h>
#include <cwchar>
#include <string_view>

namespace {
constexpr std::wstring_view kReserved = L"$&+,./:;=?@-_!*()'";
const wchar_t kHex[] = L"0123456789ABCDEF";

// Every occurrence from pos replaced, resuming after each one: the text after a replacement is the
// original text, so this is one pass over it into output sized once (in place, a long text with many
// occurrences moved its tail once per occurrence).
void ReplaceFrom(std::wstring& text, const wchar_t* find, size_t find_len, const wchar_t* repl, size_t repl_len,
                 size_t pos) {
    if (find_len == 0) return;  // would match everywhere and never advance
    const size_t first = text.find(find, pos, find_len);
    if (first == std::wstring::npos) return;
    size_t count = 0;
    for (size_t at = first; at != std::wstring::npos; at = text.find(find, at + find_len, find_len)) count++;
    std::wstring out;
    out.reserve(text.size() - count * find_len + count * repl_len);
    out.append(text, 0, first);
    for (size_t at = first; at != std::wstring::npos;) {
        out.append(repl, repl_len);
        const size_t after = at + find_len;
        at = text.find(find, after, find_len);
        out.append(text, after, (at == std::wstring::npos ? text.size() : at) - after);
    }
    text.swap(out);
}

// How each unit is sent, decided unit by unit in one pass: the steps of the encoding (percent first,
// reserved, unsafe, controls, DEL, then the UTF-8 bytes of what is left) never touch what an earlier step
// inserted, so each unit's result depends on the unit alone.
class unit_encoder {
public:
    explicit unit_encoder(bool encode_reserved) {
        for (wchar_t c = 0; c < 0x80; c++)
            m_kept[c] = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                        (!encode_reserved && kReserved.find(c) != std::wstring_view::npos);
    }

    // The length of the unit's form.
    size_t Length(wchar_t c) {
        if (c < 0x80) return IsKept(c) ? 1 : 3;
        if (c < 0x800) return 6;
        if (c < 0xD800 || c > 0xDFFF) return 9;
        if (c != m_surrogate) Remember(c);
        return m_surrogate_length;
    }
    // Writes the unit's form to out (at most 12 units) and returns its length.
    size_t Encode(wchar_t c, wchar_t* out) {
        if (c < 0x80) {
            if (IsKept(c)) {
                out[0] = c;
                return 1;
            }
            return Byte((unsigned char)c, out);
        }
        if (c < 0x800) {
            Byte((unsigned char)(0xC0 | (c >> 6)), out);
            Byte((unsigned char)(0x80 | (c & 0x3F)), out + 3);
            return 6;
        }
        if (c < 0xD800 || c > 0xDFFF) {
            Byte((unsigned char)(0xE0 | (c >> 12)), out);
            Byte((unsigned char)(0x80 | ((c >> 6) & 0x3F)), out + 3);
            Byte((unsigned char)(0x80 | (c & 0x3F)), out + 6);
            return 9;
        }
        if (c != m_surrogate) Remember(c);
        for (size_t i = 0; i < m_surrogate_length; i++) out[i] = m_surrogate_form[i];
        return m_surrogate_length;
    }

private:
    // Every other ASCII unit is '%', unsafe (" \"<>#{}|\\^~[]`"), a control or DEL: sent as its byte.
    bool IsKept(wchar_t c) const { return m_kept[c]; }
    static size_t Byte(unsigned char b, wchar_t* out) {
        out[0] = L'%';
        out[1] = kHex[b >> 4];
        out[2] = kHex[b & 15];
        return 3;
    }
    // A lone half of a pair: whatever bytes the system converter gives for it alone, asked once per value.
    void Remember(wchar_t c) {
        char bytes[4] = {0, 0, 0, 0};
        WideCharToMultiByte(CP_UTF8, 0, &c, 1, bytes, sizeof(bytes), nullptr, nullptr);
        m_surrogate_length = Byte((unsigned char)bytes[0], m_surrogate_form);
        for (int i = 1; i < 4 && bytes[i] != 0; i++)
            m_surrogate_length += Byte((unsigned char)bytes[i], m_surrogate_form + m_surrogate_length);
        m_surrogate = c;
    }

    bool m_kept[0x80];
    wchar_t m_surrogate = 0;
    wchar_t m_surrogate_form[12] = {};
    size_t m_surrogate_length = 0;
};
}  // namespace

std::wstring PercentEncodeByte(unsigned char byte) { return {L'%', kHex[byte >> 4], kHex[byte & 15]}; }

std::wstring& ReplaceAllInPlace(std::wstring& text, const wchar_t* find, const wchar_t* replacement, size_t start) {
    ReplaceFrom(text, find, std::wcslen(find), replacement, std::wcslen(replacement), start);
    return text;
}

std::wstring ReplaceAll(const std::wstring& find, const std::wstring& replacement, std::wstring text) {
    ReplaceFrom(text, find.data(), find.size(), replacement.data(), replacement.size(), 0);
    return text;
}

std::wstring UrlEncode(std::wstring text, bool encode_reserved) {
    unit_encoder encoder(encode_reserved);
    size_t length = 0;
    for (wchar_t c : text) length += encoder.Length(c);
    if (length == text.size()) return text;  // nothing to encode
    std::wstring out(length, L'\0');
    wchar_t* o = out.data();
    for (wchar_t c : text) o += encoder.Encode(c, o);
    return out;
}
