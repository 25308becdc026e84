// What the display tests and the benchmark paint with: the in-process stand-in player with this program as
// its component, a visible frame with a stand-in lyrics window in it (it parses its sheet again on
// WM_LYRIC_SET_TEXT, as the real window does), a canvas (a memory DC over a 32-bit DIB whose pixels can be
// read) and the fixture settings: a non-antialiased 16 px font and three pure colours.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "fb/services.h"
#include "config/lyric_config.h"
#include "search/lyric_sheet.h"

namespace host {
class player_host;
}

constexpr COLORREF kBackground = RGB(0, 0, 64);
constexpr COLORREF kNormal = RGB(0, 255, 0);
constexpr COLORREF kHighlight = RGB(255, 0, 0);
constexpr COLORREF kFramePattern = RGB(10, 200, 30);  // what the frame paints under the lyrics window

struct display_host {
    static display_host& get();
    static void shutdown();

    host::player_host* player = nullptr;
    HWND frame = nullptr;
    HWND window = nullptr;  // the stand-in lyrics window, a child of frame
    lyric_sheet sheet;      // the window's sheet
    int set_text_count = 0;
    std::wstring last_text;
    std::wstring scratch;  // a folder for tracks and images

    // A local track in the scratch folder described by the sidecar lines in tags.
    metadb_handle_ptr Track(const std::wstring& name, const std::string& tags);
    // Plays track (when not playing it already) and seeks to seconds.
    void PlayAt(const metadb_handle_ptr& track, double seconds);
    void Stop();
    void Pump();
};

class canvas {
public:
    canvas(int width, int height);
    ~canvas();
    canvas(const canvas&) = delete;
    canvas& operator=(const canvas&) = delete;

    HDC dc() const { return m_dc; }
    // The window's rectangles, as the displays read them.
    RECT client{};
    RECT text{};
    void SetPadding(int horizontal, int vertical);
    void Resize(int width, int height);  // a new bitmap; the rectangles follow

    COLORREF Pixel(int x, int y) const;
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    void Fill(COLORREF colour);
    bool SaveBmp(const std::wstring& path) const;

    // Rows (and columns) holding at least one pixel of exactly colour, inside area (default: everything).
    struct runs {
        int first = -1, last = -1;             // first and last such row; -1 when none
        std::vector<std::pair<int, int>> bands;  // runs of consecutive such rows [from, to]
    };
    runs RowsWith(COLORREF colour, const RECT* area = nullptr) const;
    runs ColumnsWith(COLORREF colour, const RECT* area = nullptr) const;
    int Count(COLORREF colour, const RECT* area = nullptr) const;
    // Pixels in area that are none of the given colours.
    int CountOther(std::initializer_list<COLORREF> colours, const RECT* area = nullptr) const;

private:
    void Create(int width, int height);
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    uint32_t* m_bits = nullptr;
    int m_width = 0, m_height = 0;
    int m_hpad = 0, m_vpad = 0;
};

// The fixture settings: paddings 0, line padding 4, centred, DejaVu Sans 16 px without antialiasing for
// both fonts, background, normal and highlight colours as above, no shadow, fading or image.
lyric_config FixtureSettings();
// Writes a BMP of width x height in one colour (24-bit, bottom-up).
std::vector<uint8_t> SolidBmp(int width, int height, COLORREF colour);
void WriteBytes(const std::wstring& path, const void* data, size_t size);
// Seconds of wall time since an arbitrary start.
double WallSeconds();
