// Column-layout panels: a panel is a window the layout places inside one of its containers and may move to
// another container (the new container's host then owns it). The layout asks a factory for a new panel
// object per placement.
#pragma once
#include "api.h"

namespace ui_extension {

// The container that holds a panel's window.
class window_host : public service_base {
    FB_DECLARE_SERVICE(window_host, service_base, {0x4c1e8f0a, 0x7b52, 0x4d39, {0x9e, 0x61, 0x2a, 0x0c, 0x53, 0xd8, 0x14, 0x77}})
public:
    // The panel's window has moved to another host: this one no longer owns it.
    virtual void relinquish_ownership(HWND window) = 0;
};
typedef service_ptr_t<window_host> window_host_ptr;

struct size_limits {
    int min_width = 0, min_height = 0;
    int max_width = 0x7FFFFFFF, max_height = 0x7FFFFFFF;
};

// What every layout extension answers: its identity and its stored configuration.
class extension_base : public service_base {
    FB_DECLARE_SERVICE(extension_base, service_base, {0x1d2b7e44, 0x0f6a, 0x4a7b, {0x8d, 0x3e, 0x65, 0x9b, 0x21, 0xc4, 0x70, 0x0e}})
public:
    virtual const GUID& get_extension_guid() const = 0;
    virtual void get_name(string8& out) const = 0;
    // The configuration the layout stored for this placement; read before or after the window exists.
    virtual void set_config(stream_reader* in, size_t size, abort_callback& abort) = 0;
    virtual void get_config(stream_writer* out, abort_callback& abort) const = 0;
    virtual void import_config(stream_reader* in, size_t size, abort_callback& abort) = 0;
    virtual void export_config(stream_writer* out, abort_callback& abort) const = 0;
    virtual bool have_config_popup() const { return false; }
    virtual bool show_config_popup(HWND) { return false; }
};

class window : public extension_base {
    FB_DECLARE_SERVICE(window, extension_base, {0xf84c1030, 0x4407, 0x496c, {0xb0, 0x9a, 0x14, 0xe5, 0xec, 0x5c, 0xa1, 0xc3}})
public:
    enum { type_toolbar = 0, type_panel = 1 };
    virtual bool get_is_single_instance() const = 0;
    virtual void get_category(string8& out) const = 0;
    virtual bool get_short_name(string8& out) const = 0;
    virtual bool get_description(string8& out) const = 0;
    virtual unsigned get_type() const = 0;
    virtual bool get_prefer_multiple_instances() const = 0;
    virtual bool is_available(const window_host_ptr& host) const = 0;
    // Makes the window as a child of parent at the position, or moves the existing one there. The window
    // is left hidden; the host shows it.
    virtual HWND create_or_transfer_window(HWND parent, const window_host_ptr& host, const RECT& position) = 0;
    // The object stays usable: a later create_or_transfer_window makes the window again.
    virtual void destroy_window() = 0;
    virtual HWND get_wnd() const = 0;
    virtual size_limits get_size_limits() const = 0;
};
typedef service_ptr_t<window> window_ptr;

// The factory of a panel class: a new object per request.
template <class T>
class window_factory : public service_factory_base {
public:
    window_factory() : service_factory_base(window::class_guid) {}
    void instance_create(service_ptr_t<service_base>& out) override {
        out = static_cast<service_base*>(static_cast<window*>(new service_impl_t<T>()));
    }
};

}  // namespace ui_extension
