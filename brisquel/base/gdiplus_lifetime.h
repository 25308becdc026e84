// GDI+'s lifetime in the component: drawing code below the glue starts it, the glue's stop hook ends it.
#pragma once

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
