// The tabbed sheet: its two in-memory templates and the handling that hosts the pages.
#include "wpf/property_sheet.h"
#include "wpf/dialog_template.h"
#include "base/module_instance.h"
#include "res/resource.h"
#include <commctrl.h>

namespace wpf {
namespace {

constexpr DWORD kModalStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_3DLOOK;  // 0x80C80804
constexpr DWORD kChildStyle = WS_CHILD | WS_CLIPSIBLINGS;                                   // 0x44000000
constexpr DWORD kTabStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;                        // 0x54000000
constexpr DWORD kFrameStyle = WS_CHILD | WS_VISIBLE | WS_DISABLED | WS_GROUP | SS_CENTER | SS_CENTERIMAGE;
constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;          // 0x50010001
// Of two default push buttons the dialog manager keeps the last, so Enter would cancel: beside OK,
// Cancel is a plain push button.
constexpr DWORD kCancelBesideOkStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;    // 0x50010000
constexpr DWORD kPageStyle = WS_CHILD | WS_DISABLED;                                        // 0x48000000

// The items both forms share: the tab control and the frame the pages are placed over.
void AddTabAndFrame(DialogTemplate& t, short width, short height) {
    // The tab control's class is registered on request; the host may never have asked.
    INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_TAB_CLASSES};
    InitCommonControlsEx(&classes);
    t.Item(IDC_SHEET_TAB, WC_TABCONTROLW, 4, 4, width - 8, height - 24, L"Tab1", kTabStyle, WS_EX_NOPARENTNOTIFY);
    t.Item(IDC_SHEET_FRAME, L"STATIC", 8, 18, width - 16, height - 42, L"<empty>", kFrameStyle);
}

}  // namespace

INT_PTR CPropertySheet::DoModal(HWND parent, short width, short height, const wchar_t* caption,
                                const wchar_t* ok_text, const wchar_t* cancel_text) {
    DialogTemplate t(kModalStyle, width, height, caption, WS_EX_TOOLWINDOW);
    AddTabAndFrame(t, width, height);
    if (ok_text) t.Item(IDOK, L"BUTTON", width - 78, height - 16, 35, 12, ok_text, kButtonStyle);
    if (cancel_text)
        t.Item(IDCANCEL, L"BUTTON", width - 39, height - 16, 35, 12, cancel_text,
               ok_text ? kCancelBesideOkStyle : kButtonStyle);
    return DialogBoxIndirectParamW(ModuleInstance(), t.Get(), parent, DialogProc,
                                   reinterpret_cast<LPARAM>(this));
}

HWND CPropertySheet::Create(HWND parent, short width, short height) {
    DialogTemplate t(kChildStyle, width, height, L"", WS_EX_CONTROLPARENT);
    AddTabAndFrame(t, width, height);
    return CreateDialogIndirectParamW(ModuleInstance(), t.Get(), parent, DialogProc, reinterpret_cast<LPARAM>(this));
}

void CPropertySheet::ShowSelectedPage() {
    if (shown_page) {
        ShowWindow(shown_page, SW_HIDE);
        EnableWindow(shown_page, FALSE);
        shown_page = nullptr;
    }
    int tab = (int)SendItemMessage(IDC_SHEET_TAB, TCM_GETCURSEL, 0, 0);
    if (tab < 0) return;
    CDialogBase* page = PageOfTab(tab);
    if (!page || !page->hwnd) return;
    shown_page = page->hwnd;
    EnableWindow(shown_page, TRUE);
    ShowWindow(shown_page, SW_SHOW);
}

INT_PTR CPropertySheet::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        CreatePages();
        break;
    case WM_NOTIFY: {
        auto* n = reinterpret_cast<const NMHDR*>(lparam);
        if (n->idFrom == IDC_SHEET_TAB && n->code == TCN_SELCHANGE) ShowSelectedPage();
        break;
    }
    case WM_COMMAND:
        if (wparam == IDOK || wparam == IDCANCEL) EndDialog(hwnd, (INT_PTR)wparam);
        break;
    case WM_DESTROY:
        // The page objects outlive this window and may host a later sheet: forget their windows too.
        for (CDialogBase* page : pages) {
            if (page->hwnd) DestroyWindow(page->hwnd);
            page->hwnd = nullptr;
        }
        shown_page = nullptr;
        break;
    }
    return 0;
}

void CPropertySheet::CreatePages() {
    RECT area;
    GetDlgItemRect(hwnd, IDC_SHEET_FRAME, area);
    HWND frame = GetDlgItem(hwnd, IDC_SHEET_FRAME);
    HFONT font = nullptr;
    for (size_t i = 0; i < pages.size(); i++) {
        CDialogBase* page = pages[i];
        page->hwnd = page->Create(hwnd);  // null when it failed, whatever an earlier sheet left there
        HWND w = page->hwnd;
        if (!w) continue;  // no window, no tab
        if (!font) font = reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0));
        SetWindowLongPtrW(w, GWL_STYLE, kPageStyle);
        SetWindowPos(w, frame, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     SWP_HIDEWINDOW);
        wchar_t title[256] = L"";
        GetWindowTextW(w, title, 256);
        TCITEMW item = {};
        item.mask = TCIF_TEXT | TCIF_PARAM;
        item.pszText = title;
        item.lParam = (LPARAM)i;
        SendItemMessage(IDC_SHEET_TAB, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    if (font) {
        for (int id : {IDC_SHEET_TAB, IDOK, IDCANCEL}) SetItemFont(hwnd, id, font);
    }
    SendItemMessage(IDC_SHEET_TAB, TCM_SETCURSEL, 0, 0);
    ShowSelectedPage();
}

CDialogBase* CPropertySheet::PageOfTab(int tab) const {
    TCITEMW item = {};
    item.mask = TCIF_PARAM;
    if (!SendItemMessage(IDC_SHEET_TAB, TCM_GETITEMW, tab, reinterpret_cast<LPARAM>(&item))) return nullptr;
    size_t index = (size_t)item.lParam;
    return index < pages.size() ? pages[index] : nullptr;
}

}  // namespace wpf
