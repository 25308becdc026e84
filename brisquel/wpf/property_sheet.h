// A tabbed sheet of dialog pages in a dialog built in memory: modal with OK and Cancel buttons, or a child
// form inside another window.
#pragma once
#include "wpf/dialog.h"
#include <vector>

namespace wpf {

class CPropertySheet : public CMessageWnd {
public:
    // Sizes in dialog units. A null OK or Cancel text leaves that button out. Returns the EndDialog value
    // (1 OK, 2 Cancel), -1 when the sheet cannot be created.
    INT_PTR DoModal(HWND parent, short width, short height, const wchar_t* caption, const wchar_t* ok_text,
                    const wchar_t* cancel_text);
    // The sheet as a child of parent; null when it cannot be created.
    HWND Create(HWND parent, short width, short height);

    // Hides and disables the shown page, then shows and enables the page of the selected tab.
    void ShowSelectedPage();
    // A derived sheet appends its pages on WM_INITDIALOG before calling this handler; always 0.
    INT_PTR HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

    HWND shown_page = nullptr;           // the window of the page now shown
    std::vector<CDialogBase*> pages;     // tab order; not owned

private:
    void CreatePages();
    // The page a tab shows: each tab carries its page's index, since a page without a window gets no tab.
    CDialogBase* PageOfTab(int tab) const;
};

}  // namespace wpf
