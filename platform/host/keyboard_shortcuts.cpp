#include "keyboard_shortcuts.h"
#include "host.h"
#include "host_script.h"
#include <cstdio>

namespace host {

namespace {
host_service<keyboard_shortcuts> g_shortcuts("keyboard shortcuts");
class_name g_name(keyboard_shortcut_manager::class_guid, "keyboard_shortcut_manager");

// Three digits is a minimum width, not a limit; the longest text, 0x and eight digits, still fits
// the buffer with its terminator.
string8 key_text(uint32_t key) {
    char buf[16];
    snprintf(buf, sizeof(buf), "0x%03X", key);
    return buf;
}

struct key_name {
    const char* name;
    uint32_t vk;
};
const key_name kKeys[] = {{"up", VK_UP},       {"down", VK_DOWN},   {"left", VK_LEFT},   {"right", VK_RIGHT},
                          {"pgup", VK_PRIOR},  {"pgdn", VK_NEXT},   {"home", VK_HOME},   {"end", VK_END},
                          {"space", VK_SPACE}, {"enter", VK_RETURN}, {"escape", VK_ESCAPE}, {"tab", VK_TAB},
                          {"backspace", VK_BACK}, {"insert", VK_INSERT}, {"delete", VK_DELETE}, {"apps", VK_APPS}};

// "f1" to "f24"; 0 for anything else.
uint32_t function_key(const string8& part) {
    if (part.size() < 2 || part.size() > 3 || part[0] != 'f' || part.find_first_not_of("0123456789", 1) != string8::npos) return 0;
    int n = atoi(part.c_str() + 1);
    return n >= 1 && n <= 24 ? (uint32_t)(VK_F1 + n - 1) : 0;
}
}  // namespace

bool keyboard_shortcuts::process_keydown_main(uint32_t key) {
    if (!m_main.count(key)) return false;
    m_host.console_out().print_line(("keyboard: main shortcut " + key_text(key)).c_str());
    return true;
}

bool keyboard_shortcuts::process_keydown_context(const metadb_handle_list& tracks, uint32_t key, const GUID& caller) {
    if (!m_context.count(key)) return false;
    m_host.console_out().print_line(("keyboard: context shortcut " + key_text(key) + " for " +
                                     std::to_string(tracks.size()) + " track(s), caller " + guid_to_text(caller))
                                        .c_str());
    return true;
}

// The cast holds only while the service found under keyboard_shortcut_manager is this class, as
// g_shortcuts registers it.
keyboard_shortcuts* keyboard_shortcuts::of(player_host& h) {
    auto s = h.get_service<keyboard_shortcut_manager>();
    return static_cast<keyboard_shortcuts*>(s.get_ptr());
}

bool parse_shortcut_key(const string8& text, uint32_t& out) {
    out = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t plus = text.find('+', start);
        string8 part = text.substr(start, plus == string8::npos ? string8::npos : plus - start);
        for (char& c : part) c = (char)tolower((unsigned char)c);
        start = plus == string8::npos ? text.size() + 1 : plus + 1;
        if (part == "shift") out |= shortcut_keys::shift;
        else if (part == "ctrl") out |= shortcut_keys::ctrl;
        else if (part == "alt") out |= shortcut_keys::alt;
        else if (part == "win") out |= shortcut_keys::win;
        else if (part.size() == 1 && isalnum((unsigned char)part[0])) out |= (uint32_t)toupper((unsigned char)part[0]);
        else if (uint32_t f = function_key(part)) out |= f;
        else if (part.size() > 2 && part[0] == '0' && part[1] == 'x') out |= (uint32_t)strtoul(part.c_str(), nullptr, 16) & 0xFF;
        else {
            bool found = false;
            for (auto& k : kKeys)
                if (part == k.name) { out |= k.vk; found = true; }
            if (!found) return false;
        }
    }
    return (out & 0xFF) != 0;
}

namespace {
void cmd_keys_take(script_context& ctx, const string8& args) {
    auto* keys = keyboard_shortcuts::of(ctx.host);
    size_t sp = args.find(' ');
    string8 where = args.substr(0, sp);
    if ((where != "main" && where != "context") || sp == string8::npos) {
        ctx.error("usage: keys-take main|context KEY...");
        return;
    }
    string8 rest = args.substr(sp + 1);
    size_t pos = 0;
    while (pos < rest.size()) {
        size_t e = rest.find(' ', pos);
        string8 k = rest.substr(pos, e == string8::npos ? string8::npos : e - pos);
        pos = e == string8::npos ? rest.size() : e + 1;
        if (k.empty()) continue;
        uint32_t code;
        if (!parse_shortcut_key(k, code)) {
            ctx.error("unknown key '" + k + "'");
            return;
        }
        // Stored at once, so keys listed before an unknown one stay taken.
        keys->take(where == "context", code);
    }
}
void cmd_keys_free(script_context& ctx, const string8&) { keyboard_shortcuts::of(ctx.host)->free_all(); }

script_command c1("keys-take", "keys-take main|context KEY...  mark keys (ctrl+up, a, 0x26) as taken by the player's shortcuts",
                  cmd_keys_take);
script_command c2("keys-free", "keys-free          no key is taken by the player's shortcuts any more", cmd_keys_free);
}  // namespace

}  // namespace host
