// Creation of resource dialogs from the component's own module.
#include "wpf/dialog.h"
#include "base/module_instance.h"

namespace wpf {

HWND CreateResourceDialog(int id, HWND parent, CMessageWnd* object) {
    return CreateDialogParamW(ModuleInstance(), MAKEINTRESOURCEW(id), parent, DialogProc,
                              reinterpret_cast<LPARAM>(object));
}

INT_PTR RunResourceDialog(int id, HWND parent, CMessageWnd* object) {
    return DialogBoxParamW(ModuleInstance(), MAKEINTRESOURCEW(id), parent, DialogProc,
                           reinterpret_cast<LPARAM>(object));
}

}  // namespace wpf
