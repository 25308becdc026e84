// The module handle of brisquel, for resources, file names and window classes at every layer.
#pragma once
#include <windows.h>

// The module instance the player gave the component (this DLL's own handle before that).
HINSTANCE ModuleInstance();
