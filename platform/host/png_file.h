// Screenshots: what a window shows on screen, as 24-bit pixels, and PNG files of them.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct rgb_image {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // rows top to bottom, R G B per pixel
    uint32_t at(int x, int y) const {  // 0xRRGGBB
        const uint8_t* p = &pixels[((size_t)y * width + x) * 3];
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
};

// The window's client area (or its whole window rectangle) as the screen shows it, after a repaint of it
// and its children; false when nothing could be read.
bool capture_window(HWND window, bool client_only, rgb_image& out);
// A PNG file (deflate's stored blocks: plain, no compression library); false when it cannot be written.
// Written beside the path and moved over it.
bool write_png(const std::wstring& path, const rgb_image& image);

}  // namespace host
