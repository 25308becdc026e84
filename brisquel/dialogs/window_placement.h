// A dialog's window placement kept in the settings record between openings.
#pragma once
#include <windows.h>

// Puts back a placement stored by StorePlacement; a record that never held one (length 0) or a placement
// that lies on no monitor leaves the dialog where its template puts it. It comes back shown normally.
void RestorePlacement(HWND window, const WINDOWPLACEMENT& placement);
void StorePlacement(HWND window, WINDOWPLACEMENT& placement);
