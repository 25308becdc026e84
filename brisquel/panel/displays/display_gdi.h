// The GDI objects and DCs the displays own. Every one is made and freed through one table of calls, so a
// test can swap in counting versions (Wine's GetGuiResources reports nothing) and prove that a display
// gives back all it made.
#pragma once
#include <windows.h>
#include "win32/handles.h"

struct display_gdi_calls {
    HFONT(WINAPI* create_font)(const LOGFONTW*);
    HBRUSH(WINAPI* create_solid_brush)(COLORREF);
    HDC(WINAPI* create_compatible_dc)(HDC);
    HBITMAP(WINAPI* create_compatible_bitmap)(HDC, int, int);
    HRGN(WINAPI* create_rect_region)(int, int, int, int);
    BOOL(WINAPI* delete_object)(HGDIOBJ);
    BOOL(WINAPI* delete_dc)(HDC);
    // Hands a region to a window (the window owns it from then on) or takes the window's region away.
    int(WINAPI* set_window_region)(HWND, HRGN, BOOL);
};

// The table in use; starts as the plain Win32 calls.
display_gdi_calls& DisplayGdi();

namespace display_traits {
template <class T>
struct gdi {
    using type = T;
    static type empty() { return nullptr; }
    static bool valid(type h) { return h != nullptr; }
    static void free(type h) { DisplayGdi().delete_object(h); }
};
struct dc {
    using type = HDC;
    static type empty() { return nullptr; }
    static bool valid(type h) { return h != nullptr; }
    static void free(type h) { DisplayGdi().delete_dc(h); }
};
}  // namespace display_traits

using display_font = win32::unique_resource<display_traits::gdi<HFONT>>;
using display_brush = win32::unique_resource<display_traits::gdi<HBRUSH>>;
using display_bitmap = win32::unique_resource<display_traits::gdi<HBITMAP>>;
using display_region = win32::unique_resource<display_traits::gdi<HRGN>>;
using display_dc = win32::unique_resource<display_traits::dc>;

// A memory DC compatible with a reference DC, holding a bitmap of its own; the bitmap that the new DC held
// is put back before the DC and then the bitmap are freed.
class display_surface {
public:
    display_surface() = default;
    ~display_surface() { reset(); }
    display_surface(const display_surface&) = delete;
    display_surface& operator=(const display_surface&) = delete;

    bool create(HDC reference, int width, int height) {
        reset();
        m_dc.reset(DisplayGdi().create_compatible_dc(reference));
        if (!m_dc) return false;
        m_bitmap.reset(DisplayGdi().create_compatible_bitmap(reference, width > 0 ? width : 1, height > 0 ? height : 1));
        if (!m_bitmap) {
            m_dc.reset();
            return false;
        }
        m_displaced = SelectObject(m_dc.get(), m_bitmap.get());
        return true;
    }
    void reset() {
        if (m_dc && m_displaced) SelectObject(m_dc.get(), m_displaced);
        m_displaced = nullptr;
        m_dc.reset();
        m_bitmap.reset();
    }
    HDC get() const { return m_dc.get(); }
    explicit operator bool() const { return static_cast<bool>(m_dc); }

private:
    display_dc m_dc;
    display_bitmap m_bitmap;
    HGDIOBJ m_displaced = nullptr;
};
