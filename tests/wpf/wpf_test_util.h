// What the toolkit's tests share: running steps inside a modal loop, and the child windows of a window.
#pragma once
#include <windows.h>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Runs step from a thread timer (so also inside a modal dialog's loop) until it answers true. A step
// that never succeeds ends the modal loop after 20 seconds, so a failing test fails instead of hanging.
struct test_timer_step {
    static inline std::function<bool()> step;
    static inline DWORD deadline;
    static void CALLBACK Tick(HWND, UINT, UINT_PTR timer, DWORD) {
        bool done = step && step();
        if (!done && (LONG)(GetTickCount() - deadline) < 0) return;
        KillTimer(nullptr, timer);
        step = nullptr;
        if (!done) PostQuitMessage(0);
    }
};
inline void test_run_from_timer(std::function<bool()> step) {
    test_timer_step::step = std::move(step);
    test_timer_step::deadline = GetTickCount() + 20000;
    SetTimer(nullptr, 0, 30, test_timer_step::Tick);
}

inline void test_pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

struct test_child {
    std::wstring cls;
    int id;
    DWORD style;
    std::wstring text;
    RECT rect;  // in the parent's client coordinates
};

// The direct children of parent, first to last in the Z order.
inline std::vector<test_child> test_children(HWND parent) {
    std::vector<test_child> out;
    for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        test_child c;
        wchar_t buf[256] = L"";
        GetClassNameW(w, buf, 256);
        c.cls = buf;
        c.id = GetDlgCtrlID(w);
        c.style = (DWORD)GetWindowLongW(w, GWL_STYLE);
        buf[0] = 0;
        GetWindowTextW(w, buf, 256);
        c.text = buf;
        GetWindowRect(w, &c.rect);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&c.rect), 2);
        out.push_back(c);
    }
    return out;
}

// An item rectangle given in dialog units of dialog, in pixels, converted as the dialog manager does
// (position and size each on their own).
inline RECT test_dialog_rect(HWND dialog, int x, int y, int cx, int cy) {
    RECT r = {x, y, cx, cy};
    MapDialogRect(dialog, &r);
    return {r.left, r.top, r.left + r.right, r.top + r.bottom};
}

inline bool operator==(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }
inline std::ostream& operator<<(std::ostream& out, const RECT& r) {
    return out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}
