// Preferences pages: a component's page in the player's preferences window, in the older form (the page
// makes a child window and applies its own edits) or the newer one (an instance that reports its state
// and waits for Apply and Reset). Main thread.
#pragma once
#include "api.h"

namespace preferences_branches {
// The player's branch for tools and components' own pages.
static constexpr GUID tools = {0x627c0767, 0x0793, 0x44f8, {0x80, 0x87, 0xbe, 0x49, 0x34, 0x31, 0x12, 0x82}};
static constexpr GUID root = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
}  // namespace preferences_branches

class preferences_page : public service_base {
    FB_DECLARE_SERVICE(preferences_page, service_base, {0x1a6b8e04, 0x3c92, 0x4f15, {0xbd, 0x70, 0x49, 0x2e, 0x86, 0xa1, 0x5c, 0x3f}})
public:
    // The page's child window of parent; the player destroys it when the page goes.
    virtual HWND create(HWND parent) = 0;
    virtual const char* get_name() = 0;
    virtual GUID get_guid() = 0;
    virtual GUID get_parent_guid() = 0;
    virtual bool reset_query() = 0;  // whether Reset is offered
    virtual void reset() = 0;
    virtual bool get_help_url(string8& out) { return false; }  // false: the player's default
    virtual double get_sort_priority() { return 0; }
};

// The player's side of a newer page: told when the page's state flags may have changed.
class preferences_page_callback : public service_base {
    FB_DECLARE_SERVICE(preferences_page_callback, service_base, {0x4e73a1d9, 0x0b25, 0x4c6e, {0x9f, 0x48, 0x12, 0xd5, 0x7c, 0x3b, 0xa0, 0x96}})
public:
    virtual void on_state_changed() = 0;
};
typedef service_ptr_t<preferences_page_callback> preferences_page_callback_ptr;

namespace preferences_state {
enum { changed = 1, needs_restart = 2, needs_restart_playback = 4, resettable = 8 };
}

// A live newer page: holds its window, which the player destroys (with its own) when the page closes.
class preferences_page_instance : public service_base {
    FB_DECLARE_SERVICE(preferences_page_instance, service_base, {0x8b05c2f6, 0x6d3e, 0x41a7, {0xa2, 0x19, 0xe4, 0x70, 0x5b, 0x9c, 0x33, 0xd8}})
public:
    virtual unsigned get_state() = 0;  // preferences_state flags
    virtual HWND get_wnd() = 0;
    virtual void apply() = 0;
    virtual void reset() = 0;
};
typedef service_ptr_t<preferences_page_instance> preferences_page_instance_ptr;

// The newer form; the player instantiates a page that answers for this class instead of creating it.
class preferences_page_v3 : public preferences_page {
    FB_DECLARE_SERVICE_EXTENSION(preferences_page_v3, preferences_page,
                                 {0x2d9f47b1, 0x85c0, 0x4e3a, {0x96, 0x6b, 0x0f, 0xa8, 0x13, 0xe7, 0x52, 0xc4}})
public:
    HWND create(HWND) override { throw exception_not_implemented(); }
    bool reset_query() override { return false; }
    void reset() override {}
    virtual preferences_page_instance_ptr instantiate(HWND parent, preferences_page_callback_ptr callback) = 0;
};

// Registers a page of either form under the one class the player lists.
template <class T>
class preferences_page_factory_t : public service_factory_base {
public:
    preferences_page_factory_t() : service_factory_base(preferences_page::class_guid) {}
    void instance_create(service_ptr_t<service_base>& out) override {
        out = static_cast<service_base*>(static_cast<preferences_page*>(&m_obj));
    }
    T& get_static_instance() { return m_obj; }

private:
    service_impl_single_t<T> m_obj;
};
