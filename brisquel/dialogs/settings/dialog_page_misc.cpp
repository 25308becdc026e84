#include "dialogs/settings/dialog_page_misc.h"
#include "dialogs/settings/settings_file.h"
#include "dialogs/code_page_list.h"
#include "base/title_format.h"
#include "config/lyric_config.h"
#include "wpf/helpers/common_dialogs.h"
#include "wpf/helpers/file_names.h"
#include "fb/services.h"

// Label and pattern each end in a zero, and the literal's own terminator after the last one gives
// the double zero that closes the list.
const wchar_t dialog_page_misc::kFileFilter[] = L"Brisquel Display Setting (*.brsq)\0*.brsq\0";

namespace {
// Built on the first call and then shared by each later opening of the page.
code_page_list& CodePages() {
    static code_page_list list;
    return list;
}

// All four fields count: a file with the same address but another user or password still brings up
// the proxy question.
bool SameProxy(const lyric_config& a, const lyric_config& b) {
    return a.proxy_access_type == b.proxy_access_type && a.proxy_address == b.proxy_address &&
           a.proxy_user == b.proxy_user && a.proxy_password == b.proxy_password;
}
}  // namespace

void dialog_page_misc::OnInit() {
    // A stored 0 is replaced in the record itself by the system's ANSI code page, so opening the
    // page can change the record before the user touches anything.
    if (m_settings.code_page == 0) m_settings.code_page = (int)GetACP();
    SetCheck(IDC_ASSUME_CODEPAGE, m_settings.assume_code_page);
    // With the assumption switched off, the list is matched against the system code page instead
    // of the stored one.
    UINT match = m_settings.assume_code_page ? (UINT)m_settings.code_page : GetACP();
    CodePages().Fill(GetDlgItem(hwnd, IDC_MISC_CODEPAGE), match, m_settings.code_page_index);
    SetText(IDC_EDITOR_COMMAND, m_settings.editor_command);
    SetText(IDC_SYNCED_SAVE_TAG, m_settings.synced_save_tag);
    SetText(IDC_UNSYNCED_SAVE_TAG, m_settings.unsynced_save_tag);
    FillCombo(IDC_PREFERRED_SOURCE, {L"Tag", L"Assocation", L"Local file search", L"Online search"},
              m_settings.preferred_source);
    SetText(IDC_MISC_SAVE_PATTERN, m_settings.save_name_pattern);
    ShowPreview();
}

// Formats the playing track with the pattern from the record, so a caller must store a new pattern
// before calling.
void dialog_page_misc::ShowPreview() {
    std::wstring preview;
    metadb_handle_ptr track;
    // Asking for a service can throw; the empty handler then leaves track null and the preview
    // comes out blank.
    try {
        standard_api_create_t<playback_control>()->get_now_playing(track);
    } catch (...) {
    }
    // Without a playing track, or when formatting fails, text already put into the string is
    // dropped so that no partial name is shown.
    if (track.is_valid() && FormatTrack(preview, track, m_settings.save_name_pattern.c_str()))
        ReplaceInvalidFileNameChars(preview, L'_');
    else preview.clear();
    SetText(IDC_MISC_PREVIEW, preview);
}

// True means the command was handled. The first switch takes buttons, check box and combos; an id
// it does not know goes on to the second, which is reached only for EN_CHANGE.
bool dialog_page_misc::OnCommand(int id, int code) {
    switch (id) {
    case IDC_ASSUME_CODEPAGE: m_settings.assume_code_page = Checked(id); return true;
    case IDC_MISC_CODEPAGE: {
        if (code != CBN_SELCHANGE) return false;
        int index;
        std::wstring entry;
        // When no entry can be read, the record keeps its old index and code page together.
        if (!SelectedComboText(GetDlgItem(hwnd, id), index, entry)) return true;
        m_settings.code_page_index = index;
        // The code page comes from the entry's text, not from its position, which is stored
        // separately.
        LeadingCodePage(entry, m_settings.code_page);
        return true;
    }
    case IDC_PREFERRED_SOURCE:
        if (code != CBN_SELCHANGE) return false;
        // With nothing selected the index is -1, which must not reach the record.
        if (ComboIndex(id) >= 0) m_settings.preferred_source = ComboIndex(id);
        return true;
    case IDC_IMPORT: OnImport(); return true;
    case IDC_EXPORT: OnExport(); return true;
    }
    if (code != EN_CHANGE) return false;
    switch (id) {
    case IDC_EDITOR_COMMAND: m_settings.editor_command = Text(id); return true;
    case IDC_SYNCED_SAVE_TAG: m_settings.synced_save_tag = Text(id); return true;
    case IDC_UNSYNCED_SAVE_TAG: m_settings.unsynced_save_tag = Text(id); return true;
    case IDC_MISC_SAVE_PATTERN: {
        std::wstring pattern = Text(id);
        if (pattern.empty()) return true;  // an emptied edit keeps the pattern and its preview
        m_settings.save_name_pattern = pattern;
        ShowPreview();
        return true;
    }
    }
    return false;
}

// No is the default button, so pressing Enter straight away keeps the value in use.
bool dialog_page_misc::ConfirmImported(const std::wstring& question) {
    return MessageBoxW(hwnd, question.c_str(), L"Import", MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING) == IDYES;
}

// A settings file may come from someone else: the program "Open with external editor" starts and the
// proxy every lyric request goes through are taken from it only when the user agrees.
void dialog_page_misc::OnImport() {
    std::wstring path;
    if (!ChooseOpenFile(path, hwnd, kFileFilter, nullptr, nullptr)) return;
    lyric_config imported = m_settings;
    if (!ImportSettingsFile(path, imported)) {
        MessageBoxW(hwnd, L"Import failed.", L"Import", MB_ICONWARNING);
        return;
    }
    if (imported.editor_command != m_settings.editor_command &&
        !ConfirmImported(L"Use the external editor from the file: " + imported.editor_command + L" ?"))
        imported.editor_command = m_settings.editor_command;
    if (!SameProxy(imported, m_settings) &&
        !ConfirmImported(L"Use the proxy server from the file: " +
                         (imported.proxy_address.empty() ? std::wstring(L"(none)") : imported.proxy_address) + L" ?")) {
        imported.proxy_access_type = m_settings.proxy_access_type;
        imported.proxy_address = m_settings.proxy_address;
        imported.proxy_user = m_settings.proxy_user;
        imported.proxy_password = m_settings.proxy_password;
    }
    m_settings = imported;
    // Pages showing the old values would write them back when touched; the window shows the new style.
    RefillSheet();
    Restyle();
    RestartTimer();
}

void dialog_page_misc::OnExport() {
    std::wstring path;
    if (!ChooseSaveFile(path, hwnd, kFileFilter, nullptr, L"brsq")) return;
    if (!ExportSettingsFile(m_settings, path)) MessageBoxW(hwnd, L"Export failed.", L"Export", MB_ICONWARNING);
}
