// Advanced settings: a tree of branches and options that the player shows in its preferences. A
// component registers branches and check boxes; a check box's state is one of its configuration
// variables, keyed by the check box's GUID, so the player stores it with the component's settings.
#pragma once
#include "cfg_var.h"

class advconfig_entry : public service_base {
    FB_DECLARE_SERVICE(advconfig_entry, service_base, {0x6f2b9c40, 0x1d7e, 0x4a35, {0x8e, 0x63, 0xb0, 0x4c, 0x95, 0x2f, 0x17, 0xda}})
public:
    virtual void get_name(string8& out) = 0;
    virtual GUID get_guid() = 0;
    virtual GUID get_parent() = 0;
    virtual double get_sort_priority() = 0;
    virtual void reset() = 0;  // back to the default
};

// Factories of branches and check boxes register under these classes.
class advconfig_branch : public advconfig_entry {
    FB_DECLARE_SERVICE_EXTENSION(advconfig_branch, advconfig_entry,
                                 {0x2e8d4a17, 0x9b36, 0x4c0f, {0xa7, 0x51, 0x3c, 0xe2, 0x08, 0x9d, 0x6b, 0x74}})
};

class advconfig_entry_checkbox : public advconfig_entry {
    FB_DECLARE_SERVICE_EXTENSION(advconfig_entry_checkbox, advconfig_entry,
                                 {0xc5a13f82, 0x64e9, 0x4b2d, {0x90, 0x1c, 0x7f, 0x38, 0xd6, 0x45, 0xa0, 0xe3}})
public:
    virtual bool get_state() = 0;
    virtual void set_state(bool state) = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Component side

class advconfig_branch_impl : public advconfig_branch {
public:
    advconfig_branch_impl(const char* name, const GUID& guid, const GUID& parent, double priority)
        : m_name(name), m_guid(guid), m_parent(parent), m_priority(priority) {}
    void get_name(string8& out) override { out = m_name; }
    GUID get_guid() override { return m_guid; }
    GUID get_parent() override { return m_parent; }
    double get_sort_priority() override { return m_priority; }
    void reset() override {}

private:
    string8 m_name;
    GUID m_guid, m_parent;
    double m_priority;
};

class advconfig_checkbox_impl : public advconfig_entry_checkbox {
public:
    advconfig_checkbox_impl(const char* name, const GUID& guid, const GUID& parent, double priority, bool def)
        : m_name(name), m_guid(guid), m_parent(parent), m_priority(priority), m_default(def), m_state(guid, def) {}
    void get_name(string8& out) override { out = m_name; }
    GUID get_guid() override { return m_guid; }
    GUID get_parent() override { return m_parent; }
    double get_sort_priority() override { return m_priority; }
    void reset() override { m_state = m_default; }
    bool get_state() override { return m_state; }
    void set_state(bool state) override { m_state = state; }

private:
    string8 m_name;
    GUID m_guid, m_parent;
    double m_priority;
    bool m_default;
    cfg_bool m_state;
};

typedef service_factory_single_t<advconfig_branch_impl> advconfig_branch_factory;

class advconfig_checkbox_factory : public service_factory_single_t<advconfig_checkbox_impl> {
public:
    advconfig_checkbox_factory(const char* name, const GUID& guid, const GUID& parent, double priority, bool def)
        : service_factory_single_t<advconfig_checkbox_impl>(name, guid, parent, priority, def) {}
    bool get() { return get_static_instance().get_state(); }
    void set(bool state) { get_static_instance().set_state(state); }
    operator bool() { return get(); }
};
