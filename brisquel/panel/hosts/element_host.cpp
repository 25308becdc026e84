/*
 * Ties a lyrics window to the layout element that hosts it: settings travel in and out as a block
 * of bytes, while colours and font are asked of the host and written into those same settings. The
 * dialog_main object exists from construction on, so settings can be read before initialize_window
 * makes the actual window; after that, notify passes the host's changes on to it.
 */
#include "panel/hosts/element_host.h"
#include "panel/dialog_main.h"
#include "panel/panel_registry.h"
#include "panel/hosts/window_size_limits.h"

uie_lyrics_dui::uie_lyrics_dui(const ui_element_config_ptr& config, const ui_element_instance_callback_ptr& callback)
    : m_window(std::make_unique<dialog_main>()), m_callback(callback) {
    // The stored settings go in first, so the host's colours and font are written over whatever
    // that read leaves in those fields.
    set_configuration(config);
    TakeHostColours();
}

uie_lyrics_dui::~uie_lyrics_dui() {
    // Unregistering comes first, while the window object passed here still exists.
    UnregisterPanel(m_hwnd, m_window.get());
    m_window.reset();  // its destructor destroys the window first
    m_callback.release();
}

void uie_lyrics_dui::initialize_window(HWND parent) {
    m_hwnd = m_window->Create(parent);
    if (!m_hwnd) return;
    RegisterPanel(m_hwnd, &m_window->Sheet(), m_window.get());
    // notify hears only of changes, so a window created while edit mode is already on has to start
    // disabled.
    if (m_callback.is_valid() && m_callback->is_edit_mode_enabled()) EnableWindow(m_hwnd, FALSE);
}

void uie_lyrics_dui::set_configuration(const ui_element_config_ptr& config) {
    if (config.is_empty()) return;
    stream_reader_memblock in(config->get_data(), config->get_data_size());
    abort_callback_dummy abort;
    m_window->Settings().ReadFromStream(&in, config->get_data_size(), abort);
}

namespace {
ui_element_config_ptr ConfigOf(const lyric_config& settings) {
    stream_writer_buffer out;
    abort_callback_dummy abort;
    settings.WriteToStream(&out, abort);
    return ui_element_config::g_create(uie_lyrics_dui::element_guid, out.m_buffer.data(), out.m_buffer.size());
}
}  // namespace

ui_element_config_ptr uie_lyrics_dui::get_configuration() { return ConfigOf(m_window->Settings()); }

ui_element_config_ptr uie_lyrics_dui::g_get_default_configuration() { return ConfigOf(lyric_config()); }

void uie_lyrics_dui::set_default_focus() { SetFocus(m_hwnd); }

bool uie_lyrics_dui::get_focus_priority_subclass(double& priority, const GUID& subclass) {
    if (subclass != get_subclass()) return false;
    priority = get_focus_priority();
    return true;
}

ui_element_min_max_info uie_lyrics_dui::get_min_max_info() {
    // Before initialize_window has made a window the handle is null, and the record's defaults
    // come back.
    return WindowSizeLimits<ui_element_min_max_info>(m_hwnd, 0x100000);
}

void uie_lyrics_dui::TakeHostColours() {
    lyric_config& s = m_window->Settings();
    if (m_callback.is_empty()) {
        s.dui_font = nullptr;
        return;
    }
    bool ok = m_callback->query_color(ui_color::background, s.dui_background_colour);
    // The query stands before && so that it runs even after an earlier one failed; one failed
    // colour out of three is enough to clear dui_font below.
    ok = m_callback->query_color(ui_color::text, s.dui_text_colour) && ok;
    ok = m_callback->query_color(ui_color::highlight, s.dui_highlight_colour) && ok;
    s.dui_font = m_callback->query_font(ui_font::default_font);
    if (!ok) s.dui_font = nullptr;
}

void uie_lyrics_dui::notify(const GUID& what, size_t param1, const void*, size_t) {
    if (what == ui_element_notify::colors_changed || what == ui_element_notify::font_changed) {
        // The new colours and font need a new brush and font object, not only a new frame.
        TakeHostColours();
        m_window->ApplyStyle();
    } else if (what == ui_element_notify::edit_mode_changed) {
        EnableWindow(m_hwnd, param1 == 1 ? FALSE : TRUE);
    } else if (what == ui_element_notify::visibility_changed) {
        if (param1 == 1) m_window->RestartTimer();
        else m_window->StopTimer();
    }
}
