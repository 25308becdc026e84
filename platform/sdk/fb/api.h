// How the player and a component meet: the player's API object, the component's client object with its
// lists of service factories and configuration variables, and service lookup by class GUID.
#pragma once
#include "core.h"

class service_factory_base;
class cfg_var_base;

// The player's side, handed to foobar2000_get_interface.
class foobar2000_api {
public:
    // Services of one class across the player and every loaded component, in enumeration order.
    virtual size_t service_count(const GUID& cls) = 0;
    virtual bool service_create(const GUID& cls, size_t index, service_ptr_t<service_base>& out) = 0;
    virtual HWND get_main_window() = 0;
    // "file://C:\...\profile"
    virtual string8 get_profile_path() = 0;
    virtual bool is_main_thread() = 0;
    virtual bool is_initializing() = 0;
    virtual bool is_shutting_down() = 0;
    // The file name the player reports for a loaded module ("brisquel.dll").
    virtual string8 get_module_file_name(HINSTANCE module) = 0;
    // "1.0"; the player's version text.
    virtual string8 get_version_string() = 0;

protected:
    ~foobar2000_api() {}
};

// The component's side, returned by foobar2000_get_interface.
class foobar2000_client {
public:
    enum { client_version = 1 };
    virtual uint32_t get_version() = 0;
    virtual service_factory_base* get_service_list() = 0;
    virtual cfg_var_base* get_config_list() = 0;
    // Called once the player has handed every configuration variable its stored bytes.
    virtual void services_init(bool ready) = 0;

protected:
    ~foobar2000_client() {}
};

extern "C" typedef foobar2000_client* (*foobar2000_get_interface_t)(foobar2000_api* api, HINSTANCE module);

// ---------------------------------------------------------------------------------------------------------
// Service factories: each links itself at the head of its module's list when constructed, so the player
// sees them in reverse order of construction.

class service_factory_base {
public:
    const GUID& get_class_guid() const { return m_class; }
    service_factory_base* get_next() const { return m_next; }
    virtual void instance_create(service_ptr_t<service_base>& out) = 0;
    static service_factory_base* list_head();  // this module's list

protected:
    explicit service_factory_base(const GUID& cls);
    ~service_factory_base() {}

private:
    GUID m_class;
    service_factory_base* m_next;
};

// A new object for every request.
template <class T>
class service_factory_t : public service_factory_base {
public:
    service_factory_t() : service_factory_base(T::class_guid) {}
    void instance_create(service_ptr_t<service_base>& out) override {
        out = static_cast<service_base*>(static_cast<typename T::t_interface_entry*>(new service_impl_t<T>()));
    }
};

// One static instance that lives as long as the module.
template <class T>
class service_factory_single_t : public service_factory_base {
public:
    template <typename... A>
    explicit service_factory_single_t(A&&... a) : service_factory_base(T::class_guid), m_obj(std::forward<A>(a)...) {}
    void instance_create(service_ptr_t<service_base>& out) override {
        out = static_cast<service_base*>(static_cast<typename T::t_interface_entry*>(&m_obj));
    }
    T& get_static_instance() { return m_obj; }

private:
    service_impl_single_t<T> m_obj;
};

// ---------------------------------------------------------------------------------------------------------
// Lookup of the player's and other components' services.

namespace fb_detail {
foobar2000_api* api();  // this module's API object; exception_service_not_found before attach
void set_api(foobar2000_api* api, HINSTANCE module);
}  // namespace fb_detail

// The first service of class T; throws exception_service_not_found when there is none.
template <class T>
service_ptr_t<T> standard_api_create_t() {
    service_ptr_t<service_base> s;
    if (!fb_detail::api()->service_create(T::class_guid, 0, s) || !s) throw exception_service_not_found();
    service_ptr_t<T> out;
    if (!s.query(out)) throw exception_service_not_found();
    return out;
}

template <class T>
bool try_api_create_t(service_ptr_t<T>& out) {
    try { out = standard_api_create_t<T>(); return true; } catch (const std::exception&) { out.release(); return false; }
}

// Walks every service of class T.
template <class T>
class service_enum_t {
public:
    service_enum_t() : m_count(fb_detail::api()->service_count(T::class_guid)) {}
    bool next(service_ptr_t<T>& out) {
        while (m_index < m_count) {
            service_ptr_t<service_base> s;
            if (fb_detail::api()->service_create(T::class_guid, m_index++, s) && s && s.query(out)) return true;
        }
        out.release();
        return false;
    }
    bool first(service_ptr_t<T>& out) { m_index = 0; return next(out); }

private:
    size_t m_count;
    size_t m_index = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Facts about the running player and this module.

namespace core_api {
HINSTANCE get_my_instance();
string8 get_my_file_name();  // "brisquel" (without extension)
string8 get_my_full_path();  // "file://C:\...\brisquel.dll"
HWND get_main_window();
string8 get_profile_path();  // "file://C:\...\profile"
bool is_main_thread();
bool is_initializing();
bool is_shutting_down();
void ensure_main_thread();  // throws std::logic_error off the main thread
}  // namespace core_api

// Declares a service interface class: its GUID and parent interface. t_interface_entry is the interface a
// factory hands out.
#define FB_DECLARE_SERVICE(NAME, PARENT, ...)                  \
public:                                                        \
    typedef PARENT t_interface_parent;                         \
    typedef NAME t_interface_entry;                            \
    static constexpr GUID class_guid = __VA_ARGS__;

// Declares an interface that extends another service class; factories hand it out under its own GUID.
#define FB_DECLARE_SERVICE_EXTENSION(NAME, PARENT, ...) FB_DECLARE_SERVICE(NAME, PARENT, __VA_ARGS__)
