/*
 * Shows how the lyric reads in another code page and sends the chosen reading to the owner. The
 * first preview, a new selection and OK all go through Convert, which records the chosen entry and
 * calls Reinterpret on the unchanged m_text, so successive choices do not build on one another.
 */
#include "dialogs/dialog_codepage.h"
#include "dialogs/code_page_list.h"
#include "config/lyric_config.h"
#include "search/lyric_messages.h"
#include <vector>

namespace {
code_page_list& CodePages() {
    static code_page_list list;
    return list;
}
}  // namespace

dialog_codepage::dialog_codepage(HWND owner, const std::wstring& lyric_text, lyric_config& settings,
                                 lyric_request_key key)
    : m_owner(owner), m_text(lyric_text), m_settings(settings), m_key(key) {}

bool dialog_codepage::OnCommand(int id, int code) {
    switch (id) {
    case IDOK:
        OnOk();
        return true;
    case IDCANCEL:
        return End(IDCANCEL);
    case IDC_CODEPAGE_LIST:
        if (code != CBN_SELCHANGE) return false;
        SetDlgItemTextW(hwnd, IDC_CODEPAGE_PREVIEW, Convert().c_str());
        return true;
    }
    return false;
}

bool dialog_codepage::OnInitDialog() {
    SetWindowTextW(hwnd, L"Codepage");
    SetDlgItemTextW(hwnd, IDC_CODEPAGE_PREVIEW_LABEL, L"Preview:");
    SetDlgItemTextW(hwnd, IDC_CODEPAGE_LABEL, L"Using codepage:");
    SetDlgItemTextW(hwnd, IDOK, L"&OK");
    SetDlgItemTextW(hwnd, IDCANCEL, L"&Cancel");
    // The page to select is the one the settings assume, or else the system's own.
    UINT match = m_settings.assume_code_page ? (UINT)m_settings.code_page : GetACP();
    CodePages().Fill(GetDlgItem(hwnd, IDC_CODEPAGE_LIST), match, m_settings.code_page_index);
    SetDlgItemTextW(hwnd, IDC_CODEPAGE_PREVIEW, Convert().c_str());
    return true;
}

// Turns the text back into bytes of the system code page and decodes those with code_page. On a
// 1252 system "é" becomes the byte 0xE9, which page 1251 reads as "й".
std::wstring dialog_codepage::Reinterpret(const std::wstring& text, UINT code_page) {
    if (text.empty()) return {};
    int bytes = WideCharToMultiByte(CP_ACP, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::vector<char> narrow((size_t)bytes);
    WideCharToMultiByte(CP_ACP, 0, text.data(), (int)text.size(), narrow.data(), bytes, nullptr, nullptr);
    std::vector<wchar_t> wide(text.size() * 2 + 1);
    int units = MultiByteToWideChar(code_page, 0, narrow.data(), bytes, wide.data(), (int)wide.size() - 1);
    // A failed decoding reports 0 units and gives an empty string.
    return std::wstring(wide.data(), units > 0 ? (size_t)units : 0);
}

std::wstring dialog_codepage::Convert() {
    int index;
    std::wstring entry;
    if (SelectedComboText(GetDlgItem(hwnd, IDC_CODEPAGE_LIST), index, entry)) {
        // The index reaches the settings with each preview, so it stays there even after Cancel.
        m_settings.code_page_index = index;
        LeadingCodePage(entry, code_page);
    }
    return Reinterpret(m_text, (UINT)code_page);
}

void dialog_codepage::OnOk() {
    // This local owns the text whose pointer is sent below; SendMessageW returns after the owner
    // has handled it, so the pointer stays valid throughout.
    std::wstring converted = Convert();
    // A lyric of an earlier track must not become the lyric (and the code page) of the one now playing.
    if (m_key.Current())
        SendMessageW(m_owner, WM_LYRIC_SET_CODEPAGE, (WPARAM)code_page, reinterpret_cast<LPARAM>(converted.c_str()));
    End(IDOK);
}
