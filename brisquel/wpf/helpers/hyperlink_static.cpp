#include "wpf/helpers/hyperlink_static.h"
#include "wpf/helpers/shell.h"
#include "wpf/helpers/window_text.h"
#include "win32/handles.h"
#include <commctrl.h>
#include <string>

namespace {
struct link_state {
    std::wstring url;
    bool hover = false;
    win32::unique_font underlined;
};

LRESULT CALLBACK LinkProc(HWND w, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id, DWORD_PTR data) {
    link_state* s = reinterpret_cast<link_state*>(data);
    switch (message) {
    case WM_SETCURSOR:
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
    case WM_MOUSEMOVE:
        if (!s->hover) {
            s->hover = true;
            TRACKMOUSEEVENT t = {sizeof(t), TME_LEAVE, w, 0};
            TrackMouseEvent(&t);
            InvalidateRect(w, nullptr, TRUE);
        }
        break;
    case WM_MOUSELEAVE:
        s->hover = false;
        InvalidateRect(w, nullptr, TRUE);
        break;
    case WM_LBUTTONUP: {
        std::wstring target = s->url;
        if (target.empty()) GetWindowTextString(target, w);
        if (!target.empty()) ShellOpen(GetParent(w), target.c_str());
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        RECT r;
        GetClientRect(w, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0));
        if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        if (!s->underlined) {
            LOGFONTW lf;
            if (GetObjectW(font, sizeof(lf), &lf)) {
                lf.lfUnderline = TRUE;
                s->underlined.reset(CreateFontIndirectW(&lf));
            }
        }
        {
            win32::selected_object selected(dc, s->hover || !s->underlined ? font : s->underlined.get());
            SetTextColor(dc, GetSysColorBrush(COLOR_HOTLIGHT) ? GetSysColor(COLOR_HOTLIGHT) : RGB(0, 0, 255));
            SetBkMode(dc, TRANSPARENT);
            std::wstring text;
            GetWindowTextString(text, w);
            DrawTextW(dc, text.c_str(), (int)text.size(), &r, DT_LEFT | DT_TOP | DT_NOPREFIX);
        }
        EndPaint(w, &ps);
        return 0;
    }
    case WM_NCDESTROY:
        RemoveWindowSubclass(w, LinkProc, id);
        delete s;
        break;
    }
    return DefSubclassProc(w, message, wparam, lparam);
}
}  // namespace

bool HyperlinkStatic::Attach(HWND item, const wchar_t* url) {
    if (!item) return false;
    link_state* s = new link_state;
    if (url) s->url = url;
    // Statics ignore the mouse unless they notify.
    SetWindowLongPtrW(item, GWL_STYLE, GetWindowLongPtrW(item, GWL_STYLE) | SS_NOTIFY);
    // Without the subclass no WM_NCDESTROY would reach LinkProc, so the state is freed here.
    if (!SetWindowSubclass(item, LinkProc, 1, reinterpret_cast<DWORD_PTR>(s))) {
        delete s;
        return false;
    }
    return true;
}
