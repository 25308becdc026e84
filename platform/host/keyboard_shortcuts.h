// The player's keyboard shortcuts: keys can be marked as taken, for the main (context-free) shortcuts or
// for shortcuts of the playing track; a taken key is reported on the console as the command it would run.
#pragma once
#include "fb/keyboard_shortcuts.h"
#include <set>

namespace host {

class player_host;

class keyboard_shortcuts : public keyboard_shortcut_manager {
public:
    explicit keyboard_shortcuts(player_host& h) : m_host(h) {}
    bool process_keydown_main(uint32_t key) override;
    bool process_keydown_context(const metadb_handle_list& tracks, uint32_t key, const GUID& caller) override;

    void take(bool context, uint32_t key) { (context ? m_context : m_main).insert(key); }
    void free_all() { m_main.clear(); m_context.clear(); }
    static keyboard_shortcuts* of(player_host& h);

private:
    player_host& m_host;
    std::set<uint32_t> m_main, m_context;
};

// "ctrl+shift+up", "a", "0x26" -> a shortcut code; false for a name it does not know.
bool parse_shortcut_key(const string8& text, uint32_t& out);

}  // namespace host
