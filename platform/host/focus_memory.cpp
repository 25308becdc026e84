/*
 * Remembers the window of a thread that last got the keyboard focus: a WH_CBT hook records each
 * change, and focus() falls back on the record when the thread has no focus window.
 */
#include "focus_memory.h"

namespace host {

namespace {
thread_local focus_memory* g_memory = nullptr;
}

focus_memory& focus_memory::of_this_thread() {
    thread_local focus_memory memory;
    return memory;
}

focus_memory::focus_memory() {
    g_memory = this;
    m_last = GetFocus();
    m_hook = SetWindowsHookExW(WH_CBT, on_cbt, nullptr, GetCurrentThreadId());
}

focus_memory::~focus_memory() {
    if (m_hook) UnhookWindowsHookEx(m_hook);
    g_memory = nullptr;
}

LRESULT CALLBACK focus_memory::on_cbt(int code, WPARAM wp, LPARAM lp) {
    // wp is null when the focus goes to no window; skipping that keeps the last real one.
    if (code == HCBT_SETFOCUS && wp && g_memory) g_memory->m_last = (HWND)wp;
    return CallNextHookEx(nullptr, code, wp, lp);
}

HWND focus_memory::focus() const {
    if (HWND now = GetFocus()) return now;
    if (m_last && IsWindow(m_last) && IsWindowVisible(m_last) && IsWindowEnabled(m_last)) return m_last;
    return nullptr;
}

}  // namespace host
