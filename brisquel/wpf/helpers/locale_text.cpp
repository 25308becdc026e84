/*
 * Groups digits with the user's separator and converts Chinese script, both through the Windows
 * locale functions.
 */
#include "wpf/helpers/locale_text.h"
#include <windows.h>

void InsertThousandsSeparators(std::wstring& digits) {
    wchar_t sep[8] = {};
    wchar_t s = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, sep, 8) > 1 && sep[0] ? sep[0] : L'\'';
    // Works from the right so earlier insertions do not shift later positions: "1234567" gets
    // separators at 4 and then 1, while "123" gets none.
    for (int i = (int)digits.size() - 3; i > 0; i -= 3) digits.insert(digits.begin() + i, s);
}

static bool MapChinese(std::wstring& out, const std::wstring& text, DWORD flags) {
    const LCID locale = 0x20804;
    // LCMapStringW rejects a source length of zero, so empty text is answered here.
    if (text.empty()) { out.clear(); return true; }
    int n = LCMapStringW(locale, flags, text.c_str(), (int)text.size(), nullptr, 0);
    if (n <= 0) return false;
    std::wstring mapped(n, L'\0');
    if (LCMapStringW(locale, flags, text.c_str(), (int)text.size(), mapped.data(), n) <= 0) return false;
    out = mapped;
    return true;
}

bool ToTraditionalChinese(std::wstring& out, const std::wstring& text) { return MapChinese(out, text, LCMAP_TRADITIONAL_CHINESE); }
bool ToSimplifiedChinese(std::wstring& out, const std::wstring& text) { return MapChinese(out, text, LCMAP_SIMPLIFIED_CHINESE); }
