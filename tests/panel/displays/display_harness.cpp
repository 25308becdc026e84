/*
 * Runs a player and two real windows inside the test program and gives the displays a bitmap whose
 * pixels can be checked afterwards. The first display_host::get builds everything and stores it in
 * g_host, which the lyrics window procedure also writes to; shutdown takes it down again. Displays
 * paint through the canvas DC with GDI, while the canvas reads the same memory directly, so its
 * scans flush GDI first. The remaining functions supply inputs with exact colours and sizes, which
 * lets tests compare pixels for equality.
 */
#include "display_harness.h"
#include "fb/cfg_var.h"
#include "host.h"
#include "host_playback.h"
#include "host_tracks.h"
#include "search/lyric_messages.h"
#include "test_paths.h"

// The component's entry point is linked into this program, so get passes its address and the
// program's own module handle to the player instead of loading a library.
extern "C" foobar2000_client* foobar2000_get_interface(foobar2000_api* api, HINSTANCE module);

namespace {

// Null before the first get and after shutdown. It is global because the window procedure has no
// other way to reach the host.
display_host* g_host = nullptr;

LRESULT CALLBACK FrameProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_ERASEBKGND) {
        RECT r;
        GetClientRect(wnd, &r);
        HBRUSH b = CreateSolidBrush(kFramePattern);
        FillRect((HDC)wp, &r, b);
        DeleteObject(b);
        // Returning nonzero tells Windows the background is done, so the class needs no brush.
        return 1;
    }
    return DefWindowProcW(wnd, msg, wp, lp);
}

LRESULT CALLBACK LyricWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Each message is counted, but one with a null pointer leaves the last text and the sheet as
    // they were.
    if (msg == WM_LYRIC_SET_TEXT && g_host) {
        g_host->set_text_count++;
        if (lp) {
            // The text is copied, so the sender's buffer only has to live until the message
            // returns.
            g_host->last_text = reinterpret_cast<const wchar_t*>(lp);
            g_host->sheet.Parse(g_host->last_text);
        }
        return TRUE;
    }
    // Claims the erase without painting. The frame has no WS_CLIPCHILDREN, so its fill also covers
    // this area and stays visible here.
    if (msg == WM_ERASEBKGND) return 1;
    return DefWindowProcW(wnd, msg, wp, lp);
}

}  // namespace

display_host& display_host::get() {
    if (g_host) return *g_host;
    g_host = new display_host;
    g_host->scratch = test_scratch_path(L"displays");
    host::player_host::settings s;
    s.profile_dir = test_scratch_path(L"display_profile");
    g_host->player = new host::player_host(s);
    // The component is added before start, so the player already has it when it comes up.
    g_host->player->add_component(&foobar2000_get_interface, GetModuleHandleW(nullptr), "brisquel.dll");
    g_host->player->start();

    HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSW frame = {};
    frame.lpfnWndProc = FrameProc;
    frame.hInstance = inst;
    frame.lpszClassName = L"display_test_frame";
    RegisterClassW(&frame);
    WNDCLASSW lyric = {};
    lyric.lpfnWndProc = LyricWindowProc;
    lyric.hInstance = inst;
    lyric.lpszClassName = L"display_test_lyrics";
    RegisterClassW(&lyric);
    g_host->frame = CreateWindowExW(0, L"display_test_frame", L"displays", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600,
                                    nullptr, nullptr, inst, nullptr);
    // At 100, 100 with 320 x 240 the child lies well inside the frame, so the pattern is behind
    // all of it.
    g_host->window = CreateWindowExW(0, L"display_test_lyrics", L"", WS_CHILD | WS_VISIBLE, 100, 100, 320, 240, g_host->frame,
                                     nullptr, inst, nullptr);
    // UpdateWindow paints the frame at once, and Pump then handles what is still queued, so
    // callers get windows that are already drawn.
    UpdateWindow(g_host->frame);
    g_host->Pump();
    return *g_host;
}

// Does nothing when no host was built. g_host stays set until the windows are gone, because their
// procedure may still be called during DestroyWindow, and the player is deleted after them.
void display_host::shutdown() {
    if (!g_host) return;
    g_host->Stop();
    DestroyWindow(g_host->window);
    DestroyWindow(g_host->frame);
    delete g_host->player;
    delete g_host;
    g_host = nullptr;
}

metadb_handle_ptr display_host::Track(const std::wstring& name, const std::string& tags) {
    std::wstring path = scratch + L"\\" + name;
    WriteBytes(path, "audio", 5);
    // The tags go into a sidecar beside the track, such as fallback.mp3.tags. The track file
    // itself only has to exist, so five bytes will do.
    WriteBytes(path + L".tags", tags.data(), tags.size());
    metadb_handle_ptr t = player->tracks().handle(fb_utf8(path).c_str());
    // A name may be used again with other tags; without this the player could answer with the
    // information it read before.
    player->tracks().forget_cached_info(t);
    return t;
}

void display_host::PlayAt(const metadb_handle_ptr& track, double seconds) {
    metadb_handle_ptr now;
    // Starts the track only if nothing or something else is playing, so repeated calls on one
    // track just seek.
    if (!player->playback().get_now_playing(now) || !(now == track)) player->playback().play(track);
    player->playback().seek(seconds);
}

void display_host::Stop() { player->playback().stop(); }

void display_host::Pump() { player->pump_messages(); }

// ---------------------------------------------------------------------------------------------------------

canvas::canvas(int width, int height) {
    m_dc = CreateCompatibleDC(nullptr);
    Create(width, height);
}

canvas::~canvas() {
    // The DC's first bitmap goes back in before ours is deleted, since a bitmap cannot be deleted
    // properly while it is selected.
    SelectObject(m_dc, m_old);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
}

void canvas::Create(int width, int height) {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    // Row 0 comes first in memory, as Pixel's index y * m_width + x expects. At 32 bits a row
    // needs no padding, so the width is also the stride.
    bi.bmiHeader.biHeight = -height;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP b = CreateDIBSection(m_dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(m_dc, b);
    // The new bitmap is already selected here, so the previous one is free to be deleted. Only the
    // first call sees the DC's original bitmap, and that one is kept for the destructor.
    if (m_bitmap) DeleteObject(m_bitmap);
    else m_old = old;
    m_bitmap = b;
    m_bits = static_cast<uint32_t*>(bits);
    m_width = width;
    m_height = height;
    client = {0, 0, width, height};
    // Recomputes the text rectangle for the new size with the paddings last set.
    SetPadding(m_hpad, m_vpad);
}

void canvas::Resize(int width, int height) { Create(width, height); }

void canvas::SetPadding(int horizontal, int vertical) {
    m_hpad = horizontal;
    m_vpad = vertical;
    text = client;
    InflateRect(&text, -horizontal, -vertical);
}

COLORREF canvas::Pixel(int x, int y) const {
    uint32_t v = m_bits[(size_t)y * m_width + x];
    // The bitmap stores red in the higher byte and blue in the lowest, while COLORREF has them the
    // other way round. The coordinates are not checked, and flushing is left to the callers.
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

void canvas::Fill(COLORREF colour) {
    // Drawing that GDI still holds back would otherwise land on top of the fill.
    GdiFlush();
    // RGB(200, 100, 50) becomes 0x00C86432 in the bitmap's byte order.
    uint32_t v = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
    std::fill(m_bits, m_bits + (size_t)m_width * m_height, v);
}

bool canvas::SaveBmp(const std::wstring& path) const {
    GdiFlush();
    BITMAPFILEHEADER fh = {};
    BITMAPINFOHEADER ih = {};
    ih.biSize = sizeof(ih);
    ih.biWidth = m_width;
    // The negative height marks the file as top-down too, so the bitmap memory can be written
    // unchanged.
    ih.biHeight = -m_height;
    ih.biPlanes = 1;
    ih.biBitCount = 32;
    size_t bytes = (size_t)m_width * m_height * 4;
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof(fh) + sizeof(ih);
    fh.bfSize = (DWORD)(fh.bfOffBits + bytes);
    std::string out((const char*)&fh, sizeof(fh));
    out.append((const char*)&ih, sizeof(ih));
    out.append((const char*)m_bits, bytes);
    WriteBytes(path, out.data(), out.size());
    return true;
}

canvas::runs canvas::RowsWith(COLORREF colour, const RECT* area) const {
    GdiFlush();
    RECT a = area ? *area : client;
    runs r;
    // Rows 5, 6 and 9 give first 5, last 9 and the bands {5, 6} and {9, 9}. The right and bottom
    // of the area are excluded, and the area must lie inside the bitmap.
    for (int y = a.top; y < a.bottom; y++) {
        bool hit = false;
        // One matching pixel settles the row, so the scan stops there.
        for (int x = a.left; x < a.right && !hit; x++) hit = Pixel(x, y) == colour;
        if (!hit) continue;
        if (r.first < 0) r.first = y;
        if (!r.bands.empty() && r.bands.back().second == y - 1) r.bands.back().second = y;
        else r.bands.push_back({y, y});
        r.last = y;
    }
    return r;
}

canvas::runs canvas::ColumnsWith(COLORREF colour, const RECT* area) const {
    GdiFlush();
    RECT a = area ? *area : client;
    runs r;
    // The same scan with the axes swapped, so the bands are runs of neighbouring columns.
    for (int x = a.left; x < a.right; x++) {
        bool hit = false;
        for (int y = a.top; y < a.bottom && !hit; y++) hit = Pixel(x, y) == colour;
        if (!hit) continue;
        if (r.first < 0) r.first = x;
        if (!r.bands.empty() && r.bands.back().second == x - 1) r.bands.back().second = x;
        else r.bands.push_back({x, x});
        r.last = x;
    }
    return r;
}

int canvas::Count(COLORREF colour, const RECT* area) const {
    GdiFlush();
    RECT a = area ? *area : client;
    int n = 0;
    for (int y = a.top; y < a.bottom; y++)
        for (int x = a.left; x < a.right; x++) n += Pixel(x, y) == colour;
    return n;
}

int canvas::CountOther(std::initializer_list<COLORREF> colours, const RECT* area) const {
    GdiFlush();
    RECT a = area ? *area : client;
    int n = 0;
    for (int y = a.top; y < a.bottom; y++)
        for (int x = a.left; x < a.right; x++) {
            COLORREF p = Pixel(x, y);
            bool known = false;
            // A pixel is counted once, when it equals none of the colours; an empty list would
            // count the whole area.
            for (COLORREF c : colours) known = known || p == c;
            n += !known;
        }
    return n;
}

// ---------------------------------------------------------------------------------------------------------

lyric_config FixtureSettings() {
    lyric_config s;
    LOGFONTW f = {};
    // A negative height asks for the character height rather than the cell height, so a line comes
    // out taller than 16 pixels.
    f.lfHeight = -16;
    f.lfWeight = FW_NORMAL;
    f.lfCharSet = DEFAULT_CHARSET;
    // Without smoothing, the pixels of a letter have exactly the text colour, which the exact
    // comparisons in Count and RowsWith need.
    f.lfQuality = NONANTIALIASED_QUALITY;
    wcscpy(f.lfFaceName, L"DejaVu Sans");
    s.lyric_font = f;
    s.fallback_font = f;
    s.line_padding = 4;
    s.alignment = 1;
    s.horizontal_padding = 0;
    s.vertical_padding = 0;
    s.background_colour = kBackground;
    s.normal_colour = kNormal;
    s.highlight_colour = kHighlight;
    s.drop_shadow = false;
    s.fading = false;
    s.background_image = false;
    s.transparent_background = false;
    s.scroll_synced = true;
    return s;
}

std::vector<uint8_t> SolidBmp(int width, int height, COLORREF colour) {
    // BMP rows are padded to a multiple of 4 bytes: 50 pixels take 150 bytes and are stored in
    // 152.
    const int row = (width * 3 + 3) & ~3;
    const uint32_t header = 54, pixels = (uint32_t)row * height;
    std::vector<uint8_t> out(header + pixels, 0);
    // Writes the number byte by byte, lowest first, because the header fields do not start at
    // multiples of 4.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) out[at + i] = (uint8_t)(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, header + pixels);
    put32(10, header);
    put32(14, 40);
    put32(18, (uint32_t)width);
    // A positive height means the rows run bottom-up, which makes no difference for a picture in
    // one colour.
    put32(22, (uint32_t)height);
    // One plane and 24 bits per pixel. Both are 16-bit fields whose high byte is already zero.
    out[26] = 1;
    out[28] = 24;
    put32(34, pixels);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint8_t* p = &out[header + (size_t)y * row + x * 3];
            p[0] = GetBValue(colour);
            p[1] = GetGValue(colour);
            p[2] = GetRValue(colour);
        }
    return out;
}

void WriteBytes(const std::wstring& path, const void* data, size_t size) {
    // CREATE_ALWAYS empties an existing file, so a reused name keeps no tail of longer old data.
    // If the file cannot be opened, the function returns without a report.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD put = 0;
    // A size of 0 leaves an empty file, which the broken picture test needs.
    if (size) WriteFile(h, data, (DWORD)size, &put, nullptr);
    CloseHandle(h);
}

double WallSeconds() {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    // Both values become double before the division, which keeps the fraction of a second. Only
    // the difference of two calls has a meaning.
    return (double)t.QuadPart / (double)f.QuadPart;
}
