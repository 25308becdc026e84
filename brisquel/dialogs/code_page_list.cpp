#include "dialogs/code_page_list.h"
#include "text/string_utils.h"
#include <cwctype>

namespace {
// The enumeration callback takes no context argument, so Numbers passes it the target list through
// this pointer, set just for the call.
thread_local std::vector<std::wstring>* t_collecting = nullptr;

BOOL CALLBACK CollectCodePage(LPWSTR number) {
    if (t_collecting && number) t_collecting->push_back(number);
    return TRUE;
}
}  // namespace

const std::vector<std::wstring>& code_page_list::Numbers() {
    if (!m_collected) {
        m_collected = true;
        t_collecting = &m_numbers;
        EnumSystemCodePagesW(CollectCodePage, CP_INSTALLED);
        t_collecting = nullptr;
    }
    return m_numbers;
}

void code_page_list::Fill(HWND combo, UINT match, int index) {
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    std::wstring matched;
    for (const std::wstring& number : Numbers()) {
        UINT code_page = (UINT)TextToInt(number.c_str());
        CPINFOEXW info = {};
        if (!GetCPInfoExW(code_page, 0, &info)) continue;
        // Windows names its pages "1252  (ANSI - Latin I)"; where a name leaves its number out (Wine's do),
        // the entry is made the same way, since a choice is read by the number it begins with.
        std::wstring entry = info.CodePageName;
        if (!wcsstr(entry.c_str(), number.c_str())) entry = number + L"  (" + entry + L")";
        LRESULT added = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
        if (added >= 0 && code_page == match) matched = entry;
    }
    // The code page in use wins; the stored index only stands in when no entry is that page. (Its index
    // is found at the end: in a sorted list later entries move the earlier ones.)
    LRESULT at = matched.empty() ? CB_ERR
                                 : SendMessageW(combo, CB_FINDSTRINGEXACT, (WPARAM)-1, reinterpret_cast<LPARAM>(matched.c_str()));
    SendMessageW(combo, CB_SETCURSEL, at != CB_ERR ? (WPARAM)at : (WPARAM)index, 0);
}

bool LeadingCodePage(const std::wstring& entry, int& code_page) {
    if (entry.empty() || !iswdigit(entry[0])) return false;
    // "1252  (ANSI - Latin I)" is cut at its first blank to "1252"; without a blank the whole text
    // is parsed.
    code_page = TextToInt(entry.substr(0, entry.find(L' ')).c_str());
    return true;
}

bool SelectedComboText(HWND combo, int& index, std::wstring& text) {
    index = (int)SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (index < 0) return false;
    LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, index, 0);
    if (length < 0) return false;
    // CB_GETLBTEXT also writes a terminating null, hence the extra character.
    text.assign((size_t)length + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(wcsnlen(text.c_str(), (size_t)length));
    return true;
}
