// The frame's playlist list and the screenshot command that shows it.
#include "playlist_view.h"
#include "host_script.h"
#include "playlists.h"
#include "win32/window_capture.h"

namespace host {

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

namespace {

// screenshot FILE: the frame as a BMP (shown for the purpose, without taking the focus); a relative FILE is
// relative to the working folder.
void cmd_screenshot(script_context& ctx, const string8& args) {
    if (args.empty()) return ctx.error("screenshot: expected a file name");
    HWND frame = ctx.host.get_main_window();
    if (!frame) return ctx.error("screenshot: the player has no window");
    refresh_playlist_view(ctx.host);
    ShowWindow(frame, SW_SHOWNOACTIVATE);
    ctx.host.settle(100);
    std::wstring path = fb_utf16(args);  // an output: relative to the working folder, not the script's
    if (!win32::save_window_bmp(frame, path)) return ctx.error("screenshot: could not write " + args);
    ctx.out("screenshot " + args);
}

script_command c1("screenshot", "screenshot FILE    save the player's window (with its playlist list) as a BMP", cmd_screenshot);

}  // namespace
}  // namespace host
