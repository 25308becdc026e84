// The DLL entry's work: every layer's attach hooks, and their release when the DLL is unloaded.
#include "component/glue.h"
#include "base/attach_hook.h"

bool OnDllAttachDetach(DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        attach_hook::AttachAll();
        break;
    case DLL_PROCESS_DETACH:
        // At process exit other threads were killed wherever they were, possibly inside one of the layers'
        // locks; the system reclaims everything, so leave them alone.
        if (!reserved) attach_hook::DetachAll();
        break;
    default:
        break;
    }
    return true;
}
