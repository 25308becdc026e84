// Menus: the player's main menu (groups and the commands components add to them) and its context menu
// of tracks (items with a tree of nodes), with the manager that builds such a menu for a component's own
// window. Everything here runs on the main thread.
#pragma once
#include "services.h"

// ---------------------------------------------------------------------------------------------------------
// Main menu

// The player's top-level groups.
namespace mainmenu_groups {
static constexpr GUID file = {0x9995fae6, 0xb1c4, 0x457f, {0xa7, 0x47, 0x5b, 0xd1, 0x20, 0x93, 0x02, 0x10}};
static constexpr GUID view = {0xf8be5604, 0x165f, 0x4bb9, {0xb6, 0xa9, 0x15, 0xe5, 0x5e, 0x0e, 0x0d, 0x3a}};
static constexpr GUID playback = {0x5a3c1e22, 0x8d41, 0x4f7b, {0x9e, 0x05, 0x6b, 0x2d, 0xc4, 0x71, 0x3a, 0x58}};
static constexpr GUID help = {0x0c4e9b17, 0x52a6, 0x4d3e, {0xb1, 0x7f, 0x28, 0x94, 0xe6, 0x0d, 0x5c, 0x23}};
}  // namespace mainmenu_groups

// A group of the main menu, shown as a popup when get_display_string answers true (else its commands
// sit in its parent between separators).
class mainmenu_group : public service_base {
    FB_DECLARE_SERVICE(mainmenu_group, service_base, {0x21656ab9, 0x0255, 0x4f8c, {0x8f, 0xb9, 0x1a, 0x77, 0x48, 0xbc, 0xe9, 0x3a}})
public:
    static constexpr uint32_t sort_priority_dontcare = 0x80000000;
    virtual GUID get_guid() = 0;
    virtual GUID get_parent() = 0;
    virtual uint32_t get_sort_priority() = 0;
    virtual bool get_display_string(string8& out) = 0;
};

class mainmenu_group_popup_impl : public mainmenu_group {
public:
    mainmenu_group_popup_impl(const GUID& guid, const GUID& parent, uint32_t priority, const char* name)
        : m_guid(guid), m_parent(parent), m_priority(priority), m_name(name) {}
    GUID get_guid() override { return m_guid; }
    GUID get_parent() override { return m_parent; }
    uint32_t get_sort_priority() override { return m_priority; }
    bool get_display_string(string8& out) override {
        out = m_name;
        return true;
    }

private:
    GUID m_guid, m_parent;
    uint32_t m_priority;
    string8 m_name;
};
typedef service_factory_single_t<mainmenu_group_popup_impl> mainmenu_group_popup_factory;

// Commands of one group. The list may change between calls (the player asks for the count every time it
// builds the menu).
class mainmenu_commands : public service_base {
    FB_DECLARE_SERVICE(mainmenu_commands, service_base, {0x35077b8c, 0x6e70, 0x47ba, {0xb9, 0xdd, 0xd5, 0x15, 0x00, 0xe1, 0x2f, 0x2e}})
public:
    enum { flag_disabled = 1 << 0, flag_checked = 1 << 1, flag_radiochecked = 1 << 2 };
    static constexpr uint32_t sort_priority_dontcare = 0x80000000;
    virtual uint32_t get_command_count() = 0;
    virtual GUID get_command(uint32_t index) = 0;
    virtual void get_name(uint32_t index, string8& out) = 0;  // as in the keyboard-shortcut list
    virtual bool get_description(uint32_t index, string8& out) = 0;
    virtual GUID get_parent() = 0;
    virtual uint32_t get_sort_priority() { return sort_priority_dontcare; }
    // false hides the command; text and flags as the menu shows it.
    virtual bool get_display(uint32_t index, string8& text, uint32_t& flags) {
        flags = 0;
        get_name(index, text);
        return true;
    }
    // callback: reserved, empty.
    virtual void execute(uint32_t index, service_ptr_t<service_base> callback) = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Context menu of tracks

namespace contextmenu_callers {
static constexpr GUID undefined = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
static constexpr GUID keyboard_shortcut_list = {0xfabee3e9, 0x8901, 0x4df4, {0xa2, 0xd7, 0xb9, 0x89, 0x8d, 0x86, 0xc3, 0x9b}};
static constexpr GUID playlist = {0x4a2f6d90, 0x1c37, 0x4b8e, {0x95, 0x0a, 0xd3, 0x6e, 0x41, 0x7c, 0x28, 0xb5}};
static constexpr GUID now_playing = {0x994c0d0e, 0x319e, 0x45f3, {0x92, 0xfc, 0x51, 0x86, 0x16, 0xe7, 0x3a, 0xdc}};
}  // namespace contextmenu_callers

// One entry of an item's tree; the player owns and deletes the nodes it is given.
class contextmenu_item_node {
public:
    enum t_type { type_command, type_popup, type_separator };
    enum { FLAG_CHECKED = 1, FLAG_DISABLED = 2, FLAG_GRAYED = 4, FLAG_DISABLED_GRAYED = 6, FLAG_RADIOCHECKED = 8 };
    virtual ~contextmenu_item_node() {}
    // false hides the node for these tracks and this caller.
    virtual bool get_display_data(string8& out, unsigned& flags, const metadb_handle_list& tracks, const GUID& caller) = 0;
    virtual t_type get_type() = 0;
    virtual void execute(const metadb_handle_list& tracks, const GUID& caller) = 0;
    virtual size_t get_children_count() { return 0; }
    virtual contextmenu_item_node* get_child(size_t index) { return nullptr; }  // new; the caller deletes it
    virtual bool get_description(string8& out) = 0;
    virtual GUID get_guid() = 0;
    virtual bool is_mappable_shortcut() = 0;
};
typedef contextmenu_item_node contextmenu_item_node_root;

class contextmenu_item : public service_base {
    FB_DECLARE_SERVICE(contextmenu_item, service_base, {0x7c9e2a41, 0x3f58, 0x4b06, {0x8d, 0x1e, 0x95, 0x4a, 0x07, 0xc6, 0xb2, 0x3d}})
public:
    enum t_enabled_state { FORCE_OFF = 0, DEFAULT_OFF = 1, DEFAULT_ON = 2 };
    virtual unsigned get_num_items() = 0;
    // A new tree; the player deletes it.
    virtual contextmenu_item_node_root* instantiate_item(unsigned index, const metadb_handle_list& tracks, const GUID& caller) = 0;
    virtual GUID get_item_guid(unsigned index) = 0;
    virtual void get_item_name(unsigned index, string8& out) = 0;
    // "" for the top level; "A/B" for popups the player makes.
    virtual void get_item_default_path(unsigned index, string8& out) = 0;
    virtual bool get_item_description(unsigned index, string8& out) = 0;
    virtual t_enabled_state get_enabled_state(unsigned index) = 0;
    // Runs the node of item `index` whose GUID is `node`, as a keyboard shortcut does.
    virtual void item_execute_simple(unsigned index, const GUID& node, const metadb_handle_list& tracks, const GUID& caller) = 0;
};

// The player's own context-menu command that opens the track-properties dialog.
namespace contextmenu_commands {
static constexpr GUID properties = {0x6f441057, 0x1d18, 0x4a58, {0x9a, 0xc4, 0x8f, 0x40, 0x9c, 0xda, 0x7d, 0xfd}};
}

// The player's context menu for a component's own window: every item's tree for some tracks, built into
// a Win32 menu and run by command id.
class contextmenu_manager : public service_base {
    FB_DECLARE_SERVICE(contextmenu_manager, service_base, {0xd3bd5f53, 0xa6d6, 0x4346, {0x99, 0x1f, 0xcf, 0x14, 0xdf, 0xad, 0x2b, 0x3a}})
public:
    virtual void init_context(const metadb_handle_list& tracks, unsigned flags) = 0;
    // Appends the menu's entries to `menu` with ids from base_id up; the next free id.
    virtual unsigned win32_build_menu(HMENU menu, unsigned base_id) = 0;
    // Runs an item of the last build by its id minus base_id (the first item is 0); false when it is none.
    virtual bool execute_by_id(unsigned id) = 0;
    // Runs a command by its GUID (an item's or the player's own) on these tracks; false when none has it.
    virtual bool run_command(const GUID& command, const GUID& subcommand, const metadb_handle_list& tracks, const GUID& caller) = 0;

    static service_ptr_t<contextmenu_manager> g_create() { return standard_api_create_t<contextmenu_manager>(); }
};
