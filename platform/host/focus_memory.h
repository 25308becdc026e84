// The window of this thread that last had the keyboard focus. When another program takes the foreground
// (several programs share one display in a test run), Windows leaves this thread without a focus window;
// a key a person presses in the player goes back to that window once the player is in front again.
#pragma once
#include <windows.h>

namespace host {

class focus_memory {
public:
    // The memory of the calling thread, following focus changes from its first use on.
    static focus_memory& of_this_thread();
    ~focus_memory();
    focus_memory(const focus_memory&) = delete;
    focus_memory& operator=(const focus_memory&) = delete;

    // The focus window; else the last one, while it is still a visible, enabled window.
    HWND focus() const;

private:
    focus_memory();
    static LRESULT CALLBACK on_cbt(int code, WPARAM wp, LPARAM lp);
    HHOOK m_hook = nullptr;
    HWND m_last = nullptr;
};

}  // namespace host
