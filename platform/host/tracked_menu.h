// A popup menu that this thread tracks in the menu's own loop (TrackPopupMenu), read and driven from inside
// that loop. A component that tracks with TPM_NONOTIFY tells its owner nothing, so the only way in is the
// loop itself: a thread timer that the loop dispatches finds the menu window (class #32768), asks it for its
// menu (MN_GETHMENU) and then presses keys as a person would.
#pragma once
#include "host.h"
#include <functional>

namespace host {

class tracked_menu {
public:
    // choose empty: the menu is read and dismissed (choice 0). Otherwise the command whose path of texts
    // (joined by '/') is choose, whole or its end, is chosen with the keyboard.
    explicit tracked_menu(const string8& choose);
    ~tracked_menu();
    tracked_menu(const tracked_menu&) = delete;
    tracked_menu& operator=(const tracked_menu&) = delete;

    // Called once a chosen entry's menu has closed: what the choice runs is no longer the driver's.
    std::function<void()> on_finished;

    bool seen() const { return m_seen; }
    POINT position() const { return m_position; }  // of the first menu window, in screen coordinates
    // One line per entry, as the player's context menu is listed: indented by level, " >" after popups,
    // "---" for separators, then [grayed], [checked], [radio].
    const std::vector<string8>& lines() const { return m_lines; }
    const string8& error() const { return m_error; }  // empty unless choosing failed

private:
    struct entry {
        int depth = 0;
        string8 text, path;
        HMENU menu = nullptr;  // the menu holding it
        int position = 0;
        int parent = -1;  // index of the popup entry it sits in
        bool separator = false, popup = false, grayed = false, checked = false, radio = false;
    };
    struct step {
        HMENU menu;
        int position;
        bool last;
    };
    static void CALLBACK on_timer(HWND, UINT, UINT_PTR, DWORD);
    void tick();
    void read(HMENU menu, int depth, const string8& path, int parent);
    void plan();
    void steer();
    void dismiss();
    HWND menu_window(HMENU menu) const;

    string8 m_choose;
    UINT_PTR m_timer = 0;
    bool m_seen = false, m_chosen = false, m_done = false;
    POINT m_position = {};
    std::vector<entry> m_entries;
    std::vector<string8> m_lines;
    std::vector<step> m_steps;
    size_t m_level = 0;
    int m_ticks = 0;
    string8 m_error;
};

}  // namespace host
