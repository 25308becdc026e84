/*
 * Moves and stretches a dialog's controls as its window changes size, guided by a table of control
 * ids and flags. WM_INITDIALOG records the client area and each control's rectangle, and WM_SIZE
 * works from that record, so it must come first. Each new position is the recorded rectangle plus
 * the total change in size, not a step from the last position, so errors don't add up over many
 * resizes.
 */
#include "wpf/helpers/dialog_layout.h"
#include "res/resource.h"

namespace {
constexpr uint16_t corner = DialogLayout::follow_right | DialogLayout::follow_bottom;  // with the bottom-right corner
constexpr uint16_t both_ways = DialogLayout::stretch_width | DialogLayout::stretch_height;
constexpr uint16_t bottom_wide = DialogLayout::follow_bottom | DialogLayout::stretch_width;
}  // namespace

const DialogLayoutItem kAssociationListLayout[6] = {
    {IDCANCEL, corner},
    {IDC_SIZE_GRIP, corner},
    {IDC_ASSOCIATION_REMOVE, corner},
    {IDC_ASSOCIATION_REMOVE_ALL, DialogLayout::follow_bottom},
    {IDC_ASSOCIATION_GROUP, both_ways},
    {IDC_ASSOCIATION_LIST, both_ways},
};
const DialogLayoutItem kOnlineSearchLayout[12] = {
    {IDCANCEL, corner},
    {IDOK, corner},
    {IDC_SIZE_GRIP, corner},
    {IDC_SEARCH_START, DialogLayout::follow_right},
    {IDC_SEARCH_TITLE, DialogLayout::stretch_width},
    {IDC_SEARCH_RESULTS, both_ways},
    {IDC_SEARCH_SAVE_FORMAT_LABEL, DialogLayout::follow_bottom},
    {IDC_SEARCH_SAVE_FORMAT, bottom_wide},
    {IDC_SEARCH_PREVIEW_LABEL, DialogLayout::follow_bottom},
    {IDC_SEARCH_PREVIEW, bottom_wide},
    {IDC_SEARCH_CLOSE_ON_DOWNLOAD, DialogLayout::follow_bottom},
    {IDC_SEARCH_SAVE_GROUP, bottom_wide},
};

// The table is copied, so it need not outlive the object. m_rects runs parallel to m_items, with
// one rectangle for each entry.
DialogLayout::DialogLayout(const DialogLayoutItem* items, size_t count, int min_width, int min_height, int max_width,
                           int max_height)
    : m_rects(count), m_min_width(min_width), m_min_height(min_height), m_max_width(max_width),
      m_max_height(max_height), m_items(items, items + count) {}

bool DialogLayout::HandleMessage(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        m_dialog = dialog;
        GetClientRect(dialog, &m_client);
        for (size_t i = 0; i < m_items.size(); i++) {
            RECT r = {};
            HWND item = GetDlgItem(dialog, m_items[i].id);
            // Turns the screen rectangle into client coordinates, which SetWindowPos expects for a
            // child. A control that isn't found keeps an empty rectangle, and WM_SIZE passes over
            // it.
            if (item && GetWindowRect(item, &r)) MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
            m_rects[i] = r;
        }
        return false;
    case WM_GETMINMAXINFO: {
        MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lparam);
        // A limit counts only if both its width and height are set. MapDialogRect converts dialog
        // units by the dialog's font: with base units of 6 by 13 pixels, 300 x 250 becomes 450 x
        // 406.
        if (m_max_width && m_max_height) {
            RECT r = {0, 0, m_max_width, m_max_height};
            MapDialogRect(dialog, &r);
            info->ptMaxTrackSize = {r.right, r.bottom};
        }
        if (m_min_width && m_min_height) {
            RECT r = {0, 0, m_min_width, m_min_height};
            MapDialogRect(dialog, &r);
            info->ptMinTrackSize = {r.right, r.bottom};
        }
        return true;
    }
    case WM_SIZE: {
        // A size message can come before WM_INITDIALOG, when there are no rectangles to work from
        // yet.
        if (!m_dialog || dialog != m_dialog) return false;
        RECT now;
        GetClientRect(dialog, &now);
        int dx = (now.right - now.left) - (m_client.right - m_client.left);
        int dy = (now.bottom - now.top) - (m_client.bottom - m_client.top);
        for (size_t i = 0; i < m_items.size(); i++) {
            HWND item = GetDlgItem(dialog, m_items[i].id);
            if (!item) continue;
            RECT r = m_rects[i];
            int f = m_items[i].flags;
            // If the client area grows from 400 to 460, dx is 60: a control at 300 to 380 that
            // follows the right edge goes to 360 to 440, while one stretched from 10 to 390 ends
            // at 450. Moving wins when both flags are set.
            if (f & follow_right) OffsetRect(&r, dx, 0);
            else if (f & stretch_width) r.right += dx;
            if (f & follow_bottom) OffsetRect(&r, 0, dy);
            else if (f & stretch_height) r.bottom += dy;
            SetWindowPos(item, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // Repaints once, after all the controls have moved.
        RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        return true;
    }
    case WM_DESTROY:
        // Later size messages are ignored from here on; false lets the dialog do its own clean-up.
        if (dialog == m_dialog) m_dialog = nullptr;
        return false;
    }
    return false;
}
