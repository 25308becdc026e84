/*
 * Shows the stored lyrics associations in a three-column list and lets the user drop some.
 * FillRows reads the store once, when the dialog opens; from then on the list view itself holds
 * the state. An empty Lyrics cell is the removal mark: both removal buttons do no more than clear
 * such cells, and OnDestroy hands each marked row to RemoveAssociation. Closing the dialog is
 * therefore what carries the removals out, and there is no way to leave without them.
 */
#include "dialogs/dialog_association.h"
#include "dialogs/window_placement.h"
#include "config/lyric_config.h"
#include "store/association_store.h"
#include "store/profile_manager.h"
#include "wpf/helpers/window_text.h"
#include "fb/services.h"
#include <commctrl.h>
#include <algorithm>
#include "wpf/helpers/list_columns.h"
#include <cwchar>
#include <vector>

namespace {
// The values serve as column positions, subitem numbers and indexes into kColumnTitles, so the
// enum, the titles and the order of the InsertColumn calls must agree.
enum { column_file, column_lyrics, column_index };
const wchar_t* const kColumnTitles[] = {L"File", L"Lyrics", L"Index"};

void InsertColumn(HWND list, int column, const wchar_t* title, int width) {
    LVCOLUMNW c = {};
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    c.pszText = const_cast<wchar_t*>(title);
    c.cx = width;
    c.iSubItem = column;
    SendMessageW(list, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&c));
}

}  // namespace

dialog_association::dialog_association(lyric_config& settings)
    : m_settings(settings),
      m_layout(kAssociationListLayout, 6, kResizableDialogMinWidth, kResizableDialogMinHeight) {}

INT_PTR dialog_association::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    // The layout sees every message first; one it handles does not reach the command and message
    // routes.
    if (m_layout.HandleMessage(hwnd, message, wparam, lparam)) return TRUE;
    return dialog_routes::HandleMessage(message, wparam, lparam);
}

bool dialog_association::OnCommand(int id, int) {
    switch (id) {
    case IDC_ASSOCIATION_REMOVE:
        OnRemoveSelected();
        return true;
    case IDC_ASSOCIATION_REMOVE_ALL:
        EnableWindow(GetDlgItem(hwnd, IDC_ASSOCIATION_REMOVE_ALL), FALSE);
        // Starts a chain of kCheckRow messages at row 0. The button stays disabled until the last
        // row is done, so that a second chain cannot be started from it meanwhile.
        PostMessageW(hwnd, kCheckRow, 0, 0);
        return true;
    case IDCANCEL:
        return End(IDCANCEL);
    case IDOK:  // Enter does not close the list
        return true;
    }
    return false;
}

INT_PTR dialog_association::OnMessage(UINT message, WPARAM wparam, LPARAM) {
    if (message != kCheckRow) return FALSE;
    OnCheckRow((int)wparam);
    return TRUE;
}

bool dialog_association::OnInitDialog() {
    SetWindowTextW(hwnd, L"Lyrics associations");
    SetDlgItemTextW(hwnd, IDC_ASSOCIATION_GROUP, L"Associated files");
    SetDlgItemTextW(hwnd, IDC_ASSOCIATION_REMOVE, L"&Remove");
    SetDlgItemTextW(hwnd, IDCANCEL, L"&Close");
    SetDlgItemTextW(hwnd, IDC_ASSOCIATION_REMOVE_ALL, L"&Remove all");
    RestorePlacement(hwnd, m_settings.association_dialog_placement);
    m_list.hwnd = GetDlgItem(hwnd, IDC_ASSOCIATION_LIST);
    SendMessageW(m_list.hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    InsertColumn(m_list.hwnd, column_file, kColumnTitles[column_file], m_settings.association_file_column_width);
    InsertColumn(m_list.hwnd, column_lyrics, kColumnTitles[column_lyrics], m_settings.association_lyrics_column_width);
    InsertColumn(m_list.hwnd, column_index, kColumnTitles[column_index], m_settings.association_index_column_width);
    FitColumns();
    FillRows();
    return true;
}

// Index shows whole at the right: File and Lyrics share what the list has left (room kept for a vertical
// scroll bar), in the proportion they had.
void dialog_association::FitColumns() {
    for (int column : {column_file, column_lyrics, column_index})
        WidenColumnToFit(m_list.hwnd, column, kColumnTitles[column]);
    RECT client;
    GetClientRect(m_list.hwnd, &client);
    const int index = (int)SendMessageW(m_list.hwnd, LVM_GETCOLUMNWIDTH, column_index, 0);
    const int room = client.right - GetSystemMetrics(SM_CXVSCROLL) - index;
    const int file = (int)SendMessageW(m_list.hwnd, LVM_GETCOLUMNWIDTH, column_file, 0);
    const int lyrics = (int)SendMessageW(m_list.hwnd, LVM_GETCOLUMNWIDTH, column_lyrics, 0);
    const int least_file = ColumnWidthFor(m_list.hwnd, kColumnTitles[column_file]);
    const int least_lyrics = ColumnWidthFor(m_list.hwnd, kColumnTitles[column_lyrics]);
    // Nothing changes when the two columns already fit, or when the list is too narrow even for
    // their least widths.
    if (file + lyrics <= room || room < least_file + least_lyrics) return;
    // With room 500, File 250 and Lyrics 326, File gets 500 * 250 / 576 = 217 and Lyrics the
    // remaining 283. The product is taken in 64 bits so that it cannot overflow.
    const int new_file = std::max(least_file, (int)((long long)room * file / (file + lyrics)));
    SendMessageW(m_list.hwnd, LVM_SETCOLUMNWIDTH, column_file, new_file);
    SendMessageW(m_list.hwnd, LVM_SETCOLUMNWIDTH, column_lyrics, std::max(least_lyrics, room - new_file));
}

void dialog_association::FillRows() {
    LyricProfileManager store;
    if (!store.Open()) return;
    int row = 0;
    for (const association_entry& e : store.Associations()) {
        // Only entries whose disabled text is "false", in any case, are listed; an empty or
        // different text keeps an entry out.
        if (_wcsicmp(e.disabled.c_str(), L"false") != 0) continue;
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = const_cast<wchar_t*>(e.src.c_str());
        // The control returns the row the item really got, which can differ from the one asked for
        // if the list sorts, so the other two cells are written to that row. A failed insert ends
        // the filling, but the store is still closed.
        row = (int)SendMessageW(m_list.hwnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        if (row < 0) break;
        SetListViewItemText(m_list.hwnd, row, column_lyrics, e.file);
        SetListViewItemText(m_list.hwnd, row, column_index, e.index);
        row++;
    }
    store.Close();
}

std::wstring dialog_association::Cell(int row, int column) const {
    std::wstring text;
    GetListViewItemText(text, m_list.hwnd, row, column);
    return text;
}

void dialog_association::ClearLyricsCell(int row) { SetListViewItemText(m_list.hwnd, row, column_lyrics, L""); }

void dialog_association::OnRemoveSelected() {
    // The search begins after the row it is given, so -1 includes row 0. Clearing a cell leaves
    // the selection and the row numbers alone, which lets the loop go on from the row just found.
    for (int row = -1; (row = (int)SendMessageW(m_list.hwnd, LVM_GETNEXTITEM, row, LVNI_SELECTED)) >= 0;)
        ClearLyricsCell(row);
}

bool dialog_association::FileExists(const std::wstring& path) {
    abort_callback_impl abort;
    return filesystem::g_exists(fb_utf8(path).c_str(), abort);
}

// One link of the chain: checks a single row, then posts the message for the next. A row is marked
// when its track or its lyrics file is definitely missing; rows whose files exist stay as they
// are.
void dialog_association::OnCheckRow(int row) {
    int count = (int)SendMessageW(m_list.hwnd, LVM_GETITEMCOUNT, 0, 0);
    if (row < count) {
        std::wstring track = Cell(row, column_file), lyric = Cell(row, column_lyrics);
        // Only a definite "not found" marks the row: a share that is down or a refused access says
        // nothing about the association, and a marked row is removed for good.
        try {
            // An empty Lyrics cell names no file to look for, so only the track is checked then.
            if (!FileExists(track) || (!lyric.empty() && !FileExists(lyric))) ClearLyricsCell(row);
        } catch (...) {
        }
        MSG msg;
        // Posted messages are retrieved ahead of input and painting, so an unbroken chain would
        // starve both. Handling one waiting message here, before the next kCheckRow is posted,
        // keeps the window responsive.
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // An empty list also ends here: with count 0, row 0 is not checked and the button is enabled
    // again at once.
    if (row + 1 >= count) EnableWindow(GetDlgItem(hwnd, IDC_ASSOCIATION_REMOVE_ALL), TRUE);
    else PostMessageW(hwnd, kCheckRow, row + 1, 0);
}

void dialog_association::OnDestroy() {
    int count = (int)SendMessageW(m_list.hwnd, LVM_GETITEMCOUNT, 0, 0);
    // The list still exists at this point and can be read. Marked rows were never deleted from it,
    // and their File and Index texts are what identifies the association to remove.
    for (int row = 0; row < count; row++)
        if (Cell(row, column_lyrics).empty()) RemoveAssociation(Cell(row, column_file), Cell(row, column_index));
    m_settings.association_file_column_width = (int)SendMessageW(m_list.hwnd, LVM_GETCOLUMNWIDTH, column_file, 0);
    m_settings.association_lyrics_column_width = (int)SendMessageW(m_list.hwnd, LVM_GETCOLUMNWIDTH, column_lyrics, 0);
    m_settings.association_index_column_width = (int)SendMessageW(m_list.hwnd, LVM_GETCOLUMNWIDTH, column_index, 0);
    StorePlacement(hwnd, m_settings.association_dialog_placement);
}
