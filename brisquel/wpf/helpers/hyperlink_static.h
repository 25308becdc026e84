// A static dialog item that behaves as a link.
#pragma once
#include <windows.h>

// Turns a static dialog item into a link: hand cursor, underlined except while hovered, the hot-track colour,
// and a click opens url (the item's text when url is null) with the shell.
class HyperlinkStatic {
public:
    static bool Attach(HWND item, const wchar_t* url = nullptr);
};
