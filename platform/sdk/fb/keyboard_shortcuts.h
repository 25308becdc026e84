// The player's keyboard shortcuts, offered keys by components that handle keys of their own.
#pragma once
#include "services.h"

// Shortcut key codes: the virtual key in the low byte, plus modifier bits.
namespace shortcut_keys {
enum : uint32_t { shift = 0x100, ctrl = 0x200, alt = 0x400, win = 0x800 };
// The code for vk with the modifiers held down now.
inline uint32_t from_keyboard(uint32_t vk) {
    uint32_t code = vk & 0xFF;
    if (GetKeyState(VK_SHIFT) < 0) code |= shift;
    if (GetKeyState(VK_CONTROL) < 0) code |= ctrl;
    if (GetKeyState(VK_MENU) < 0) code |= alt;
    if (GetKeyState(VK_LWIN) < 0 || GetKeyState(VK_RWIN) < 0) code |= win;
    return code;
}
}  // namespace shortcut_keys

// The caller that stands for the playing track.
static constexpr GUID caller_now_playing = {0x994c0d0e, 0x319e, 0x45f3, {0x92, 0xfc, 0x51, 0x86, 0x16, 0xe7, 0x3a, 0xdc}};

class keyboard_shortcut_manager : public service_base {
    FB_DECLARE_SERVICE(keyboard_shortcut_manager, service_base, {0x95de5842, 0x30f5, 0x4f72, {0xb4, 0x0c, 0x19, 0x16, 0x63, 0x78, 0x2f, 0x80}})
public:
    // A context-free (main) shortcut; true when the player ran a command for the key.
    virtual bool process_keydown_main(uint32_t key) = 0;
    // A shortcut for the given tracks, on behalf of caller; true when the player took the key.
    virtual bool process_keydown_context(const metadb_handle_list& tracks, uint32_t key, const GUID& caller) = 0;
};
