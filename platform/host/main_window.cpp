// The player's frame window.
#include "main_window.h"
#include "host.h"
#include "panel_layout.h"
#include "playlist_view.h"

namespace host {

namespace {
const wchar_t kMainClass[] = L"fbhost_main_window";
const UINT_PTR kRealTimeTimer = 1;
}  // namespace

// The members are set before create runs, so messages sent during creation find a valid m_host.
main_window::main_window(player_host& host, bool show) : m_host(host) {
    bool created = create(GetModuleHandleW(nullptr), kMainClass, L"Stand-in player", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                          0, CW_USEDEFAULT, CW_USEDEFAULT, 800, 600, nullptr, (HBRUSH)(COLOR_WINDOW + 1),
                          LoadCursor(nullptr, IDC_ARROW));
    if (created && show) ShowWindow(hwnd(), SW_SHOW);
}

int main_window::run_loop() {
    if (!hwnd()) return 1;
    ShowWindow(hwnd(), SW_SHOW);
    // Forgets the tick of an earlier run, so the time between two loops is not counted as playing
    // time.
    m_last_tick = 0;
    SetTimer(hwnd(), kRealTimeTimer, 20, nullptr);
    m_loop_running = true;
    MSG msg;
    int rc = 0;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) dispatch_message(msg);
    if (msg.message == WM_QUIT) rc = (int)msg.wParam;
    m_loop_running = false;
    return rc;
}

LRESULT main_window::handle_message(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_TIMER:
        if (wp != kRealTimeTimer) break;
        on_timer();
        return 0;
    case WM_SIZE:
        if (m_host.has_panels() && m_host.panels().in_use()) m_host.panels().layout();
        else fill_with_single_child();
        return 0;
    case WM_SYSCOMMAND:
        if ((wp & 0xFFF0) != SC_CLOSE) break;
        // Logged so that a script sees Alt+F4 arrive; only the interactive player closes on it, a script
        // ends when it says so.
        m_host.console_out().print_line("player: the frame got SC_CLOSE");
        if (!m_loop_running) return 0;
        break;
    case WM_CLOSE:
        destroy();
        return 0;
    case WM_DESTROY:
        if (m_loop_running) PostQuitMessage(0);
        return 0;
    }
    return default_message(msg, wp, lp);
}

void main_window::on_timer() {
    ULONGLONG now = GetTickCount64();
    // Milliseconds since the last tick, 0 for the first: ticks at 5000 and 5020 pass on 0 and then
    // 20.
    double elapsed = m_last_tick ? (double)(now - m_last_tick) : 0;
    m_last_tick = now;
    m_host.on_real_time(elapsed);
}

void main_window::fill_with_single_child() {
    // The playlist list fills the frame too; it is shown only while no panel is placed.
    HWND child = nullptr;
    for (HWND c = GetWindow(hwnd(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(c) == kPlaylistViewId) continue;
        // With two or more children besides the list there is no single one to fill the frame, and
        // nothing is moved, not even the list.
        if (child) return;
        child = c;
    }
    RECT rc;
    GetClientRect(hwnd(), &rc);
    if (HWND list = GetDlgItem(hwnd(), kPlaylistViewId)) MoveWindow(list, 0, 0, rc.right, rc.bottom, TRUE);
    if (!child) return;
    MoveWindow(child, 0, 0, rc.right, rc.bottom, TRUE);
}

}  // namespace host
