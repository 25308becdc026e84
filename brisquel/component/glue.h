// What binds brisquel to its process: the DLL entry's work.
#pragma once
#include <windows.h>

// Called by the DLL entry point for every reason; reserved is the entry's third argument (non-null when
// the process is exiting). Runs every layer's attach hooks (base/attach_hook.h: the result cache's lock,
// the panel registry's lock) at attach, and their release when the DLL is unloaded. Always true.
bool OnDllAttachDetach(DWORD reason, LPVOID reserved);
