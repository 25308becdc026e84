/*
 * Ties GDI+ shutdown to a count of the windows still using it: after the quit call, whichever
 * comes last, that call or the final panel's destruction, stops it. One mutex guards the token,
 * both flags and the count, so panels may come and go on different threads.
 */
#include "base/gdiplus_lifetime.h"
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <mutex>

namespace {
std::mutex g_gdiplus_lock;
ULONG_PTR g_gdiplus_token = 0;
bool g_gdiplus_running = false;
int g_gdiplus_panels = 0;
bool g_quitting = false;

// The caller must already hold g_gdiplus_lock, which is not recursive.
void StopGdiplusLocked() {
    if (!g_gdiplus_running) return;
    Gdiplus::GdiplusShutdown(g_gdiplus_token);
    g_gdiplus_running = false;
    g_gdiplus_token = 0;
}
}  // namespace

bool EnsureGdiplus() {
    std::lock_guard<std::mutex> l(g_gdiplus_lock);
    if (!g_gdiplus_running) {
        Gdiplus::GdiplusStartupInput input;  // version 1, no debug callback, background thread, external codecs
        // A failed start leaves the flag false, so the next call tries again.
        g_gdiplus_running = Gdiplus::GdiplusStartup(&g_gdiplus_token, &input, nullptr) == Gdiplus::Ok;
    }
    return g_gdiplus_running;
}

void GdiplusPanelCreated() {
    std::lock_guard<std::mutex> l(g_gdiplus_lock);
    g_gdiplus_panels++;
}

void GdiplusPanelDestroyed() {
    std::lock_guard<std::mutex> l(g_gdiplus_lock);
    if (g_gdiplus_panels > 0) g_gdiplus_panels--;
    if (g_quitting && g_gdiplus_panels == 0) StopGdiplusLocked();
}

void ReleaseGdiplusAtQuit() {
    std::lock_guard<std::mutex> l(g_gdiplus_lock);
    g_quitting = true;
    if (g_gdiplus_panels == 0) StopGdiplusLocked();
}

bool IsGdiplusRunning() {
    std::lock_guard<std::mutex> l(g_gdiplus_lock);
    return g_gdiplus_running;
}
