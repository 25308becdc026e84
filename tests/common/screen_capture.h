// Saves what a window shows as a 24-bit BMP, to look at (convert it to PNG for viewing). The pixels come
// from the window's own surface, so other programs' windows on the same display never cover it.
#pragma once
#include <windows.h>
#include <string>
#include "win32/handles.h"

// The window and its children are repainted first; false when nothing could be read or written.
inline bool test_save_window_bmp(HWND window, const std::wstring& path) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT r;
    if (!GetWindowRect(window, &r)) return false;
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return false;
    win32::window_dc own(window, win32::window_dc::whole);
    if (!own) return false;
    win32::unique_dc mem(CreateCompatibleDC(own.get()));
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;  // bottom-up, as BMP files store rows
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    win32::unique_bitmap dib(CreateDIBSection(own.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!mem || !dib) return false;
    {
        win32::selected_object selected(mem.get(), dib.get());
        if (!BitBlt(mem.get(), 0, 0, w, h, own.get(), 0, 0, SRCCOPY)) return false;
        GdiFlush();
    }
    DWORD image = ((DWORD(w) * 3 + 3) & ~3u) * DWORD(h);
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof(fh) + sizeof(bi.bmiHeader);
    fh.bfSize = fh.bfOffBits + image;
    win32::unique_file f(_wfopen(path.c_str(), L"wb"));
    bool ok = f && fwrite(&fh, sizeof(fh), 1, f.get()) == 1 &&
              fwrite(&bi.bmiHeader, sizeof(bi.bmiHeader), 1, f.get()) == 1 && fwrite(bits, 1, image, f.get()) == image;
    return ok && fclose(f.release()) == 0;
}
