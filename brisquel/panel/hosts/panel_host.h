// uie_lyrics: the lyrics window as a column-layout panel. The object outlives its window: the layout may
// create the window, move it to other containers (it keeps its state and its registry entry), destroy it and
// create it again.
#pragma once
#include "fb/ui_extension.h"
#include <memory>

class dialog_main;

class uie_lyrics : public ui_extension::window {
public:
    static constexpr GUID extension_guid = {0xa5b67e70, 0xa978, 0x4819, {0x9c, 0xc0, 0xc2, 0x22, 0x3c, 0x6e, 0x3f, 0x9c}};

    uie_lyrics();
    ~uie_lyrics() override;

    const GUID& get_extension_guid() const override { return extension_guid; }
    void get_name(string8& out) const override { out = "Brisquel 2"; }
    void set_config(stream_reader* in, size_t size, abort_callback& abort) override;
    void get_config(stream_writer* out, abort_callback& abort) const override;
    void import_config(stream_reader* in, size_t size, abort_callback& abort) override { set_config(in, size, abort); }
    void export_config(stream_writer* out, abort_callback& abort) const override { get_config(out, abort); }
    bool get_is_single_instance() const override { return false; }
    void get_category(string8& out) const override { out = "Panels"; }
    bool get_short_name(string8&) const override { return false; }
    bool get_description(string8&) const override { return false; }
    unsigned get_type() const override { return type_panel; }
    bool get_prefer_multiple_instances() const override { return false; }
    bool is_available(const ui_extension::window_host_ptr&) const override { return true; }
    HWND create_or_transfer_window(HWND parent, const ui_extension::window_host_ptr& host, const RECT& position) override;
    void destroy_window() override;
    HWND get_wnd() const override;
    ui_extension::size_limits get_size_limits() const override;

    dialog_main& Window() { return *m_window; }

private:
    ui_extension::window_host_ptr m_host;
    std::unique_ptr<dialog_main> m_window;
    bool m_created = false;
};
