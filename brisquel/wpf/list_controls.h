// Thin wrappers of a dialog's list-view and list-box controls: the owning dialog sets hwnd from GetDlgItem
// in its WM_INITDIALOG and sends the control messages through that handle.
#pragma once
#include "wpf/wnd_base.h"

namespace wpf {

class CListView : public CWndBase {};

class CListBox : public CWndBase {};

}  // namespace wpf
