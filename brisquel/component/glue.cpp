// The DLL entry's work: the locks that must exist before any thread runs, and their release at unload.
#include "component/glue.h"
#include "search/lyric_data.h"

// The panel registry's lock lives in the panel layer; weak, so that programs without that layer (tests of
// the glue) still link.
void InitPanelRegistryLock() __attribute__((weak));
void DeletePanelRegistryLock() __attribute__((weak));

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
