// brisquel.dll entry point. It also plugs the stages that live above the search job into it.
#include "component/glue.h"
#include "store/association_store.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) InstallAssociationStore();
    return OnDllAttachDetach(reason, reserved) ? TRUE : FALSE;
}
