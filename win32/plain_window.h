// The base of a plain (non-dialog) window that is bound to its object: the object arrives with WM_NCCREATE
// from the create parameters, so every message from then on reaches it, and the binding ends with
// WM_NCDESTROY. Messages before WM_NCCREATE (WM_GETMINMAXINFO of a top-level window) get the default
// handling. Header only, like handles.h.
//
//     class my_window : public win32::plain_window<my_window> {
//     public:
//         LRESULT handle_message(UINT msg, WPARAM wp, LPARAM lp);  // default_message for the rest
//     };
#pragma once
#include <windows.h>

namespace win32 {

template <class T>
class plain_window {
public:
    plain_window(const plain_window&) = delete;
    plain_window& operator=(const plain_window&) = delete;
    HWND hwnd() const { return m_wnd; }

protected:
    plain_window() = default;
    // The derived object is gone by now, so a window still open is destroyed without reaching it.
    ~plain_window() {
        if (!m_wnd) return;
        SetWindowLongPtrW(m_wnd, GWLP_USERDATA, 0);
        DestroyWindow(m_wnd);
    }

    // Registers class_name for this window type (a class already registered is kept) and creates the window
    // bound to this object; false when the window could not be created.
    bool create(HINSTANCE instance, const wchar_t* class_name, const wchar_t* title, DWORD style, DWORD ex_style,
                int x, int y, int width, int height, HWND parent, HBRUSH background = nullptr,
                HCURSOR cursor = nullptr) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &plain_window::route;
        wc.hInstance = instance;
        wc.lpszClassName = class_name;
        wc.hCursor = cursor;
        wc.hbrBackground = background;
        RegisterClassW(&wc);
        return CreateWindowExW(ex_style, class_name, title, style, x, y, width, height, parent, nullptr, instance,
                               static_cast<plain_window*>(this)) != nullptr;
    }
    // Destroys the window now; its messages still reach the object.
    void destroy() {
        if (m_wnd) DestroyWindow(m_wnd);
    }
    LRESULT default_message(UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(m_wnd, msg, wp, lp); }

private:
    static LRESULT CALLBACK route(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
        plain_window* self;
        if (msg == WM_NCCREATE) {
            self = static_cast<plain_window*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
            self->m_wnd = wnd;
            SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        } else {
            self = reinterpret_cast<plain_window*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
        }
        if (!self) return DefWindowProcW(wnd, msg, wp, lp);
        LRESULT result = static_cast<T*>(self)->handle_message(msg, wp, lp);
        if (msg == WM_NCDESTROY) {
            SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
            self->m_wnd = nullptr;
        }
        return result;
    }

    HWND m_wnd = nullptr;
};

}  // namespace win32
