// uie_lyrics_dui: the lyrics window as a layout element of the player's own layout. One instance per
// placement; its window lives from instantiation to destruction. It takes the host's colours and font into
// the panel's settings, follows edit mode and visibility, and can be bumped: the element service activates
// the first live instance the host agrees to show and flashes a translucent popup over it.
#pragma once
#include "fb/ui_element.h"
#include "panel/hosts/flash_window.h"
#include <memory>
#include <set>

class dialog_main;

class uie_lyrics_dui : public ui_element_instance {
public:
    static constexpr GUID element_guid = {0xb5b64e70, 0xa978, 0x4819, {0x9c, 0xc0, 0xc2, 0x22, 0x3c, 0x6e, 0x3f, 0x9c}};

    uie_lyrics_dui(const ui_element_config_ptr& config, const ui_element_instance_callback_ptr& callback);
    ~uie_lyrics_dui() override;

    // Creates the window as a child of parent and registers it.
    void initialize_window(HWND parent);

    HWND get_wnd() override { return m_hwnd; }
    void set_configuration(const ui_element_config_ptr& config) override;
    ui_element_config_ptr get_configuration() override;
    GUID get_guid() override { return element_guid; }
    GUID get_subclass() override { return ui_element_subclass::panels; }
    double get_focus_priority() override { return 0.0; }
    void set_default_focus() override;
    bool get_focus_priority_subclass(double& priority, const GUID& subclass) override;
    ui_element_min_max_info get_min_max_info() override;
    void notify(const GUID& what, size_t param1, const void* param2, size_t param2_size) override;

    dialog_main& Window() { return *m_window; }
    const ui_element_instance_callback_ptr& Callback() const { return m_callback; }

    // The element service's fixed answers.
    static GUID g_get_guid() { return element_guid; }
    static GUID g_get_subclass() { return ui_element_subclass::panels; }
    static void g_get_name(string8& out) { out = "Brisquel Panel v2"; }
    static bool g_get_description(string8& out) { out = "Displays lyrics."; return true; }
    static ui_element_config_ptr g_get_default_configuration();

protected:
    void TakeHostColours();

    std::unique_ptr<dialog_main> m_window;
    ui_element_instance_callback_ptr m_callback;
    HWND m_hwnd = nullptr;
};

// An element instance that the element service can bump. Every live instance is in one set ordered by its
// address (main thread only).
template <class T>
class my_ImplementBumpableElem : public T {
public:
    my_ImplementBumpableElem(const ui_element_config_ptr& config, const ui_element_instance_callback_ptr& callback)
        : T(config, callback) {
        Instances().insert(this);
    }
    ~my_ImplementBumpableElem() override {
        m_dying = true;
        m_flash.reset();
        Instances().erase(this);
    }
    void notify(const GUID& what, size_t param1, const void* param2, size_t param2_size) override {
        if (what == ui_element_notify::visibility_changed && !param2 && m_flash) m_flash->Stop();
        T::notify(what, param1, param2, param2_size);
    }
    // The first live instance (by address) the host agrees to activate flashes; false when none did.
    static bool Bump();
    static std::set<my_ImplementBumpableElem*>& Instances() {
        static std::set<my_ImplementBumpableElem*> instances;
        return instances;
    }
    CFlashWindow* Flash() const { return m_flash.get(); }

private:
    bool m_dying = false;
    std::unique_ptr<CFlashWindow> m_flash;
};

template <class T>
bool my_ImplementBumpableElem<T>::Bump() {
    // Asking the host to activate an instance may run the host's layout: walk a copy that keeps each
    // instance alive, and look again at each one before using it.
    std::vector<service_ptr_t<ui_element_instance>> walk;
    for (auto* p : Instances()) walk.emplace_back(p);
    for (auto& ref : walk) {
        auto* p = static_cast<my_ImplementBumpableElem*>(ref.get_ptr());
        if (p->m_dying || !Instances().count(p) || !p->get_wnd()) continue;
        if (!p->Callback().is_valid() || !p->Callback()->request_activation(p)) continue;
        if (p->m_dying || !Instances().count(p)) continue;
        if (!p->m_flash) {
            auto flash = std::make_unique<CFlashWindow>();
            if (!flash->Create()) throw exception_win32(GetLastError());
            p->m_flash = std::move(flash);
        }
        p->m_flash->Flash(p->get_wnd());
        return true;
    }
    return false;
}

// The element service: a new instance per placement, bump, and the popup command.
template <class TImpl, class TInterface = ui_element_v2>
class my_ui_element_impl_withpopup : public TInterface {
public:
    typedef my_ImplementBumpableElem<TImpl> instance_t;

    GUID get_guid() override { return TImpl::g_get_guid(); }
    GUID get_subclass() override { return TImpl::g_get_subclass(); }
    void get_name(string8& out) override { TImpl::g_get_name(out); }
    bool get_description(string8& out) override { return TImpl::g_get_description(out); }
    ui_element_instance_ptr instantiate(HWND parent, const ui_element_config_ptr& config,
                                        const ui_element_instance_callback_ptr& callback) override {
        service_ptr_t<service_impl_t<instance_t>> item = new service_impl_t<instance_t>(config, callback);
        item->initialize_window(parent);
        return ui_element_instance_ptr(item.get_ptr());
    }
    ui_element_config_ptr get_default_configuration() override { return TImpl::g_get_default_configuration(); }
    bool get_element_group(string8& out) override {
        out = ui_element_subclass_name(get_subclass());
        return true;
    }
    unsigned get_flags() override { return ui_element_v2::flag_has_popup_command | ui_element_v2::flag_supports_bump; }
    bool bump() override { return instance_t::Bump(); }
    bool get_popup_command(GUID& id, string8& name, string8& description) override {
        id = get_guid();
        get_name(name);
        description = "Activates " + name + " window.";
        return true;
    }
};
