// Layout elements: the player's own layout makes one element instance per placement, hands it the stored
// configuration and a callback for colours, fonts, edit mode and activation, and tells it of changes.
#pragma once
#include "api.h"

// An element's stored configuration: the element's GUID and its bytes.
class ui_element_config : public service_base {
    FB_DECLARE_SERVICE(ui_element_config, service_base, {0x6a4b9f21, 0x3c8e, 0x4f07, {0xa5, 0x19, 0xd2, 0x60, 0x7e, 0x3b, 0x88, 0x41}})
public:
    virtual GUID get_guid() const = 0;
    virtual const void* get_data() const = 0;
    virtual size_t get_data_size() const = 0;
    static service_ptr_t<ui_element_config> g_create(const GUID& guid, const void* data, size_t size);
};
typedef service_ptr_t<ui_element_config> ui_element_config_ptr;

namespace ui_element_detail {
class config_impl : public ui_element_config {
public:
    config_impl(const GUID& g, const void* data, size_t size)
        : m_guid(g), m_data(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size) {}
    GUID get_guid() const override { return m_guid; }
    const void* get_data() const override { return m_data.data(); }
    size_t get_data_size() const override { return m_data.size(); }

private:
    GUID m_guid;
    std::vector<uint8_t> m_data;
};
}  // namespace ui_element_detail

inline service_ptr_t<ui_element_config> ui_element_config::g_create(const GUID& guid, const void* data, size_t size) {
    return new service_impl_t<ui_element_detail::config_impl>(guid, data, size);
}

// Colours and fonts the host offers its elements.
namespace ui_color {
static constexpr GUID background = {0x16fc40c1, 0x1cba, 0x4385, {0x93, 0x3b, 0xe9, 0x32, 0x7f, 0x6e, 0x35, 0x1f}};
static constexpr GUID text = {0x5dd38be7, 0xff8a, 0x416f, {0xa8, 0x2d, 0xa4, 0x8e, 0x31, 0x87, 0x85, 0xb2}};
static constexpr GUID highlight = {0xd2f98042, 0x3e6a, 0x423a, {0xb8, 0x66, 0x65, 0x01, 0xfe, 0xa9, 0x75, 0x93}};
}  // namespace ui_color
namespace ui_font {
static constexpr GUID default_font = {0x9ef02cef, 0xe58a, 0x4f99, {0x9f, 0xe3, 0x85, 0x39, 0x0b, 0xed, 0xc5, 0xe0}};
}  // namespace ui_font

// What notify() is told.
namespace ui_element_notify {
static constexpr GUID visibility_changed = {0x313c22b9, 0x287a, 0x4804, {0x8e, 0x6c, 0xff, 0xef, 0x04, 0x10, 0xcd, 0xea}};
static constexpr GUID colors_changed = {0xeedda994, 0xe3d2, 0x441a, {0xbe, 0x47, 0xa1, 0x63, 0x5b, 0x71, 0xab, 0x60}};
static constexpr GUID font_changed = {0x7a6964a8, 0xc797, 0x4737, {0x90, 0x55, 0x7d, 0x84, 0xe7, 0x3d, 0x63, 0x6e}};
static constexpr GUID edit_mode_changed = {0xf72f00af, 0xec76, 0x4251, {0xb2, 0x67, 0x89, 0x4c, 0x52, 0x5f, 0x18, 0xc6}};
}  // namespace ui_element_notify

struct ui_element_min_max_info {
    int min_width = 0, min_height = 0;
    int max_width = INT32_MAX, max_height = INT32_MAX;
};

class ui_element_instance;

// The host's side of one placement.
class ui_element_instance_callback : public service_base {
    FB_DECLARE_SERVICE(ui_element_instance_callback, service_base, {0x8f2d5a10, 0x61b4, 0x4e9c, {0x83, 0x27, 0x5b, 0xa0, 0x1c, 0xe9, 0x46, 0x3d}})
public:
    // false when the host has no such colour.
    virtual bool query_color(const GUID& what, COLORREF& out) = 0;
    // Owned by the host, alive until its next font-change notification; null when it has none.
    virtual HFONT query_font(const GUID& what) = 0;
    virtual bool is_edit_mode_enabled() = 0;
    // true when the host made the instance visible and active.
    virtual bool request_activation(ui_element_instance* instance) = 0;
};
typedef service_ptr_t<ui_element_instance_callback> ui_element_instance_callback_ptr;

class ui_element_instance : public service_base {
    FB_DECLARE_SERVICE(ui_element_instance, service_base, {0x3b9e6c57, 0x12f0, 0x4d8a, {0xb4, 0x4e, 0x90, 0x7d, 0x2f, 0x61, 0xac, 0x05}})
public:
    virtual HWND get_wnd() = 0;
    virtual void set_configuration(const ui_element_config_ptr& config) = 0;
    virtual ui_element_config_ptr get_configuration() = 0;
    virtual GUID get_guid() = 0;
    virtual GUID get_subclass() = 0;
    virtual double get_focus_priority() = 0;
    virtual void set_default_focus() = 0;
    virtual bool get_focus_priority_subclass(double& priority, const GUID& subclass) = 0;
    virtual ui_element_min_max_info get_min_max_info() = 0;
    virtual void notify(const GUID& what, size_t param1, const void* param2, size_t param2_size) = 0;
    // The entries the element adds to the host's edit-mode menu; the count.
    virtual size_t edit_mode_context_menu_count() { return 0; }
};
typedef service_ptr_t<ui_element_instance> ui_element_instance_ptr;

class ui_element : public service_base {
    FB_DECLARE_SERVICE(ui_element, service_base, {0x0b52c703, 0x1586, 0x42f7, {0xa8, 0x4c, 0x70, 0x54, 0xcd, 0xc8, 0x22, 0x55}})
public:
    virtual GUID get_guid() = 0;
    virtual GUID get_subclass() = 0;
    virtual void get_name(string8& out) = 0;
    virtual bool get_description(string8& out) = 0;
    // A new instance whose window exists, child of parent.
    virtual ui_element_instance_ptr instantiate(HWND parent, const ui_element_config_ptr& config,
                                                const ui_element_instance_callback_ptr& callback) = 0;
    virtual ui_element_config_ptr get_default_configuration() = 0;
    // Child elements: none for a leaf.
    virtual size_t get_children_count() { return 0; }
    virtual bool get_element_group(string8& out) = 0;
};

class ui_element_v2 : public ui_element {
    FB_DECLARE_SERVICE_EXTENSION(ui_element_v2, ui_element, {0x2e7a4f63, 0xd1c9, 0x4b05, {0x9a, 0x72, 0x38, 0xe4, 0x0b, 0x5d, 0x16, 0xc8}})
public:
    enum { flag_has_popup_command = 1, flag_supports_bump = 2 };
    virtual unsigned get_flags() = 0;
    // Activates an existing instance (the host's "show this element"); false when none was activated.
    virtual bool bump() = 0;
    // The command that opens the element in a popup: its GUID, name and description.
    virtual bool get_popup_command(GUID& id, string8& name, string8& description) = 0;
};

// Subclasses of elements, for the host's grouping.
namespace ui_element_subclass {
static constexpr GUID panels = {0xffa4f4fc, 0xc169, 0x4766, {0x9c, 0x94, 0xfa, 0xef, 0xae, 0xb2, 0x7e, 0x0f}};
}  // namespace ui_element_subclass
// The host's name for a subclass ("Panels"); empty for one it does not know.
inline const char* ui_element_subclass_name(const GUID& subclass) {
    return subclass == ui_element_subclass::panels ? "Panels" : "";
}

// The factory of an element service: listed under ui_element, a new object per request.
template <class T>
class ui_element_factory : public service_factory_base {
public:
    ui_element_factory() : service_factory_base(ui_element::class_guid) {}
    void instance_create(service_ptr_t<service_base>& out) override {
        out = static_cast<service_base*>(static_cast<ui_element*>(new service_impl_t<T>()));
    }
};
