#include "dialogs/settings/dialog_page_setting.h"
#include "dialogs/dialog_association.h"
#include "config/lyric_config.h"
#include <commctrl.h>
#include <cwchar>

// The pair lists keep references into settings, which must therefore outlive the page. The default
// tables are read only on a reset.
dialog_page_setting::dialog_page_setting(lyric_config* settings, HWND window)
    : settings_page(IDD_PAGE_SETTING, settings, window),
      m_patterns(settings->search_patterns, kDefaultSearchPatterns, kDefaultSearchPatternCount),
      m_filters(settings->search_filters, kDefaultSearchFilters, kDefaultSearchFilterCount) {}

void dialog_page_setting::OnInit() {
    m_patterns.Attach(GetDlgItem(hwnd, IDC_PATTERN_LIST));
    m_filters.Attach(GetDlgItem(hwnd, IDC_FILTER_LIST));
    m_patterns.Fill();
    m_filters.Fill();
    SetText(IDC_READ_TAGS, m_settings.read_tags);
    SetText(IDC_NO_TAG_FILES, m_settings.no_tag_files);
    SetText(IDC_LOCAL_FOLDERS, m_settings.local_folders);
    SetCheck(IDC_LOCAL_SUBFOLDERS, m_settings.local_subfolders);
    SetCheck(IDC_LOCAL_DEPTH_LIMITED, m_settings.local_depth_limited);
    // The arrows stop at 1, but a 0 can still be typed into the edit box; OnCommand turns that
    // into 1.
    SetSpinRange(IDC_LOCAL_DEPTH_SPIN, 1, 32767);
    SetNumber(IDC_LOCAL_DEPTH, m_settings.local_depth);
    EnableDepth();
    // The slider's position is the percentage itself, 0 to 99. The range is set first because a
    // position outside the current range is clamped to it.
    SendItemMessage(IDC_FUZZY_LEVEL, TBM_SETRANGE, TRUE, MAKELPARAM(0, 99));
    SendItemMessage(IDC_FUZZY_LEVEL, TBM_SETPOS, TRUE, m_settings.fuzzy_level);
    ShowFuzzyLevel();
    FillCombo(IDC_LOCAL_FILE_ACTION, {L"Do not save result", L"Save to tag", L"Associate file"},
              m_settings.local_file_action);
}

// The limit box needs subfolders ticked, and the depth needs both. With subfolders off and the
// limit ticked, all three controls are disabled, though the limit box keeps its tick; with
// subfolders on and the limit off, only the limit box is usable.
void dialog_page_setting::EnableDepth() {
    bool subfolders = Checked(IDC_LOCAL_SUBFOLDERS);
    Enable(IDC_LOCAL_DEPTH_LIMITED, subfolders);
    bool depth = subfolders && Checked(IDC_LOCAL_DEPTH_LIMITED);
    Enable(IDC_LOCAL_DEPTH, depth);
    Enable(IDC_LOCAL_DEPTH_SPIN, depth);
}

void dialog_page_setting::ShowFuzzyLevel() {
    wchar_t text[16];
    // Sixteen characters are enough for any 32-bit value: ten digits, the percent sign and the
    // closing zero make twelve. A level of 85 shows as 85%.
    swprintf(text, 16, L"%u%%", (unsigned)m_settings.fuzzy_level);
    SetText(IDC_FUZZY_TEXT, text);
}

void dialog_page_setting::OnScroll(HWND control) {
    // The base class passes on the sender of each WM_HSCROLL, so other controls are turned away
    // here.
    if (control != GetDlgItem(hwnd, IDC_FUZZY_LEVEL)) return;
    m_settings.fuzzy_level = (int)SendMessageW(control, TBM_GETPOS, 0, 0);
    ShowFuzzyLevel();
}

bool dialog_page_setting::OnCommand(int id, int code) {
    int number;
    switch (id) {
    case IDC_PATTERN_LIST:
    case IDC_FILTER_LIST:
        if (code != LBN_DBLCLK) return false;
        (id == IDC_PATTERN_LIST ? m_patterns : m_filters).EditSelected(hwnd);
        return true;
    case IDC_PATTERN_NEW: m_patterns.New(hwnd); return true;
    case IDC_PATTERN_REMOVE: m_patterns.RemoveSelected(); return true;
    case IDC_PATTERN_UP: m_patterns.MoveSelected(-1); return true;
    case IDC_PATTERN_DOWN: m_patterns.MoveSelected(1); return true;
    case IDC_FILTER_NEW: m_filters.New(hwnd); return true;
    case IDC_FILTER_REMOVE: m_filters.RemoveSelected(); return true;
    case IDC_FILTER_UP: m_filters.MoveSelected(-1); return true;
    case IDC_FILTER_DOWN: m_filters.MoveSelected(1); return true;
    case IDC_PATTERN_RESET:
    case IDC_FILTER_RESET:
        (id == IDC_PATTERN_RESET ? m_patterns : m_filters).Reset();
        m_patterns.Fill();
        m_filters.Fill();
        return true;
    case IDC_READ_TAGS:
    case IDC_NO_TAG_FILES:
    case IDC_LOCAL_FOLDERS:
        if (code != EN_CHANGE) return false;
        (id == IDC_READ_TAGS ? m_settings.read_tags
         : id == IDC_NO_TAG_FILES ? m_settings.no_tag_files
                                  : m_settings.local_folders) = Text(id);
        return true;
    case IDC_LOCAL_SUBFOLDERS:
        m_settings.local_subfolders = Checked(id);
        EnableDepth();
        return true;
    case IDC_LOCAL_DEPTH_LIMITED:
        m_settings.local_depth_limited = Checked(id) && Checked(IDC_LOCAL_SUBFOLDERS);
        EnableDepth();
        return true;
    case IDC_LOCAL_DEPTH:
        if (code == EN_KILLFOCUS) ShowStoredNumber(id, m_settings.local_depth);
        if (code != EN_CHANGE || !ReadNumber(id, number)) return false;
        m_settings.local_depth = number ? number : 1;
        return true;
    case IDC_LOCAL_FILE_ACTION:
        if (code != CBN_SELCHANGE) return false;
        m_settings.local_file_action = ComboIndex(id);
        return true;
    case IDC_REMOVE_ASSOCIATIONS: {
        dialog_association associations(m_settings);
        associations.DoModal(hwnd);
        return true;
    }
    }
    return false;
}
