/*
 * Tests text against fixed sets of forbidden characters or overwrites them in place, keeping the
 * length unchanged.
 */
#include "wpf/helpers/file_names.h"
#include "text/string_utils.h"
#include <cwchar>

void ReplaceInvalidFileNameChars(std::wstring& text, wchar_t replacement) {
    for (wchar_t& c : text)
        if (IsBadFileNameChar(c)) c = replacement;
}

void ReplaceInvalidFileNameChars(wchar_t* text, wchar_t replacement) {
    for (; text && *text; ++text)
        if (IsBadFileNameChar(*text)) *text = replacement;
}

int FindInvalidPathChar(const wchar_t* text, int n) {
    static const wchar_t list[] = L"*?|\"<>:";
    if (!text || n <= 0) return -1;
    // The list holds seven characters, so a larger n would make wmemchr read beyond them. With n =
    // 1 just the asterisk counts.
    if (n > 7) n = 7;
    for (int i = 0; text[i]; i++)
        if (wmemchr(list, text[i], n)) return i;
    return -1;
}

bool HasBadPathChars(const wchar_t* text) {
    if (!text || !*text) return false;
    // Starts at the second character: "*a" passes, "a*" does not.
    for (const wchar_t* p = text + 1; *p; ++p)
        if (IsBadFileNameChar(*p)) return true;
    return false;
}

bool HasBadPathCharsLoose(const wchar_t* text) {
    if (!text || !*text) return false;
    return wcspbrk(text + 1, L"\"*<>?|") != nullptr;
}

bool HasInvalidPathChar(const wchar_t* text) { return FindInvalidPathChar(text, 7) >= 0; }
