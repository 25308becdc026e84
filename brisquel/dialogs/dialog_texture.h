// The themed tab texture every dialog and page of brisquel puts on itself while it is open.
#pragma once
#include <windows.h>

class dialog_texture {
public:
    dialog_texture() = default;
    dialog_texture(const dialog_texture&) = delete;
    dialog_texture& operator=(const dialog_texture&) = delete;
    ~dialog_texture() { Close(); }

    // On WM_INITDIALOG: holds the visual-styles library and enables the texture on window.
    void Open(HWND window);
    // On WM_DESTROY (and at the latest with the object): lets the library go once.
    void Close();

private:
    bool m_held = false;
};
