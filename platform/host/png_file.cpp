/*
 * Copies a window's pixels into an RGB image and writes such an image as a PNG file.
 * capture_window() fills an rgb_image by way of a 32-bit bitmap, and write_png() turns one into
 * the header, data and end chunks. The pixel data goes into the zlib stream uncompressed, so no
 * compression library is needed, only the two checksums computed here.
 */
#include "png_file.h"
#include "host.h"
#include "win32/handles.h"

namespace host {

namespace {
uint32_t crc_table[256];
bool crc_ready = false;

// Fills the table on the first call. Passing an earlier result as crc continues it over more data,
// since the inversion at the end is undone at the start.
uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
    if (!crc_ready) {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            crc_table[i] = c;
        }
        crc_ready = true;
    }
    crc = ~crc;
    for (size_t i = 0; i < n; i++) crc = crc_table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back((uint8_t)(v >> s));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put32(out, (uint32_t)data.size());
    // Taken after the length because the checksum covers the type and the data but not the length.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(&out[start], out.size() - start));
}
}  // namespace

bool capture_window(HWND window, bool client_only, rgb_image& out) {
    // Makes the window and its children paint before this returns, so the copy shows their current
    // state.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT r;
    if (client_only ? !GetClientRect(window, &r) : !GetWindowRect(window, &r)) return false;
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return false;
    // The window's own surface, so that other windows on the display never cover the picture.
    win32::window_dc own(window, client_only ? win32::window_dc::client : win32::window_dc::whole);
    if (!own) return false;
    win32::unique_dc mem(CreateCompatibleDC(own.get()));
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    win32::unique_bitmap dib(CreateDIBSection(own.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!mem || !dib) return false;
    {
        win32::selected_object selected(mem.get(), dib.get());
        if (!BitBlt(mem.get(), 0, 0, w, h, own.get(), 0, 0, SRCCOPY)) return false;
        // GDI may batch drawing calls; the bits must not be read directly until the batch is done.
        GdiFlush();
    }
    out.width = w;
    out.height = h;
    out.pixels.resize((size_t)w * h * 3);
    const uint8_t* src = static_cast<const uint8_t*>(bits);
    // The bitmap stores blue, green, red and an unused byte, so the order is turned round. Four
    // bytes a pixel leave no padding between rows, and one index runs through the picture.
    for (size_t i = 0; i < (size_t)w * h; i++) {
        out.pixels[i * 3] = src[i * 4 + 2];
        out.pixels[i * 3 + 1] = src[i * 4 + 1];
        out.pixels[i * 3 + 2] = src[i * 4];
    }
    return true;
}

bool write_png(const std::wstring& path, const rgb_image& image) {
    if (image.width <= 0 || image.height <= 0) return false;
    std::vector<uint8_t> raw;
    size_t row = (size_t)image.width * 3;
    raw.reserve((row + 1) * image.height);
    for (int y = 0; y < image.height; y++) {
        raw.push_back(0);  // no filter
        raw.insert(raw.end(), image.pixels.begin() + y * row, image.pixels.begin() + (y + 1) * row);
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    // Adler-32 of the uncompressed bytes, filter bytes included, as zlib wants it at the end of
    // the stream.
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block holds at most 65535 bytes and starts with a last-block flag, then the length
    // and its complement, low byte first. 100000 bytes become blocks of 65535 and 34465.
    for (size_t pos = 0; pos < raw.size() || pos == 0;) {
        size_t n = std::min<size_t>(65535, raw.size() - pos);
        bool last = pos + n >= raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back((uint8_t)(n & 0xFF));
        z.push_back((uint8_t)(n >> 8));
        z.push_back((uint8_t)(~n & 0xFF));
        z.push_back((uint8_t)((~n >> 8) & 0xFF));
        z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
        pos += n;
        if (last) break;
    }
    put32(z, (b << 16) | a);

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put32(ihdr, (uint32_t)image.width);
    put32(ihdr, (uint32_t)image.height);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    chunk(file, "IHDR", ihdr);
    chunk(file, "IDAT", z);
    chunk(file, "IEND", {});
    try {
        write_file_replacing(path, file.data(), file.size());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace host
