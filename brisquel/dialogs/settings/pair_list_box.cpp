/*
 * Keeps a list box in step with a vector of string pairs. Row n stands for pair n, the rule that
 * lets a selected row serve as an index into the vector, so the list box must not sort its rows.
 * Edits change the pairs first, then the matching rows, and then measure the width again. Reset is
 * the exception: it changes only the pairs, and the caller must call Fill afterwards.
 */
#include "dialogs/settings/pair_list_box.h"
#include "dialogs/dialog_config_editbox.h"
#include "win32/handles.h"
#include <algorithm>
#include <utility>

namespace {
std::wstring RowText(const string_pair& pair) { return pair.first + L" : " + pair.second; }
}  // namespace

void pair_list_box::Fill() {
    SendMessageW(m_box.hwnd, LB_RESETCONTENT, 0, 0);
    for (const string_pair& pair : m_pairs)
        SendMessageW(m_box.hwnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(RowText(pair).c_str()));
    FitWidth();
}

// Patterns are longer than the box is wide: the box scrolls sideways as far as its longest row.
void pair_list_box::FitWidth() const {
    win32::window_dc dc(m_box.hwnd);
    if (!dc) return;
    // A fresh device context does not carry the box's font, so measuring without this would give
    // wrong widths. Declared after dc, the selection is undone first, while dc still exists.
    win32::selected_object font(dc.get(), reinterpret_cast<HGDIOBJ>(SendMessageW(m_box.hwnd, WM_GETFONT, 0, 0)));
    int widest = 0;
    for (const string_pair& pair : m_pairs) {
        std::wstring row = RowText(pair);
        SIZE size = {};
        if (GetTextExtentPoint32W(dc.get(), row.c_str(), (int)row.size(), &size)) widest = std::max<int>(widest, size.cx);
    }
    // Six pixels are added to the widest row: a text 194 wide gives an extent of 200.
    SendMessageW(m_box.hwnd, LB_SETHORIZONTALEXTENT, widest + 6, 0);
}

// LB_GETCURSEL gives -1 when nothing is selected. The upper test covers a box that still has more
// rows than there are pairs, as between Reset and Fill.
int pair_list_box::Selected() const {
    int row = (int)SendMessageW(m_box.hwnd, LB_GETCURSEL, 0, 0);
    return row >= 0 && (size_t)row < m_pairs.size() ? row : -1;
}

void pair_list_box::Select(int row) const { SendMessageW(m_box.hwnd, LB_SETCURSEL, row, 0); }

// A list box cannot change a row's text in place, so the row is deleted and inserted at the same
// index. The new row is not selected; callers select afterwards.
void pair_list_box::SetRow(int row) {
    SendMessageW(m_box.hwnd, LB_DELETESTRING, row, 0);
    SendMessageW(m_box.hwnd, LB_INSERTSTRING, row, reinterpret_cast<LPARAM>(RowText(m_pairs[row]).c_str()));
    FitWidth();
}

void pair_list_box::New(HWND owner) {
    string_pair pair;
    dialog_config_editbox box(pair, m_pairs, true);
    if (box.DoModal(owner) != IDOK) return;
    m_pairs.push_back(pair);
    int row = (int)SendMessageW(m_box.hwnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(RowText(pair).c_str()));
    FitWidth();
    Select(row);
}

void pair_list_box::EditSelected(HWND owner) {
    int row = Selected();
    if (row < 0) return;
    string_pair pair = m_pairs[row];
    dialog_config_editbox box(pair, m_pairs, false);
    // The modal dialog runs its own message loop, so the row is checked again before it is used as
    // an index.
    if (box.DoModal(owner) != IDOK || (size_t)row >= m_pairs.size()) return;
    m_pairs[row] = pair;
    SetRow(row);
    Select(row);
}

void pair_list_box::RemoveSelected() {
    int row = Selected();
    if (row < 0) return;
    m_pairs.erase(m_pairs.begin() + row);
    SendMessageW(m_box.hwnd, LB_DELETESTRING, row, 0);
    FitWidth();
}

void pair_list_box::MoveSelected(int step) {
    int row = Selected(), other = row + step;
    // Moving row 2 up gives other = 1. With nothing selected row is -1, and a step down would give
    // other = 0, a valid index, so row needs its own test.
    if (row < 0 || other < 0 || (size_t)other >= m_pairs.size()) return;
    std::swap(m_pairs[row], m_pairs[other]);
    SetRow(row);
    SetRow(other);
    Select(other);
}

void pair_list_box::Reset() { AssignPairList(m_pairs, m_defaults, m_default_count); }
