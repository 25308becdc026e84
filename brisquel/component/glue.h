// What binds brisquel to its process: the module handle, the DLL entry's work, and GDI+'s lifetime.
#pragma once
#include <windows.h>

// The module instance the player gave the component (this DLL's own handle before that).
HINSTANCE ModuleInstance();

// Called by the DLL entry point for every reason; reserved is the entry's third argument (non-null when
// the process is exiting). Always true.
bool OnDllAttachDetach(DWORD reason, LPVOID reserved);

// GDI+ may not be started or stopped under the loader lock, so it starts on first need (the start hook,
// or drawing code before its first GDI+ call) and stops after the stop hook once no panel uses it.
// EnsureGdiplus: true when GDI+ runs.
bool EnsureGdiplus();
// A window that keeps GDI+ objects is created / destroyed; GDI+ outlives every such window.
void GdiplusPanelCreated();
void GdiplusPanelDestroyed();
// The stop hook: GDI+ stops now when no panel is left, else when the last one is destroyed.
void ReleaseGdiplusAtQuit();
bool IsGdiplusRunning();
