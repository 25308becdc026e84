#include "dialogs/settings/settings_page.h"
#include "panel/displays/display_base.h"
#include "search/lyric_messages.h"
#include "wpf/helpers/window_text.h"
#include <commctrl.h>

INT_PTR settings_page::OnMessage(UINT message, WPARAM, LPARAM lparam) {
    if (message == kRefillPage) {
        WhileFilling([this] { OnInit(); });
        return TRUE;
    }
    if (message != WM_HSCROLL) return FALSE;
    OnScroll(reinterpret_cast<HWND>(lparam));
    return TRUE;
}

void settings_page::Restyle() const {
    SendMessageW(m_window, WM_LYRIC_APPLY_STYLE, 0, 0);
    Relayout();
}

void settings_page::Relayout() const {
    // The zero parameters carry no real size, so the receiver has to ask the window for its client
    // area.
    SendMessageW(m_window, WM_SIZE, 0, 0);
    // Sending to a null handle merely fails, so only the repaint request needs the test.
    if (m_window) RequestRepaint(m_window);
}

void settings_page::RestartTimer() const { SendMessageW(m_window, WM_LYRIC_RESTART_TIMER, 0, 0); }

// A box in the third, indeterminate state counts as not ticked.
bool settings_page::Checked(int id) const { return SendItemMessage(id, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void settings_page::SetCheck(int id, bool on) const { SendItemMessage(id, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }
void settings_page::Enable(int id, bool on) const { EnableWindow(GetDlgItem(hwnd, id), on); }

bool settings_page::ReadNumber(int id, int& value) const {
    BOOL ok = FALSE;
    // Read as unsigned, so a text such as -5 is refused, as is an empty box.
    value = (int)GetDlgItemInt(hwnd, id, &ok, FALSE);
    return ok != FALSE;
}

void settings_page::SetNumber(int id, int value) const { SetDlgItemInt(hwnd, id, (UINT)value, FALSE); }

std::wstring settings_page::Text(int id) const {
    std::wstring text;
    GetDlgItemTextString(text, hwnd, id);
    return text;
}

void settings_page::SetText(int id, const std::wstring& text) const { SetDlgItemTextW(hwnd, id, text.c_str()); }

// Pages store the selected index in the record, so the order of entries gives the stored numbers
// their meaning; reordering them would change what existing settings select. An index of -1 leaves
// nothing selected.
void settings_page::FillCombo(int id, std::initializer_list<const wchar_t*> entries, int selected) const {
    SendItemMessage(id, CB_RESETCONTENT, 0, 0);
    for (const wchar_t* entry : entries) SendItemMessage(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    SetComboIndex(id, selected);
}

int settings_page::ComboIndex(int id) const { return (int)SendItemMessage(id, CB_GETCURSEL, 0, 0); }
void settings_page::SetComboIndex(int id, int index) const { SendItemMessage(id, CB_SETCURSEL, index, 0); }

void settings_page::SetSpinRange(int id, int low, int high) const { SendItemMessage(id, UDM_SETRANGE32, low, high); }

void settings_page::ShowStoredNumber(int id, int stored) {
    int shown;
    if (ReadNumber(id, shown) && shown == stored) return;
    WhileFilling([&] { SetNumber(id, stored); });
}

void settings_page::RefillSheet() const {
    HWND sheet = GetParent(hwnd);
    if (!sheet) return;
    for (HWND child = GetWindow(sheet, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        SendMessageW(child, kRefillPage, 0, 0);
}
