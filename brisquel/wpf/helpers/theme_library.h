// The visual-styles library, loaded at run time.
#pragma once
#include <windows.h>

// Loaded while any dialog uses it. Every dialog calls Acquire and then
// EnableDialogTexture(its window, ETDT_ENABLETAB) when it opens and Release when it is destroyed.

class ThemeLibrary {
public:
    // true when EnableThemeDialogTexture is available.
    static bool Acquire();
    static HRESULT EnableDialogTexture(HWND window, DWORD flags);
    static void Release();
    static int UseCount() { return s_uses; }
    static bool IsLoaded() { return s_module != nullptr; }

private:
    typedef HRESULT(WINAPI* enable_texture_fn)(HWND, DWORD);
    static int s_uses;
    static HMODULE s_module;
    static enable_texture_fn s_enable_texture;
};

// Loads the library for the question alone: true only when IsAppThemed answers 1.
bool QueryAppThemed();
