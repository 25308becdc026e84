/*
 * Takes the window of a column-layout panel through creation, moves between hosts and destruction,
 * with m_created telling whether a window exists. The settings belong to the dialog_main object
 * made in the constructor, so they can be read and written with or without a window.
 */
#include "panel/hosts/panel_host.h"
#include "panel/dialog_main.h"
#include "panel/panel_registry.h"
#include "panel/hosts/window_size_limits.h"

uie_lyrics::uie_lyrics() : m_window(std::make_unique<dialog_main>()) {}

uie_lyrics::~uie_lyrics() {
    if (m_created) destroy_window();
}

void uie_lyrics::set_config(stream_reader* in, size_t size, abort_callback& abort) {
    m_window->Settings().ReadFromStream(in, size, abort);
}

void uie_lyrics::get_config(stream_writer* out, abort_callback& abort) const {
    m_window->Settings().WriteToStream(out, abort);
}

HWND uie_lyrics::create_or_transfer_window(HWND parent, const ui_extension::window_host_ptr& host, const RECT& position) {
    int x = position.left, y = position.top, w = position.right - position.left, h = position.bottom - position.top;
    if (m_created) {
        HWND wnd = m_window->Window();
        // Hidden before it changes parent, so that the move is not seen; it is returned hidden,
        // just as a new window is.
        ShowWindow(wnd, SW_HIDE);
        SetParent(wnd, parent);
        SetWindowPos(wnd, nullptr, x, y, w, h, SWP_NOZORDER);
        // This comparison needs the old m_host, so it precedes the assignment; the previous host
        // is told once the window has left it, and a move within one host tells nobody.
        if (m_host.is_valid() && !(m_host == host)) m_host->relinquish_ownership(wnd);
        m_host = host;
        return wnd;
    }
    m_host = host;
    HWND wnd = m_window->Create(parent);
    if (!wnd) return nullptr;
    ShowWindow(wnd, SW_HIDE);
    SetWindowPos(wnd, nullptr, x, y, w, h, SWP_NOZORDER);
    RegisterPanel(wnd, &m_window->Sheet(), m_window.get());
    m_created = true;
    return wnd;
}

void uie_lyrics::destroy_window() {
    if (m_created) {
        HWND wnd = m_window->Window();
        UnregisterPanel(wnd, m_window.get());
        DestroyWindow(wnd);
        m_created = false;
    }
    m_host.release();
}

HWND uie_lyrics::get_wnd() const { return m_created ? m_window->Window() : nullptr; }

ui_extension::size_limits uie_lyrics::get_size_limits() const {
    return WindowSizeLimits<ui_extension::size_limits>(get_wnd(), 0x7FFFFFFF);
}
