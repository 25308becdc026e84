// The lyrics window's painting: a repaint tick (exactly the tick rectangle) asks the display whether anything
// changed and draws only then, never while paused; any other paint draws in full. Drawing goes into the
// off-screen bitmap, which one BitBlt copies to the window.
#include "panel/dialog_main.h"
#include "panel/displays/display_base.h"

void dialog_main::OnPaint() {
    RECT update;
    bool nonempty = GetUpdateRect(hwnd, &update, FALSE) != FALSE;
    bool tick = nonempty && EqualRect(&update, &kTickRect);
    if (!m_display) return;
    if (tick) {
        if (!m_display->Update()) return;
        if (m_playback.is_valid() && m_playback->is_paused()) return;
    } else if (m_settings.transparent_background) {
        if (nonempty) {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            HRGN region = CreateRectRgnIndirect(&ps.rcPaint);
            m_display->CopyParentBackground(false, region);
            DeleteObject(region);
            EndPaint(hwnd, &ps);
        } else {
            m_display->CopyParentBackground(false, nullptr);
        }
    }
    if (m_display->Draw(tick)) {
        BitBlt(m_window_dc, m_client_rect.left, m_client_rect.top, m_client_rect.right - m_client_rect.left,
               m_client_rect.bottom - m_client_rect.top, m_memory_dc, 0, 0, SRCCOPY);
        m_last_blit = GetTickCount();
        m_frames++;
        if (m_display_kind == panel_display::synced) Publish();
    }
}
