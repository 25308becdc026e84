// Work a layer needs done when the DLL attaches to the process and when it is unloaded (locks to create
// before any thread runs, and to delete again). A layer installs it with a static object in its own .cpp
// file, so the glue at the top runs every layer's work without knowing the layers:
//
//     attach_hook g_cache_hook(lyric_cache::CacheInitLock, lyric_cache::CacheShutdown);
//
// Hooks run in no particular order; each must stand on its own.
#pragma once

class attach_hook {
public:
    typedef void (*work)();
    // Either may be null. The object must live as long as the module (a static object).
    attach_hook(work on_attach, work on_detach);
    attach_hook(const attach_hook&) = delete;
    attach_hook& operator=(const attach_hook&) = delete;

    // DLL_PROCESS_ATTACH.
    static void AttachAll();
    // DLL_PROCESS_DETACH while unloading; not at process exit, where other threads were killed wherever they
    // were, possibly inside one of the locks (the system reclaims everything then).
    static void DetachAll();

private:
    work m_attach;
    work m_detach;
    attach_hook* m_next;
};
