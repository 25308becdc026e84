#include "component/glue.h"
#include <objidl.h>
#include <gdiplus.h>
#include <mutex>
#include "fb/services.h"
#include "search/lyric_data.h"

// The panel registry's lock lives in the panel layer; weak, so that programs without that layer (tests of
// the glue) still link.
void InitPanelRegistryLock() __attribute__((weak));
void DeletePanelRegistryLock() __attribute__((weak));

HINSTANCE ModuleInstance() {
    if (HINSTANCE h = core_api::get_my_instance()) return h;
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ModuleInstance), &self);
    return self;
}

bool OnDllAttachDetach(DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        if (InitPanelRegistryLock) InitPanelRegistryLock();
        lyric_cache::CacheInitLock();
        break;
    case DLL_PROCESS_DETACH:
        // At process exit other threads were killed wherever they were, possibly inside one of these locks;
        // the system reclaims everything, so leave them alone.
        if (reserved) break;
        if (DeletePanelRegistryLock) DeletePanelRegistryLock();
        lyric_cache::CacheShutdown();
        break;
    default:
        break;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------

namespace {
std::mutex g_gdiplus_lock;
ULONG_PTR g_gdiplus_token = 0;
bool g_gdiplus_running = false;
int g_gdiplus_panels = 0;
bool g_quitting = false;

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
