/*
 * Runs a layered popup through a short blink with a single window timer. Flash shows the popup and
 * zeroes m_count; each expiry that reaches handle_message raises m_count, which selects the next
 * step until the third one ends the sequence. Create must have succeeded before Flash, because
 * placement and timer both work on hwnd().
 */
#include "panel/hosts/flash_window.h"
#include "base/module_instance.h"

bool CFlashWindow::Create() {
    if (hwnd()) return true;
    return create(ModuleInstance(), L"{2E124D52-131F-4004-A569-2316615BE63F}", L"", WS_POPUP,
                  WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST, 0, 0, 0, 0, nullptr,
                  reinterpret_cast<HBRUSH>(COLOR_HIGHLIGHT + 1), LoadCursor(nullptr, IDC_ARROW));
}

void CFlashWindow::PlaceOver(bool show) {
    RECT r;
    // Without a usable target the popup keeps its old place and visibility.
    if (!m_target || !GetWindowRect(m_target, &r)) return;
    SetWindowPos(hwnd(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 (show ? SWP_SHOWWINDOW : 0) | SWP_NOACTIVATE | SWP_NOZORDER);
}

void CFlashWindow::Flash(HWND target) {
    m_target = target;
    PlaceOver(true);
    m_count = 0;
    // Setting a timer whose id is already running replaces it, so a Flash during a sequence
    // restarts the full period.
    SetTimer(hwnd(), kTimerId, kPeriod, nullptr);
}

void CFlashWindow::Stop() {
    if (!hwnd()) return;
    ShowWindow(hwnd(), SW_HIDE);
    KillTimer(hwnd(), kTimerId);
}

LRESULT CFlashWindow::handle_message(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE:
        SetLayeredWindowAttributes(hwnd(), 0, 128, LWA_ALPHA);
        return 0;
    case WM_TIMER:
        if (wp != kTimerId) return 0;
        m_count++;
        if (m_count == 1) {
            ShowWindow(hwnd(), SW_HIDE);
        } else if (m_count == 2) {
            // Reads the target's rectangle again, so the second flash follows a target that has
            // moved meanwhile.
            PlaceOver(true);
        } else if (m_count >= 3) {
            ShowWindow(hwnd(), SW_HIDE);
            KillTimer(hwnd(), kTimerId);
        }
        return 0;
    case WM_DESTROY:
        KillTimer(hwnd(), kTimerId);
        return 0;
    }
    return default_message(msg, wp, lp);
}
