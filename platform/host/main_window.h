// The stand-in player's frame. While the interactive loop runs, real time drives the player's clock; a
// single panel placed in the frame fills it.
#pragma once
#include "win32/plain_window.h"
#include <windows.h>

namespace host {

class player_host;

class main_window : public win32::plain_window<main_window> {
public:
    // Hidden unless show; hwnd() is null when the window could not be created.
    main_window(player_host& host, bool show);
    // Shows the window and runs messages until it is closed; the exit code of the loop (1 without a window).
    int run_loop();

private:
    friend class win32::plain_window<main_window>;
    LRESULT handle_message(UINT msg, WPARAM wp, LPARAM lp);
    void on_timer();
    void fill_with_single_child();

    player_host& m_host;
    bool m_loop_running = false;
    ULONGLONG m_last_tick = 0;  // of the real-time timer; 0 before its first tick
};

}  // namespace host
