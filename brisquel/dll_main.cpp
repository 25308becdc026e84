// brisquel.dll entry point.
#include "component/glue.h"

// Passes every call on; FALSE at process attach makes loading fail.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) { return OnDllAttachDetach(reason, reserved) ? TRUE : FALSE; }
