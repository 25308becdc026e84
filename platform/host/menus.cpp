// The player's main menu and context menu over the components' menu services, the context-menu manager
// for components' own windows, and the script commands that show and run them.
#include "host_menus.h"
#include "host_script.h"
#include "fb/playlist.h"
#include <algorithm>

namespace host {

namespace {

struct top_group {
    GUID guid;
    const char* name;
};
// The order here is the order of the top menus. Groups and commands are reached only through these
// GUIDs, so one whose parents do not lead to them gets no row.
const top_group kTopGroups[] = {{mainmenu_groups::file, "File"},
                                {mainmenu_groups::view, "View"},
                                {mainmenu_groups::playback, "Playback"},
                                {mainmenu_groups::help, "Help"}};

// Without a parent no slash is put in front, so top-level paths are plain texts.
string8 join(const string8& parent, const string8& text) { return parent.empty() ? text : parent + "/" + text; }

// ---------------------------------------------------------------------------------------------------------
// Main menu

struct main_entry {
    uint32_t priority;
    service_ptr_t<mainmenu_group> group;  // or
    service_ptr_t<mainmenu_commands> commands;
    // Number of the command within its service; not used for a group.
    uint32_t index = 0;
};

// Flattens the tree of groups and commands into rows, depth first, with children right after their
// popup. The services are fetched once at construction. rows and run grow together, so one index
// serves both; popups have an empty runner.
class main_menu_walk {
public:
    explicit main_menu_walk(player_host& h) : m_groups(h.all_services<mainmenu_group>()), m_commands(h.all_services<mainmenu_commands>()) {}

    // Rows below parent; each row's runner is kept beside it.
    void walk(const GUID& parent, int depth, const string8& path, std::vector<menu_row>& rows,
              std::vector<std::pair<service_ptr_t<mainmenu_commands>, uint32_t>>& run) {
        std::vector<main_entry> entries;
        // Groups go in before commands, which settles their order when priorities are equal.
        for (auto& g : m_groups)
            if (g->get_parent() == parent) entries.push_back({g->get_sort_priority(), g, {}, 0});
        for (auto& c : m_commands) {
            if (c->get_parent() != parent) continue;
            uint32_t n = c->get_command_count();
            for (uint32_t i = 0; i < n; i++) entries.push_back({c->get_sort_priority(), {}, c, i});
        }
        // Must be stable: commands of one service share its priority, and only the order of
        // insertion keeps them in index order.
        std::stable_sort(entries.begin(), entries.end(), [](const main_entry& a, const main_entry& b) { return a.priority < b.priority; });
        for (auto& e : entries) {
            if (e.group) {
                string8 name;
                // A group without a display string gets no popup. Its contents appear in the
                // parent's menu, at the same depth and path.
                if (e.group->get_display_string(name)) {
                    menu_row r;
                    r.depth = depth;
                    r.text = name;
                    r.path = join(path, name);
                    r.popup = true;
                    rows.push_back(r);
                    // Keeps run in step with rows.
                    run.push_back({});
                    // r is a local copy, so its path stays valid while the deeper walk makes rows
                    // grow; a reference into the vector would not.
                    walk(e.group->get_guid(), depth + 1, r.path, rows, run);
                } else {
                    walk(e.group->get_guid(), depth, path, rows, run);
                }
                continue;
            }
            menu_row r;
            r.depth = depth;
            uint32_t flags = 0;
            r.shown = e.commands->get_display(e.index, r.text, flags);
            // A hidden command still gets a row, with its plain name as the text, so that a
            // listing can show it.
            if (!r.shown) e.commands->get_name(e.index, r.text);
            r.flags = flags;
            r.path = join(path, r.text);
            rows.push_back(r);
            run.push_back({e.commands, e.index});
        }
    }

    // The top menus are popups at depth 0 and get a row even when nothing is in them.
    void all(std::vector<menu_row>& rows, std::vector<std::pair<service_ptr_t<mainmenu_commands>, uint32_t>>& run) {
        for (auto& t : kTopGroups) {
            menu_row r;
            r.text = r.path = t.name;
            r.popup = true;
            rows.push_back(r);
            run.push_back({});
            walk(t.guid, 1, t.name, rows, run);
        }
    }

private:
    std::vector<service_ptr_t<mainmenu_group>> m_groups;
    std::vector<service_ptr_t<mainmenu_commands>> m_commands;
};

// ---------------------------------------------------------------------------------------------------------
// Context menu: the trees of every item for some tracks, kept while they are shown or run.

class context_tree {
public:
    context_tree(player_host& h, const metadb_handle_list& tracks, const GUID& caller) : m_tracks(tracks), m_caller(caller) {
        for (auto& item : h.all_services<contextmenu_item>()) {
            unsigned n = item->get_num_items();
            for (unsigned i = 0; i < n; i++) {
                if (item->get_enabled_state(i) == contextmenu_item::FORCE_OFF) continue;
                std::unique_ptr<contextmenu_item_node> root(item->instantiate_item(i, tracks, caller));
                if (!root) continue;
                string8 where;
                item->get_item_default_path(i, where);
                size_t before = m_rows.size();
                add_path(where);
                size_t made = m_rows.size();
                add_node(root.get(), m_depth, m_path);
                // Popups made for the path hold nothing when the item shows nothing.
                if (m_rows.size() == made) drop_rows_from(before);
                m_nodes.push_back(std::move(root));
            }
        }
    }
    const std::vector<menu_row>& rows() const { return m_rows; }
    contextmenu_item_node* node_of(size_t row) const { return m_row_nodes[row]; }
    void execute(size_t row) { m_row_nodes[row]->execute(m_tracks, m_caller); }

private:
    // Popups the player makes for an item's default path ("A/B"), shared by items with the same path.
    void add_path(const string8& where) {
        // Starts again from the root. An empty path leaves depth 0 and no prefix; "A/B" leaves
        // depth 2 and prefix "A/B", with popup rows at depths 0 and 1 where they were not known
        // yet.
        m_depth = 0;
        m_path.clear();
        size_t pos = 0;
        while (pos < where.size()) {
            size_t slash = where.find('/', pos);
            string8 part = where.substr(pos, slash == string8::npos ? string8::npos : slash - pos);
            pos = slash == string8::npos ? where.size() : slash + 1;
            // Skips empty parts, so "/A//B" means the same as "A/B".
            if (part.empty()) continue;
            string8 path = join(m_path, part);
            bool known = false;
            for (auto& r : m_rows) known = known || (r.popup && r.path == path);
            if (!known) {
                menu_row r;
                r.depth = m_depth;
                r.text = part;
                r.path = path;
                r.popup = true;
                m_rows.push_back(r);
                // A null entry keeps the node list as long as the row list.
                m_row_nodes.push_back(nullptr);
            }
            m_path = path;
            m_depth++;
        }
    }

    void add_node(contextmenu_item_node* node, int depth, const string8& path) {
        menu_row r;
        unsigned flags = 0;
        if (node->get_type() == contextmenu_item_node::type_separator) return;
        if (!node->get_display_data(r.text, flags, m_tracks, m_caller)) return;
        r.depth = depth;
        r.flags = flags;
        r.path = join(path, r.text);
        r.popup = node->get_type() == contextmenu_item_node::type_popup;
        size_t row = m_rows.size();
        m_rows.push_back(r);
        m_row_nodes.push_back(node);
        if (!r.popup) return;
        size_t n = node->get_children_count();
        for (size_t i = 0; i < n; i++) {
            std::unique_ptr<contextmenu_item_node> child(node->get_child(i));
            if (!child) continue;
            add_node(child.get(), depth + 1, r.path);
            m_nodes.push_back(std::move(child));
        }
        // A popup none of whose entries is shown is left out, as an empty submenu helps no one.
        if (m_rows.size() == row + 1) drop_rows_from(row);
    }

    void drop_rows_from(size_t row) {
        m_rows.resize(row);
        m_row_nodes.resize(row);
    }

    metadb_handle_list m_tracks;
    GUID m_caller;
    // Owns the nodes that m_row_nodes points to, children as well as roots.
    std::vector<std::unique_ptr<contextmenu_item_node>> m_nodes;
    std::vector<menu_row> m_rows;
    // One entry for each row, at the same index.
    std::vector<contextmenu_item_node*> m_row_nodes;
    int m_depth = 0;
    string8 m_path;
};

// ---------------------------------------------------------------------------------------------------------
// The manager components use for their own windows' menus.

class contextmenu_manager_impl : public contextmenu_manager {
public:
    explicit contextmenu_manager_impl(player_host& h) : m_host(h) {}
    void init_context(const metadb_handle_list& tracks, unsigned) override {
        m_tree = std::make_unique<context_tree>(m_host, tracks, contextmenu_callers::undefined);
        m_ids.clear();
    }
    unsigned win32_build_menu(HMENU menu, unsigned base_id) override {
        m_ids.clear();
        if (!m_tree) return base_id;
        std::vector<HMENU> parents{menu};
        unsigned id = base_id;
        const auto& rows = m_tree->rows();
        for (size_t i = 0; i < rows.size(); i++) {
            const menu_row& r = rows[i];
            parents.resize((size_t)r.depth + 1);
            std::wstring text = fb_utf16(r.text);
            UINT state = ((r.flags & contextmenu_item_node::FLAG_GRAYED) ? MF_GRAYED : 0) |
                         ((r.flags & contextmenu_item_node::FLAG_DISABLED) ? MF_DISABLED : 0) |
                         ((r.flags & contextmenu_item_node::FLAG_CHECKED) ? MF_CHECKED : 0);
            if (r.popup) {
                HMENU sub = CreatePopupMenu();
                AppendMenuW(parents.back(), MF_POPUP | MF_STRING | state, (UINT_PTR)sub, text.c_str());
                parents.push_back(sub);
            } else {
                AppendMenuW(parents.back(), MF_STRING | state, id, text.c_str());
                m_ids[id++ - base_id] = i;
            }
        }
        return id;
    }
    bool execute_by_id(unsigned id) override {
        auto it = m_ids.find(id);
        if (it == m_ids.end() || !m_tree) return false;
        m_tree->execute(it->second);
        return true;
    }
    bool run_command(const GUID& command, const GUID& subcommand, const metadb_handle_list& tracks, const GUID& caller) override {
        if (command == contextmenu_commands::properties) {
            m_host.console_out().print_line(("player: properties of " + std::to_string(tracks.size()) + " track(s)").c_str());
            return true;
        }
        for (auto& item : m_host.all_services<contextmenu_item>()) {
            unsigned n = item->get_num_items();
            for (unsigned i = 0; i < n; i++) {
                if (item->get_item_guid(i) != command) continue;
                item->item_execute_simple(i, subcommand, tracks, caller);
                return true;
            }
        }
        return false;
    }

private:
    player_host& m_host;
    std::unique_ptr<context_tree> m_tree;
    // Menu id to row number in m_tree, filled by win32_build_menu.
    std::map<unsigned, size_t> m_ids;
};

host_service<contextmenu_manager_impl> g_context_manager("context menu manager");
class_name n1(mainmenu_group::class_guid, "mainmenu_group"), n2(mainmenu_commands::class_guid, "mainmenu_commands"),
    n3(contextmenu_item::class_guid, "contextmenu_item"), n4(contextmenu_manager::class_guid, "contextmenu_manager");

// ---------------------------------------------------------------------------------------------------------
// Script commands

string8 describe(const menu_row& r, bool main_menu) {
    // Two spaces for each level, so a row at depth 2 starts with four.
    string8 line(2 * (size_t)r.depth, ' ');
    if (!r.shown) line += "[hidden] ";
    line += r.text;
    if (r.popup) line += " >";
    // The two kinds of menu have their own flag constants, so the same bits must be read by the
    // kind of the row.
    if (main_menu) {
        if (r.flags & mainmenu_commands::flag_disabled) line += " [disabled]";
        if (r.flags & mainmenu_commands::flag_checked) line += " [checked]";
        if (r.flags & mainmenu_commands::flag_radiochecked) line += " [radio]";
    } else {
        if (r.flags & contextmenu_item_node::FLAG_DISABLED) line += " [disabled]";
        if (r.flags & contextmenu_item_node::FLAG_GRAYED) line += " [grayed]";
        if (r.flags & contextmenu_item_node::FLAG_CHECKED) line += " [checked]";
        if (r.flags & contextmenu_item_node::FLAG_RADIOCHECKED) line += " [radio]";
    }
    return line;
}

void cmd_mainmenu(script_context& ctx, const string8&) {
    for (auto& r : main_menu_rows(ctx.host)) ctx.out(describe(r, true));
}

void cmd_mainmenu_run(script_context& ctx, const string8& args) {
    string8 error;
    if (!run_main_menu_command(ctx.host, args, error)) return ctx.error("mainmenu-run: " + error);
    ctx.host.run_posted_messages();  // a dialog the command posted opens here and runs the next lines
}

// "P I [I...] [rest]": the entries of playlist P; rest is what follows the numbers.
bool context_tracks(script_context& ctx, const string8& args, metadb_handle_list& tracks, string8& rest) {
    std::vector<string8> w = script_words(args);
    size_t p, used = 0;
    if (w.empty() || !script_index(w[0], p)) {
        ctx.error("expected a playlist number and entry numbers");
        return false;
    }
    service_ptr_t<playlist_manager> pm = ctx.host.get_service<playlist_manager>();
    // Follows the raw text next to the word list, so that rest keeps the spacing inside a path of
    // several words.
    size_t pos = args.find(w[0]) + w[0].size();
    for (used = 1; used < w.size(); used++) {
        size_t item;
        // The first word that is not a number ends the entries, and later numbers belong to rest:
        // "0 2 5 File/Top 3" gives entries 2 and 5 of playlist 0 and the rest "File/Top 3".
        if (!script_index(w[used], item)) break;
        metadb_handle_ptr t;
        // A missing playlist manager is reported like a missing entry. With no entry numbers at
        // all this is never asked, and the result is true with no tracks.
        if (!pm || !pm->playlist_get_item_handle(t, p, item)) {
            ctx.error("no entry " + w[used] + " in playlist " + w[0]);
            return false;
        }
        tracks.push_back(t);
        // Searches on from the last match, so a repeated number such as the one in "1 1" is found
        // at its own place.
        pos = args.find(w[used], pos) + w[used].size();
    }
    rest = args.substr(pos);
    while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    return true;
}

void cmd_context(script_context& ctx, const string8& args) {
    metadb_handle_list tracks;
    string8 rest;
    if (!context_tracks(ctx, args, tracks, rest)) return;
    for (auto& r : context_menu_rows(ctx.host, tracks, contextmenu_callers::playlist)) ctx.out(describe(r, false));
}

void cmd_context_run(script_context& ctx, const string8& args) {
    metadb_handle_list tracks;
    string8 path, error;
    if (!context_tracks(ctx, args, tracks, path)) return;
    if (!run_context_command(ctx.host, tracks, contextmenu_callers::playlist, path, error)) return ctx.error("context-run: " + error);
    ctx.host.run_posted_messages();
}

void cmd_shortcut_names(script_context& ctx, const string8&) {
    // Asks with no tracks and with the shortcut list as the caller, so items can tell this from a
    // real menu.
    for (auto& r : context_menu_rows(ctx.host, {}, contextmenu_callers::keyboard_shortcut_list))
        if (!r.popup) ctx.out("context: " + r.path);
    for (auto& c : ctx.host.all_services<mainmenu_commands>()) {
        uint32_t n = c->get_command_count();
        for (uint32_t i = 0; i < n; i++) {
            string8 name;
            // Uses the name and not the display text, so commands that are hidden at the moment
            // are listed as well.
            c->get_name(i, name);
            ctx.out("main: " + name);
        }
    }
}

script_command c1("mainmenu", "mainmenu           the main menu as shown now ([hidden], [disabled], [checked])", cmd_mainmenu);
script_command c2("mainmenu-run", "mainmenu-run PATH  run a main-menu command by its path of texts", cmd_mainmenu_run);
script_command c3("context", "context P I...     the context menu of entries of playlist P", cmd_context);
script_command c4("context-run", "context-run P I... PATH  run a context-menu command on entries of playlist P", cmd_context_run);
script_command c5("shortcut-names", "shortcut-names     the commands as the keyboard-shortcut list names them", cmd_shortcut_names);

}  // namespace

bool menu_path_matches(const string8& full, const string8& wanted) {
    if (full == wanted) return true;
    return full.size() > wanted.size() && full.compare(full.size() - wanted.size(), wanted.size(), wanted) == 0 &&
           full[full.size() - wanted.size() - 1] == '/';
}

std::vector<menu_row> main_menu_rows(player_host& h) {
    std::vector<menu_row> rows;
    std::vector<std::pair<service_ptr_t<mainmenu_commands>, uint32_t>> run;
    main_menu_walk(h).all(rows, run);
    return rows;
}

bool run_main_menu_command(player_host& h, const string8& path, string8& error) {
    std::vector<menu_row> rows;
    std::vector<std::pair<service_ptr_t<mainmenu_commands>, uint32_t>> run;
    main_menu_walk(h).all(rows, run);
    for (size_t i = 0; i < rows.size(); i++) {
        if (rows[i].popup || !rows[i].shown || !menu_path_matches(rows[i].path, path)) continue;
        if (rows[i].flags & mainmenu_commands::flag_disabled) {
            error = "'" + path + "' is disabled";
            return false;
        }
        run[i].first->execute(run[i].second, service_ptr_t<service_base>());
        return true;
    }
    error = "no command '" + path + "'";
    return false;
}

std::vector<menu_row> context_menu_rows(player_host& h, const metadb_handle_list& tracks, const GUID& caller) {
    // The rows are copied out before the temporary tree and its nodes go away, so they can be
    // shown but not run.
    return context_tree(h, tracks, caller).rows();
}

bool run_context_command(player_host& h, const metadb_handle_list& tracks, const GUID& caller, const string8& path, string8& error) {
    context_tree tree(h, tracks, caller);
    const auto& rows = tree.rows();
    for (size_t i = 0; i < rows.size(); i++) {
        if (rows[i].popup || !menu_path_matches(rows[i].path, path)) continue;
        if (rows[i].flags & (contextmenu_item_node::FLAG_DISABLED | contextmenu_item_node::FLAG_GRAYED)) {
            error = "'" + path + "' is disabled";
            return false;
        }
        tree.execute(i);
        return true;
    }
    error = "no command '" + path + "'";
    return false;
}

}  // namespace host
