/*
 * Open and Close pair through m_held: a second Open is ignored, and Close releases at most once
 * per Open.
 */
#include "dialogs/dialog_texture.h"
#include "wpf/helpers/theme_library.h"
#include <uxtheme.h>

void dialog_texture::Open(HWND window) {
    if (m_held) return;
    m_held = true;
    if (ThemeLibrary::Acquire()) ThemeLibrary::EnableDialogTexture(window, ETDT_ENABLETAB);
}

void dialog_texture::Close() {
    if (!m_held) return;
    m_held = false;
    ThemeLibrary::Release();
}
