/*
 * Moves text between windows, menus, resources or list views and std::wstring. Four of the readers
 * supply just a callback that fills a buffer of the offered size and returns the character count;
 * ReadGrowing does the retries, so a callback may run more than once for one text. The dialog-item
 * reader asks for the length first and allocates once.
 */
#include "wpf/helpers/window_text.h"
#include "wpf/helpers/read_growing.h"
#include "base/module_instance.h"
#include <commctrl.h>
#include <algorithm>
#include <vector>

using helpers_detail::ReadGrowing;

int GetWindowTextString(std::wstring& out, HWND window) {
    return ReadGrowing(out, [&](wchar_t* b, int size) { return GetWindowTextW(window, b, size); });
}

int GetDlgItemTextString(std::wstring& out, HWND dialog, int item_id) {
    HWND item = GetDlgItem(dialog, item_id);
    out.clear();
    if (!item) return 0;
    LRESULT length = SendMessageW(item, WM_GETTEXTLENGTH, 0, 0);
    if (length <= 0) return 0;
    // One more than the length, because WM_GETTEXT counts the terminator in the size it is given.
    std::vector<wchar_t> buffer(length + 1, 0);
    LRESULT n = SendMessageW(item, WM_GETTEXT, length + 1, (LPARAM)buffer.data());
    if (n <= 0) return 0;
    // The length reported first may exceed what is copied, so the second count decides, capped at
    // the characters the buffer holds besides its terminator.
    out.assign(buffer.data(), std::min<LRESULT>(n, length));
    return (int)out.size();
}

int GetMenuItemString(std::wstring& out, HMENU menu, UINT item, bool by_position) {
    return ReadGrowing(out, [&](wchar_t* b, int size) {
        return GetMenuStringW(menu, item, b, size, by_position ? MF_BYPOSITION : MF_BYCOMMAND);
    });
}

int LoadStringResource(std::wstring& out, HINSTANCE instance, UINT id) {
    return ReadGrowing(out, [&](wchar_t* b, int size) { return LoadStringW(instance, id, b, size); });
}

int LoadStringResource(std::wstring& out, UINT id) { return LoadStringResource(out, ModuleInstance(), id); }

int GetListViewItemText(std::wstring& out, HWND list, int item, int subitem) {
    return ReadGrowing(out, [&](wchar_t* b, int size) {
        LVITEMW lv = {};
        lv.iSubItem = subitem;
        lv.pszText = b;
        lv.cchTextMax = size;
        return (int)SendMessageW(list, LVM_GETITEMTEXTW, item, (LPARAM)&lv);
    });
}

void SetListViewItemText(HWND list, int item, int subitem, const std::wstring& text) {
    // The message takes the row from wparam and the column from iSubItem. The const_cast serves
    // the structure's type; the control reads the text without writing to it.
    LVITEMW cell = {};
    cell.iSubItem = subitem;
    cell.pszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(list, LVM_SETITEMTEXTW, item, reinterpret_cast<LPARAM>(&cell));
}
