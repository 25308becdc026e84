/*
 * Edits the offset of a sheet shared with the caller while the dialog stays open. The sheet keeps
 * seconds and the controls show milliseconds: OnInitDialog converts one way, and OnApply converts
 * back, updates the sheet and sends its whole text to the owner.
 */
#include "dialogs/dialog_offset_adjust.h"
#include "dialogs/window_placement.h"
#include "config/lyric_config.h"
#include "search/lyric_messages.h"
#include "search/lyric_sheet.h"
#include "text/string_utils.h"
#include "wpf/helpers/window_text.h"
#include <commctrl.h>

dialog_offset_adjust::dialog_offset_adjust(HWND owner, lyric_sheet& sheet, lyric_config& settings, lyric_request_key key)
    : m_owner(owner), m_sheet(sheet), m_settings(settings), m_key(key) {}

bool dialog_offset_adjust::OnCommand(int id, int) {
    if (id == IDCANCEL) return End(IDCANCEL);
    if (id != IDOK) return false;
    OnApply();
    return true;
}

bool dialog_offset_adjust::OnInitDialog() {
    RestorePlacement(hwnd, m_settings.offset_dialog_placement);
    // The spin range ends one millisecond short of a minute in both directions.
    SendItemMessage(IDC_OFFSET_SPIN, UDM_SETRANGE32, (WPARAM)-59999, 59999);
    SendItemMessage(IDC_OFFSET_SPIN, UDM_SETPOS32, 0, (LPARAM)(int)(m_sheet.offset * 1000));
    // A single acceleration entry from second 0: the arrows move by 500 ms however long they are
    // held.
    UDACCEL step = {0, 500};
    SendItemMessage(IDC_OFFSET_SPIN, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&step));
    return true;
}

void dialog_offset_adjust::OnApply() {
    std::wstring text;
    if (!GetDlgItemTextString(text, hwnd, IDC_OFFSET_EDIT)) {
        SetFocus(GetDlgItem(hwnd, IDC_OFFSET_EDIT));
        return;
    }
    // After a track change or a stop the sheet is another lyric's, or empty: its text must not replace
    // the lyric the window now shows.
    if (!m_key.Current() || m_sheet.lines.empty()) return;
    // A typed 1500 is stored as 1.5 seconds.
    m_sheet.offset = TextToInt(text.c_str()) * 0.001;
    const std::wstring& lyric = m_sheet.ToText(true);
    SendMessageW(m_owner, WM_LYRIC_SET_TEXT, 0, reinterpret_cast<LPARAM>(lyric.c_str()));
    applied++;
}

void dialog_offset_adjust::OnDestroy() {
    StorePlacement(hwnd, m_settings.offset_dialog_placement);
}
