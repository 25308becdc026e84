// What binds brisquel to its process: the DLL entry's work.
#pragma once
#include <windows.h>

// Called by the DLL entry point for every reason; reserved is the entry's third argument (non-null when
// the process is exiting). Always true.
bool OnDllAttachDetach(DWORD reason, LPVOID reserved);
