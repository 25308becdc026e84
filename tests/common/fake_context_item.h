// A context-menu item for tests, added to a player as a service: under the popup "Test tools" a command
// "Say hello" that writes the console line "test tools: hello for N track(s)", and the popup "Only hidden",
// whose one command is never shown.
#pragma once
#include "host.h"
#include "fb/menus.h"

class fake_context_node : public contextmenu_item_node {
public:
    enum kind { root, hello, only_hidden, hidden };
    explicit fake_context_node(kind k) : m_kind(k) {}
    bool get_display_data(string8& out, unsigned& flags, const metadb_handle_list&, const GUID&) override {
        flags = 0;
        static const char* const texts[] = {"Test tools", "Say hello", "Only hidden", "Never shown"};
        out = texts[m_kind];
        return m_kind != hidden;
    }
    t_type get_type() override { return m_kind == root || m_kind == only_hidden ? type_popup : type_command; }
    void execute(const metadb_handle_list& tracks, const GUID&) override {
        if (m_kind != hello) return;
        string8 line = "test tools: hello for " + std::to_string(tracks.size()) + " track(s)";
        console::print(line);
    }
    size_t get_children_count() override { return m_kind == root ? 2 : m_kind == only_hidden ? 1 : 0; }
    contextmenu_item_node* get_child(size_t index) override {
        if (m_kind == root) return new fake_context_node(index == 0 ? hello : only_hidden);
        if (m_kind == only_hidden) return new fake_context_node(hidden);
        return nullptr;
    }
    bool get_description(string8&) override { return false; }
    GUID get_guid() override { return GUID{0x5e1f0a11, 0x2b3c, 0x4d5e, {0x8f, 0x90, 0xa1, 0xb2, 0xc3, (unsigned char)m_kind, 0, 1}}; }
    bool is_mappable_shortcut() override { return m_kind == hello; }

private:
    kind m_kind;
};

class fake_context_item : public contextmenu_item {
public:
    unsigned get_num_items() override { return 1; }
    contextmenu_item_node_root* instantiate_item(unsigned, const metadb_handle_list&, const GUID&) override {
        return new fake_context_node(fake_context_node::root);
    }
    GUID get_item_guid(unsigned) override { return GUID{0x5e1f0a11, 0x2b3c, 0x4d5e, {0x8f, 0x90, 0xa1, 0xb2, 0xc3, 0xd4, 0, 0}}; }
    void get_item_name(unsigned, string8& out) override { out = "Test tools"; }
    void get_item_default_path(unsigned, string8& out) override { out.clear(); }
    bool get_item_description(unsigned, string8&) override { return false; }
    t_enabled_state get_enabled_state(unsigned) override { return DEFAULT_ON; }
    void item_execute_simple(unsigned, const GUID&, const metadb_handle_list&, const GUID&) override {}

    // Adds one to the player's context-menu items.
    static void add_to(host::player_host& h) {
        h.add_service(contextmenu_item::class_guid, "test tools", fb_new<fake_context_item>());
    }
};
