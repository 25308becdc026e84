// Dialogs made from brisquel's dialog resources: pages of a tabbed sheet (CDialogBase) and the dialogs of a
// fixed resource (CDialogSimple<N>), both routed through DialogProc.
#pragma once
#include "wpf/wnd_base.h"

namespace wpf {

// Modeless dialog of resource id from the component's module with DialogProc and object as its
// parameter; null when it cannot be created.
HWND CreateResourceDialog(int id, HWND parent, CMessageWnd* object);
// Modal dialog of resource id the same way: the EndDialog value, -1 when it cannot be created.
INT_PTR RunResourceDialog(int id, HWND parent, CMessageWnd* object);

// A page of a tabbed sheet, made from its dialog resource.
class CDialogBase : public CMessageWnd {
public:
    explicit CDialogBase(int resource_id) : id(resource_id) {}
    HWND Create(HWND parent) { return CreateResourceDialog(id, parent, this); }

    int id;  // used as a 16-bit resource identifier
};

// A dialog made from resource N.
template <int N>
class CDialogSimple : public CMessageWnd {
public:
    static constexpr int resource_id = N;
    HWND Create(HWND parent) { return CreateResourceDialog(N, parent, this); }
    INT_PTR DoModal(HWND parent) { return RunResourceDialog(N, parent, this); }
};

}  // namespace wpf
