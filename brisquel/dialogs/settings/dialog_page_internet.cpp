#include "dialogs/settings/dialog_page_internet.h"
#include "config/lyric_config.h"
#include "wpf/helpers/common_dialogs.h"
#include <commctrl.h>
#include <algorithm>

// Turns a stored access type into its combo position, the reverse of the kProxyTypes lookup in
// OnCommand. A type not in the table gives -1.
int dialog_page_internet::ProxyIndex(int access_type) {
    for (int i = 0; i < 3; i++)
        if (kProxyTypes[i] == access_type) return i;
    return -1;
}

void dialog_page_internet::OnInit() {
    FillCombo(IDC_SAVE_SCHEME,
              {L"Save to the configuration folder", L"Save to directory same as file", L"Save to user defined directory",
               L"Save to tag", L"Don't save"},
              m_settings.save_scheme);
    // This list lacks "Save to tag", so positions differ from the save schemes: "Don't save" is 3
    // here but 4 above. FallbackIndex and FallbackScheme convert between them.
    FillCombo(IDC_TAG_FALLBACK,
              {L"Save to the configuration folder", L"Save to directory same as file", L"Save to user defined directory",
               L"Don't save"},
              FallbackIndex(m_settings.tag_fallback_scheme));
    SetText(IDC_USER_FOLDER, m_settings.user_folder);
    SetCheck(IDC_USER_FOLDER_SCRIPT, m_settings.user_folder_is_script);
    SetCheck(IDC_AUTO_DOWNLOAD, m_settings.auto_download_save);
    SetCheck(IDC_SAVE_SYNCED_ONLY, m_settings.save_synced_only);
    SetCheck(IDC_REPLACE_UNSYNCED, m_settings.replace_unsynced);
    SetCheck(IDC_PREFER_SYNCED, m_settings.prefer_synced);
    SetSpinRange(IDC_TIMEOUT_SPIN, 250, 5000);
    SetNumber(IDC_TIMEOUT, m_settings.timeout_ms);
    SetText(IDC_SEARCH_ARTIST_PATTERN, m_settings.search_artist_pattern);
    SetText(IDC_SEARCH_TITLE_PATTERN, m_settings.search_title_pattern);
    FillCombo(IDC_PROXY_TYPE,
              {L"Do not use proxy server", L"Use IE proxy server setting", L"Use user defined proxy server setting"},
              ProxyIndex(m_settings.proxy_access_type));
    SetText(IDC_PROXY_ADDRESS, m_settings.proxy_address);
    SetText(IDC_PROXY_USER, m_settings.proxy_user);
    SetText(IDC_PROXY_PASSWORD, m_settings.proxy_password);
    EnableSaving();
}

void dialog_page_internet::EnableSaving() {
    // The numbers are positions in the save scheme list: 3 is the tag, 2 the user defined
    // directory.
    bool tag = m_settings.save_scheme == 3;
    Enable(IDC_TAG_FALLBACK_LABEL, tag);
    Enable(IDC_TAG_FALLBACK, tag);
    bool folder = m_settings.save_scheme == 2 || m_settings.tag_fallback_scheme == 2;
    for (int id : {IDC_USER_FOLDER_LABEL, IDC_USER_FOLDER, IDC_USER_FOLDER_BROWSE}) Enable(id, folder);
}

bool dialog_page_internet::OnCommand(int id, int code) {
    int number;
    switch (id) {
    case IDC_SAVE_SCHEME:
    case IDC_TAG_FALLBACK:
    case IDC_PROXY_TYPE: {
        if (code != CBN_SELCHANGE) return false;
        int index = ComboIndex(id);
        if (index < 0) return true;
        if (id == IDC_SAVE_SCHEME) m_settings.save_scheme = index;
        else if (id == IDC_TAG_FALLBACK) m_settings.tag_fallback_scheme = FallbackScheme(index);
        else m_settings.proxy_access_type = kProxyTypes[std::min(index, 2)];
        EnableSaving();
        return true;
    }
    case IDC_USER_FOLDER_BROWSE: {
        std::wstring folder;
        if (!BrowseForFolder(folder, hwnd, L"Open file location", m_settings.user_folder.c_str())) return true;
        m_settings.user_folder = folder;
        SetText(IDC_USER_FOLDER, folder);
        return true;
    }
    case IDC_USER_FOLDER_SCRIPT: m_settings.user_folder_is_script = Checked(id); return true;
    case IDC_AUTO_DOWNLOAD: m_settings.auto_download_save = Checked(id); return true;
    case IDC_SAVE_SYNCED_ONLY: m_settings.save_synced_only = Checked(id); return true;
    case IDC_REPLACE_UNSYNCED: m_settings.replace_unsynced = Checked(id); return true;
    case IDC_PREFER_SYNCED: m_settings.prefer_synced = Checked(id); return true;
    case IDC_TIMEOUT:
        if (code == EN_KILLFOCUS) ShowStoredNumber(id, m_settings.timeout_ms);
        if (code != EN_CHANGE || !ReadNumber(id, number)) return false;
        m_settings.timeout_ms = std::clamp(number, 250, 5000);
        return true;
    }
    if (code != EN_CHANGE) return false;
    switch (id) {
    case IDC_USER_FOLDER: m_settings.user_folder = Text(id); return true;
    case IDC_SEARCH_ARTIST_PATTERN: m_settings.search_artist_pattern = Text(id); return true;
    case IDC_SEARCH_TITLE_PATTERN: m_settings.search_title_pattern = Text(id); return true;
    case IDC_PROXY_ADDRESS: m_settings.proxy_address = Text(id); return true;
    case IDC_PROXY_USER: m_settings.proxy_user = Text(id); return true;
    case IDC_PROXY_PASSWORD: m_settings.proxy_password = Text(id); return true;
    }
    return false;
}
