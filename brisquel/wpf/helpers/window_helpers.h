// Window placement, transparency and the animation into and out of the notification area.
#pragma once
#include <windows.h>

// alpha < 0 removes the layered style; otherwise the window is layered with that alpha (0-255).
bool SetWindowAlpha(HWND window, int alpha);
// Over the desktop when over is null; size, activation and Z order unchanged.
void CenterWindow(HWND window, HWND over);

struct WindowClientRect {
    explicit WindowClientRect(HWND w) : window(w) { if (!GetClientRect(w, &rect)) SetRectEmpty(&rect); }
    HWND window;
    RECT rect{};
};

bool GetTrayRect(RECT& out);
bool IsAnimationOn();
void AnimateMinimizeToTray(HWND window);
void AnimateRestoreFromTray(HWND window);
