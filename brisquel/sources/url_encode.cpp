/*
 * Percent-encodes text in successive in-place passes over one string, and offers the same
 * replacement loop for general find-and-replace. UrlEncode escapes percent signs first, then the
 * chosen ASCII characters, and last walks the text for characters from U+0080. The order matters
 * because each pass inserts new percent signs. ReplaceFrom does the replacing for the passes and
 * for both public replace functions.
 */
#include "sources/url_encode.h"
#include <windows.h>
#include <cwchar>
#include <string_view>

namespace {
constexpr std::wstring_view kReserved = L"$&+,./:;=?@-_!*()'";
constexpr std::wstring_view kUnsafe = L" \"<>#{}|\\^~[]`";

// Replacing resumes after the inserted text, so a replacement that contains find cannot loop.
void ReplaceFrom(std::wstring& text, const wchar_t* find, size_t find_len, const wchar_t* repl, size_t repl_len,
                 size_t pos) {
    if (find_len == 0) return;  // would match everywhere and never advance
    while ((pos = text.find(find, pos, find_len)) != std::wstring::npos) {
        text.replace(pos, find_len, repl, repl_len);
        pos += repl_len;
    }
}

// Callers pass ASCII only, so the cast loses nothing. The explicit length of 1 lets a zero
// character be found too, which wcslen would measure as empty.
void EncodeEvery(std::wstring& text, wchar_t c) {
    std::wstring encoded = PercentEncodeByte(static_cast<unsigned char>(c));
    ReplaceFrom(text, &c, 1, encoded.data(), encoded.size(), 0);
}

bool IsPassedOver(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'%' ||
           kReserved.find(c) != std::wstring_view::npos;
}
}  // namespace

std::wstring PercentEncodeByte(unsigned char byte) {
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    return {L'%', kHex[byte >> 4], kHex[byte & 15]};
}

std::wstring& ReplaceAllInPlace(std::wstring& text, const wchar_t* find, const wchar_t* replacement, size_t start) {
    ReplaceFrom(text, find, std::wcslen(find), replacement, std::wcslen(replacement), start);
    return text;
}

std::wstring ReplaceAll(const std::wstring& find, const std::wstring& replacement, std::wstring text) {
    ReplaceFrom(text, find.data(), find.size(), replacement.data(), replacement.size(), 0);
    return text;
}

std::wstring UrlEncode(std::wstring text, bool encode_reserved) {
    // Must come first: a space later becomes %20, and escaping percent signs after that would make
    // it %2520.
    ReplaceAllInPlace(text, L"%", L"%25");
    if (encode_reserved)
        for (wchar_t c : kReserved) EncodeEvery(text, c);
    for (wchar_t c : kUnsafe) EncodeEvery(text, c);
    for (wchar_t c = 0; c < 32; c++) EncodeEvery(text, c);
    EncodeEvery(text, 127);

    size_t pos = 0;
    while (pos < text.size()) {
        wchar_t c = text[pos];
        if (IsPassedOver(c)) {
            pos++;
            continue;
        }
        // One UTF-16 unit gives at most three UTF-8 bytes, so a zero ends them: U+00E9 gives C3 A9
        // and becomes %C3%A9.
        char bytes[4] = {0, 0, 0, 0};
        WideCharToMultiByte(CP_UTF8, 0, &c, 1, bytes, sizeof(bytes), nullptr, nullptr);
        std::wstring encoded = PercentEncodeByte(static_cast<unsigned char>(bytes[0]));
        for (int i = 1; i < 4 && bytes[i] != 0; i++) encoded += PercentEncodeByte(static_cast<unsigned char>(bytes[i]));
        ReplaceFrom(text, &c, 1, encoded.data(), encoded.size(), pos);
        pos += encoded.size();
    }
    return text;
}
