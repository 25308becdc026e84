/*
 * Turns a lyric's text back into system code page bytes and decodes those bytes with the code page
 * chosen in the combo box. Opening the dialog or changing the selection runs Convert for the
 * preview, and "&OK" runs it once more for the text it sends. Convert takes the code page from the
 * combo box and leaves the decoding to Reinterpret, which refuses text that would not survive the
 * way back.
 */
#include "dialogs/dialog_codepage.h"
#include "dialogs/code_page_list.h"
#include "config/lyric_config.h"
#include "search/lyric_messages.h"
#include <algorithm>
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
        ShowPreview();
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
    // Without an assumed code page the entry to match is the system's ANSI one, for example 1252
    // on a Western European Windows.
    UINT match = m_settings.assume_code_page ? (UINT)m_settings.code_page : GetACP();
    CodePages().Fill(GetDlgItem(hwnd, IDC_CODEPAGE_LIST), match, m_settings.code_page_index);
    // Needed here because a selection set by code raises no CBN_SELCHANGE, and commands are
    // dropped while the dialog fills.
    ShowPreview();
    return true;
}

const wchar_t dialog_codepage::kNotInSystemCodePage[] =
    L"This lyric is not in the system code page; it is kept as it is.";

namespace {
// The text in the system code page, when every character survives the way there and back.
bool LosslessSystemBytes(const std::wstring& text, std::vector<char>& bytes) {
    const UINT acp = GetACP();
    // UTF-8 takes neither the flag nor the default-character question, and loses nothing.
    const bool utf8 = acp == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL used_default = FALSE;
    BOOL* used = utf8 ? nullptr : &used_default;
    int n = WideCharToMultiByte(CP_ACP, flags, text.data(), (int)text.size(), nullptr, 0, nullptr, used);
    if (n <= 0 || used_default) return false;
    bytes.assign((size_t)n, 0);
    WideCharToMultiByte(CP_ACP, flags, text.data(), (int)text.size(), bytes.data(), n, nullptr, used);
    if (used_default) return false;
    int back = MultiByteToWideChar(CP_ACP, 0, bytes.data(), n, nullptr, 0);
    std::wstring again((size_t)std::max(back, 0), L'\0');
    if (back > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), n, again.data(), back);
    return again == text;
}
}  // namespace

bool dialog_codepage::Reinterpret(const std::wstring& text, UINT code_page, std::wstring& out) {
    // The conversion functions fail on a length of 0, so empty text would otherwise be refused as
    // not convertible.
    if (text.empty()) {
        out.clear();
        return true;
    }
    std::vector<char> narrow;
    if (!LosslessSystemBytes(text, narrow)) return false;
    std::vector<wchar_t> wide(text.size() * 2 + 1);
    int units = MultiByteToWideChar(code_page, 0, narrow.data(), (int)narrow.size(), wide.data(), (int)wide.size() - 1);
    out.assign(wide.data(), units > 0 ? (size_t)units : 0);
    return true;
}

bool dialog_codepage::Convert(std::wstring& out) {
    int index;
    std::wstring entry;
    // The index is stored on each preview, so the selection is remembered after "&Cancel" too.
    // With nothing selected code_page keeps its value; at 0, which is CP_ACP, the bytes are read
    // back to the same text.
    if (SelectedComboText(GetDlgItem(hwnd, IDC_CODEPAGE_LIST), index, entry)) {
        m_settings.code_page_index = index;
        LeadingCodePage(entry, code_page);
    }
    return Reinterpret(m_text, (UINT)code_page, out);
}

void dialog_codepage::ShowPreview() {
    std::wstring converted;
    if (!Convert(converted)) converted = std::wstring(kNotInSystemCodePage) + L"\r\n" + m_text;
    SetDlgItemTextW(hwnd, IDC_CODEPAGE_PREVIEW, converted.c_str());
}

void dialog_codepage::OnOk() {
    // The message can carry a pointer into this local string because SendMessageW returns only
    // after the owner has handled it.
    std::wstring converted;
    // A lyric of an earlier track must not become the lyric (and the code page) of the one now playing;
    // a lyric the system code page cannot hold stays as it is.
    if (Convert(converted) && m_key.Current())
        SendMessageW(m_owner, WM_LYRIC_SET_CODEPAGE, (WPARAM)code_page, reinterpret_cast<LPARAM>(converted.c_str()));
    End(IDOK);
}
