// The frame's playlist list.
#include "playlist_view.h"
#include "playlists.h"

namespace host {

// Does nothing until the main window exists. The control is looked up by its id on each call, so a
// list made once is reused and only its rows are rebuilt.
void refresh_playlist_view(player_host& h) {
    HWND frame = h.get_main_window();
    if (!frame) return;
    HWND list = GetDlgItem(frame, kPlaylistViewId);
    if (!list) {
        RECT rc;
        GetClientRect(frame, &rc);
        list = CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOSEL, 0, 0,
                               rc.right, rc.bottom, frame, (HMENU)(INT_PTR)kPlaylistViewId, GetModuleHandleW(nullptr), nullptr);
        if (!list) return;
        SetWindowPos(list, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);  // under any panel
        SendMessageW(list, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), FALSE);
        // The frame shows once it has something to show, as it does for panels.
        if (!IsWindowVisible(frame)) ShowWindow(frame, SW_SHOWNOACTIVATE);
    }
    playlist_view_row row;
    bool any = describe_active_playlist(h, row);
    // Drawing is held back while the rows are replaced, so the emptied list never shows. Turning
    // it on again doesn't repaint by itself, hence the InvalidateRect at the end.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    auto add = [&](const string8& line) { SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)fb_utf16(line).c_str()); };
    if (!any) {
        add("(no playlist)");
    } else {
        add(row.name + "  (" + std::to_string(row.lines.size()) + " entries)");
        // Rows are numbered from 1 while row.playing counts from 0. A playing of SIZE_MAX equals
        // no index, so no row gets the marker.
        for (size_t i = 0; i < row.lines.size(); i++)
            add(string8(i == row.playing ? "  > " : "     ") + std::to_string(i + 1) + ".  " + row.lines[i]);
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

}  // namespace host
