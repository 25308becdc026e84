/*
 * Looks menu commands up by id, either walking the menu tree or asking for the state of a single
 * command.
 */
#include "wpf/helpers/menus.h"

bool FindMenuItem(HMENU menu, UINT id, HMENU& found_in, int& position) {
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; i++) {
        if (GetMenuItemID(menu, i) == id) {
            found_in = menu;
            position = i;
            return true;
        }
        HMENU sub = GetSubMenu(menu, i);
        // Depth first: a sub-menu is searched before the next sibling, and the outputs stay
        // untouched without a match.
        if (sub && FindMenuItem(sub, id, found_in, position)) return true;
    }
    return false;
}

bool IsMenuCommandEnabled(HWND window, UINT id) {
    HMENU menu = GetMenu(window);
    if (!menu) return false;
    // Lets the window refresh its item states first, as it would before showing the menu.
    SendMessageW(window, WM_INITMENU, (WPARAM)menu, 0);
    UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
    return state != (UINT)-1 && !(state & (MF_GRAYED | MF_DISABLED));
}
