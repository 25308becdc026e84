/*
 * Loads uxtheme.dll on first use and shares one function pointer among its users through a use
 * count. Each Acquire needs one Release, even when Acquire returned false, because the count goes
 * up either way.
 */
#include "wpf/helpers/theme_library.h"

int ThemeLibrary::s_uses = 0;
HMODULE ThemeLibrary::s_module = nullptr;
ThemeLibrary::enable_texture_fn ThemeLibrary::s_enable_texture = nullptr;

bool ThemeLibrary::Acquire() {
    if (s_uses++ == 0 && !s_module) {
        s_module = LoadLibraryW(L"uxtheme.dll");
        if (s_module)
            s_enable_texture = reinterpret_cast<enable_texture_fn>(GetProcAddress(s_module, "EnableThemeDialogTexture"));
    }
    return s_enable_texture != nullptr;
}

HRESULT ThemeLibrary::EnableDialogTexture(HWND window, DWORD flags) {
    // Without the function the result is 0, the same as success.
    return s_enable_texture ? s_enable_texture(window, flags) : 0;
}

void ThemeLibrary::Release() {
    if (s_uses <= 0) return;
    if (--s_uses == 0 && s_module) {
        FreeLibrary(s_module);
        s_module = nullptr;
        s_enable_texture = nullptr;
    }
}

bool QueryAppThemed() {
    HMODULE lib = LoadLibraryW(L"uxtheme.dll");
    if (!lib) return false;
    typedef BOOL(WINAPI * fn)();
    fn is_themed = reinterpret_cast<fn>(GetProcAddress(lib, "IsAppThemed"));
    bool themed = is_themed && is_themed() == 1;
    // Gives back just the reference taken here; one held by ThemeLibrary stays.
    FreeLibrary(lib);
    return themed;
}
