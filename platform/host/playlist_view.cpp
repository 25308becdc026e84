// The frame's playlist list.
#include "playlist_view.h"
#include "panel_layout.h"
#include "playlists.h"

namespace host {

void show_playlist_view(player_host& h) {
    HWND frame = h.get_main_window();
    HWND list = frame ? GetDlgItem(frame, kPlaylistViewId) : nullptr;
    if (!list) return;
    if (h.has_panels() && !h.panels().placements().empty()) {
        ShowWindow(list, SW_HIDE);
        return;
    }
    RECT rc;
    GetClientRect(frame, &rc);
    MoveWindow(list, 0, 0, rc.right, rc.bottom, FALSE);
    ShowWindow(list, SW_SHOWNA);
}

void refresh_playlist_view(player_host& h) {
    HWND frame = h.get_main_window();
    if (!frame) return;
    HWND list = GetDlgItem(frame, kPlaylistViewId);
    if (!list) {
        RECT rc;
        GetClientRect(frame, &rc);
        // Under every panel, and clipped by them: it never paints over one.
        list = CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD | WS_CLIPSIBLINGS | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOSEL,
                               0, 0, rc.right, rc.bottom, frame, (HMENU)(INT_PTR)kPlaylistViewId, GetModuleHandleW(nullptr), nullptr);
        if (!list) return;
        SetWindowPos(list, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SendMessageW(list, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), FALSE);
        show_playlist_view(h);
        // The frame shows once it has something to show, as it does for panels.
        if (!IsWindowVisible(frame)) ShowWindow(frame, SW_SHOWNOACTIVATE);
    }
    playlist_view_row row;
    bool any = describe_active_playlist(h, row);
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    auto add = [&](const string8& line) { SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)fb_utf16(line).c_str()); };
    if (!any) {
        add("(no playlist)");
    } else {
        add(row.name + "  (" + std::to_string(row.lines.size()) + " entries)");
        for (size_t i = 0; i < row.lines.size(); i++)
            add(string8(i == row.playing ? "  > " : "     ") + std::to_string(i + 1) + ".  " + row.lines[i]);
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

}  // namespace host
