/*
 * Fills the dialog once from the lyric's fields, turning the numeric kind and quality into words.
 */
#include "dialogs/dialog_lyrics_info.h"
#include "search/lyric_data.h"

const wchar_t* dialog_lyrics_info::KindText(int kind) {
    switch (kind) {
    case lyric_kind_tag: return L"Tag";
    case lyric_kind_association: return L"Association";
    case lyric_kind_local_file: return L"File search";
    case lyric_kind_online: return L"Internet";
    }
    // A kind outside the four above ends here, so the result is never null.
    return L"Unknown";
}

const wchar_t* dialog_lyrics_info::QualityText(int quality) {
    switch (quality) {
    case 0: return L"Bad";
    case 1: return L"Medium";
    case 2: return L"Good";
    }
    // Any value other than 0, 1 or 2, a negative one included, shows as unknown.
    return L"Unknown";
}

bool dialog_lyrics_info::OnInitDialog() {
    SetDlgItemTextW(hwnd, IDC_INFO_KIND, KindText(m_lyric.kind));
    SetDlgItemTextW(hwnd, IDC_INFO_SOURCE, m_lyric.path.c_str());
    SetDlgItemTextW(hwnd, IDC_INFO_SYNCED, m_lyric.synced ? L"Yes" : L"No");
    SetDlgItemTextW(hwnd, IDC_INFO_QUALITY, QualityText(m_lyric.quality));
    return true;
}
