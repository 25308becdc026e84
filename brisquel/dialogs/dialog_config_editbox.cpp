/*
 * Edits one name and pattern pair and evaluates the pattern again whenever the value edit changes.
 * ShowPreview reads the control, not m_pair, so a pattern can be tried before it is accepted.
 */
#include "dialogs/dialog_config_editbox.h"
#include "base/sample_track.h"
#include "base/title_format.h"
#include "wpf/helpers/window_text.h"
#include "fb/services.h"
#include <cwchar>

bool dialog_config_editbox::OnCommand(int id, int code) {
    switch (id) {
    case IDOK:
        OnOk();
        return true;
    case IDCANCEL:
        return End(IDCANCEL);
    case IDC_EDIT_VALUE:
        if (code != EN_CHANGE) return false;
        ShowPreview();
        return true;
    }
    return false;
}

bool dialog_config_editbox::OnInitDialog() {
    SetDlgItemTextW(hwnd, IDC_EDIT_NAME, m_pair.first.c_str());
    SetDlgItemTextW(hwnd, IDC_EDIT_VALUE, m_pair.second.c_str());
    if (!m_new) {
        // An existing pair keeps its name, which is why OnOk checks and stores the name only for a
        // new one.
        SendItemMessage(IDC_EDIT_NAME, EM_SETREADONLY, TRUE, 0);
        // The EN_CHANGE of the text set above is held back while the dialog fills, so the first
        // preview is made by hand.
        ShowPreview();
    }
    return true;
}

// With no track anywhere (nothing plays, every playlist empty) the preview stays empty.
void dialog_config_editbox::ShowPreview() {
    std::wstring pattern, result;
    GetDlgItemTextString(pattern, hwnd, IDC_EDIT_VALUE);
    metadb_handle_ptr track;
    if (SampleTrack(track)) FormatTrackWithHook(result, track, pattern.c_str());
    SetDlgItemTextW(hwnd, IDC_EDIT_PREVIEW, result.c_str());
}

void dialog_config_editbox::OnOk() {
    std::wstring name, value;
    GetDlgItemTextString(name, hwnd, IDC_EDIT_NAME);
    GetDlgItemTextString(value, hwnd, IDC_EDIT_VALUE);
    if (m_new) {
        if (name.empty()) {
            MessageBoxW(hwnd, L"Please enter a valid name.", L"", MB_ICONWARNING);
            return;
        }
        // "Artist" clashes with "artist". A refused name returns without End, so the dialog stays
        // open with the typed text.
        for (const string_pair& p : m_list) {
            if (_wcsicmp(p.first.c_str(), name.c_str()) == 0) {
                MessageBoxW(hwnd, L"View of this name already exists. Please enter another one.", L"", MB_ICONWARNING);
                return;
            }
        }
        m_pair.first = name;
    }
    m_pair.second = value;
    End(IDOK);
}
