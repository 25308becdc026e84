// What the displays cost per frame at 25 frames a second, with the default settings (default font, a colour
// background, no fades, centred lines) at 400x600: a tick that draws nothing, a drawn frame of a synced
// lyric, 300 lines of plain text; and the GDI objects a frame makes. Medians and 95th percentiles.
#include <cstdio>
#include <cstring>
#include <functional>
#include "bench_timer.h"
#include "display_harness.h"
#include "panel/displays/display_format_string.h"
#include "panel/displays/display_lyrics.h"
#include "panel/displays/display_text.h"

namespace {

// Shared by the counting functions below and never reset; Measure takes the difference around its
// runs. Only creations are counted, not deletions.
int g_made = 0;
// This and the next four stand in for the GDI calls of the same signature: the comma expression
// adds one to the counter, then returns the real object. A failed creation is counted too.
HFONT WINAPI CountedFont(const LOGFONTW* f) { return g_made++, CreateFontIndirectW(f); }
HBRUSH WINAPI CountedBrush(COLORREF c) { return g_made++, CreateSolidBrush(c); }
HDC WINAPI CountedDc(HDC r) { return g_made++, CreateCompatibleDC(r); }
HBITMAP WINAPI CountedBitmap(HDC dc, int w, int h) { return g_made++, CreateCompatibleBitmap(dc, w, h); }
HRGN WINAPI CountedRegion(int l, int t, int r, int b) { return g_made++, CreateRectRgn(l, t, r, b); }

// Times are in milliseconds.
struct figures {
    double median, p95;
    double made_per_frame;
};

// Times each run separately and passes its index to the step, so a step can move the playback
// position from frame to frame. At least one run is required, because the count is a divisor and
// the percentile reads an element.
figures Measure(int runs, const std::function<void(int)>& step) {
    std::vector<double> times;
    int made_before = g_made;
    for (int i = 0; i < runs; i++) {
        double start = bench_now_ms();
        step(i);
        // GDI may batch drawing calls; flushing inside the timed span charges their cost to the
        // run that made them.
        GdiFlush();
        times.push_back(bench_now_ms() - start);
    }
    double made = (double)(g_made - made_before) / runs;
    std::sort(times.begin(), times.end());
    // The percentile is read by position and so needs the sorted list: with 2000 runs it is
    // element 1900, with 300 runs element 285.
    return {bench_median(times), times[(size_t)(times.size() * 0.95)], made};
}

// A target of 0 means that there is none, and the verdict is left out. A missed target is only
// printed and does not change the exit code.
void Report(const char* what, const figures& f, double target) {
    printf("%-52s median %.4f ms  p95 %.4f ms  GDI objects made per frame %.1f", what, f.median, f.p95, f.made_per_frame);
    if (target > 0) printf("  (target %s %.2f ms: %s)", "<=", target, f.median <= target ? "met" : "MISSED");
    printf("\n");
    // Shows each result as soon as it is ready, even when the output goes to a pipe or a file.
    fflush(stdout);
}

// Paints four panels of 300x240 side by side into one picture for a person to look at: a synced lyric with
// its highlight, shadow and fades; plain text; the fallback text with colour codes; the cover art behind a
// synced lyric.
void Snapshot(const std::wstring& file) {
    display_host& host = display_host::get();
    // One panel is reused for all four pictures, and each is copied to its own 300 pixel column of
    // the sheet: 4 * 300 = 1200.
    canvas panel(300, 240), sheet(1200, 240);
    metadb_handle_ptr track = host.Track(L"snap.mp3", "title=Snapshot\nartist=The Band\nalbum=Pictures\nlength=200\n"
                                                      "@art.front=snap.bmp\n");
    std::vector<uint8_t> art = SolidBmp(64, 48, RGB(30, 60, 160));
    // The file name must match the @art.front tag above, and the file must exist before the last
    // display looks for the cover.
    WriteBytes(host.scratch + L"\\snap.bmp", art.data(), art.size());
    lyric_config settings;
    settings.line_padding = 6;
    settings.highlight_colour = RGB(200, 30, 30);
    std::wstring lrc;
    const wchar_t* words[] = {L"First line of the song", L"Second line, a little longer so that it wraps in two rows",
                              L"Third line", L"Fourth line", L"Fifth line", L"Sixth line", L"Seventh line",
                              L"Eighth line", L"Ninth line", L"Tenth line"};
    // Stamps run from 10 s to 46 s in steps of 4 s. Position 16 below therefore falls in the
    // second line, from 14 s to 18 s, which is the one long enough to wrap.
    for (int i = 0; i < 10; i++) lrc += L"[00:" + std::to_wstring(10 + 4 * i) + L".00]" + words[i] + L"\n";
    // Update comes before Draw so that the drawing uses the current position. Slot 2, for example,
    // lands at x = 600.
    auto paint = [&](CDisplayBase& d, int slot) {
        d.Update();
        d.Draw(false);
        GdiFlush();
        BitBlt(sheet.dc(), slot * 300, 0, 300, 240, panel.dc(), 0, 0, SRCCOPY);
    };
    host.sheet.Parse(lrc);
    host.PlayAt(track, 16);
    settings.fading = true;
    settings.drop_shadow = true;
    {
        // Each display lives in its own block because it is given the addresses of the shared
        // settings and sheet; it is gone before these are changed for the next picture.
        CDisplayLyrics d(host.window, panel.dc(), &panel.client, &panel.text, &host.sheet, track, &settings, false, 0);
        paint(d, 0);
    }
    settings.drop_shadow = false;
    settings.fading = false;
    host.sheet.Parse(L"Plain lyric without time stamps\nSecond plain line\n\nAfter an empty line\nAnd the last one");
    {
        CDisplayText d(host.window, panel.dc(), &panel.client, &panel.text, &host.sheet, track, &settings, false, 0);
        paint(d, 1);
    }
    // The coloured words name the colour to be seen, which shows the digit order to be blue,
    // green, red: FF0000 is blue and 0000FF is red. The letter after $char(1) sets the alignment
    // of its line.
    settings.fallback_script = "$char(1)CArtist: %artist%$crlf()$char(1)CTitle: %title%$crlf()$char(1)C"
                               "$char(3)FF0000$char(3)blue $char(3)00A000$char(3)green $char(3)0000FF$char(3)red$crlf()"
                               "$char(1)Rright$crlf()left";
    {
        CDisplayFormatString d(host.window, panel.dc(), &panel.client, &panel.text, track, &settings);
        paint(d, 2);
    }
    settings.background_image = true;
    // The cover is 4:3 and the panel 5:4, so keeping the aspect makes a visible difference.
    settings.keep_aspect = true;
    // Parsed again because the plain lyric replaced the synced one in the shared sheet.
    host.sheet.Parse(lrc);
    {
        CDisplayLyrics d(host.window, panel.dc(), &panel.client, &panel.text, &host.sheet, track, &settings, false, 0);
        paint(d, 3);
    }
    sheet.SaveBmp(file);
}

}  // namespace

int main(int argc, char** argv) {
    // Taken before the counting functions are installed, as the snapshot needs no figures.
    if (argc == 3 && strcmp(argv[1], "--snapshot") == 0) {
        Snapshot(fb_utf16(argv[2]));
        display_host::shutdown();
        return 0;
    }
    display_host& host = display_host::get();
    // Replaced before any display is constructed, so objects made in constructors and in frames
    // both pass through the counters. The buffer set up below calls GDI directly and stays out of
    // the count.
    DisplayGdi().create_font = &CountedFont;
    DisplayGdi().create_solid_brush = &CountedBrush;
    DisplayGdi().create_compatible_dc = &CountedDc;
    DisplayGdi().create_compatible_bitmap = &CountedBitmap;
    DisplayGdi().create_rect_region = &CountedRegion;

    // The window's off-screen buffer as the lyrics window makes it: compatible with its window DC.
    const int width = 400, height = 600;
    SetWindowPos(host.window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    HDC window_dc = GetDC(host.window);
    HDC memory = CreateCompatibleDC(window_dc);
    HBITMAP buffer = CreateCompatibleBitmap(window_dc, width, height);
    // The original bitmap is kept because the buffer can be deleted only after it has been
    // selected out of the DC.
    HGDIOBJ stock = SelectObject(memory, buffer);
    RECT client = {0, 0, width, height}, text = client;

    lyric_config settings;  // the defaults
    metadb_handle_ptr track = host.Track(L"bench.mp3", "title=Bench\nartist=Mark\nlength=240\n");
    host.PlayAt(track, 0);

    std::wstring lrc;
    for (int i = 0; i < 60; i++) {
        wchar_t stamp[32];
        swprintf(stamp, 32, L"[%02d:%02d.00]", (4 * i) / 60, (4 * i) % 60);
        lrc += stamp + std::wstring(L"Line number ") + std::to_wstring(i) + L" of a synced lyric, long enough to wrap\n";
    }
    host.sheet.Parse(lrc);
    {
        CDisplayLyrics lyrics(host.window, memory, &client, &text, &host.sheet, track, &settings, false, 0);
        host.PlayAt(track, 101);
        lyrics.Update();
        // One full frame is drawn first at a fixed position, so the Update calls measured next
        // find the same position each time and have nothing new to draw.
        lyrics.Draw(true);
        Report("synced: tick that draws nothing (Update only)", Measure(2000, [&](int) { lyrics.Update(); }), 0.05);
        Report("synced: drawn frame (Update + Draw)", Measure(500, [&](int i) {
                   // A step of 0.04 s is one frame at 25 a second. The 500 frames run from 100 s
                   // to 119.96 s and so cross several line changes as well as the frames between
                   // them.
                   host.PlayAt(track, 100 + 0.04 * i);
                   lyrics.Update();
                   lyrics.Draw(true);
               }), 2.0);
        Report("synced: drawn frame + copy to the window", Measure(300, [&](int i) {
                   host.PlayAt(track, 120 + 0.04 * i);
                   lyrics.Update();
                   lyrics.Draw(true);
                   // The copy is measured apart from the drawing, so its share shows as the
                   // difference from the figure above.
                   BitBlt(window_dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
               }), 0);
    }
    settings.fading = true;
    {
        // A new display is built after fading is switched on, and it covers the same stretch from
        // 100 s as the run without fading.
        CDisplayLyrics faded(host.window, memory, &client, &text, &host.sheet, track, &settings, false, 0);
        Report("synced with fading on: drawn frame", Measure(300, [&](int i) {
                   host.PlayAt(track, 100 + 0.04 * i);
                   faded.Update();
                   faded.Draw(true);
               }), 0);
    }
    settings.fading = false;

    std::wstring plain;
    for (int i = 0; i < 300; i++) plain += L"Plain line " + std::to_wstring(i) + L" of a lyric without time stamps\n";
    host.sheet.Parse(plain);
    {
        CDisplayText text_display(host.window, memory, &client, &text, &host.sheet, track, &settings, false, 0);
        host.PlayAt(track, 60);
        text_display.Update();
        text_display.Draw(true);
        Report("unsynced 300 lines: tick that draws nothing", Measure(2000, [&](int) { text_display.Update(); }), 0.05);
        Report("unsynced 300 lines: drawn frame (Update + Draw)", Measure(300, [&](int i) {
                   // Steps of half a second take 300 frames from 60 s to 209.5 s, so a large part
                   // of the text passes through the panel before the track's end at 240 s.
                   host.PlayAt(track, 60 + 0.5 * i);
                   text_display.Update();
                   text_display.Draw(true);
               }), 4.0);
        // What the kept rows save: wrapping all 300 lines afresh (one measuring call per line), which a frame
        // does only when the text, the font, the width or the alignment changed.
        display_rows rows;
        Report("unsynced 300 lines: wrapping every line afresh", Measure(300, [&](int) {
                   for (const lyric_line& line : host.sheet.lines) {
                       // Cleared for every line, so the list holds the rows of one line only and
                       // its growth does not distort the figure.
                       rows.clear();
                       text_display.WrapLine(line.text, rows, &MeasureTextPrefixes);
                   }
               }), 0);
    }
    {
        CDisplayFormatString fallback(host.window, memory, &client, &text, track, &settings);
        // Draws once before timing, so the first-time work stays out of the tick figure.
        fallback.Draw(false);
        Report("fallback: tick that draws nothing", Measure(2000, [&](int) { fallback.Update(); }), 0.05);
        Report("fallback: drawn frame (format + Draw)", Measure(200, [&](int) { fallback.Draw(true); }), 0);
    }

    // The order matters: the buffer is released from the DC before it is deleted, and the window's
    // DC is given back while the host window still exists.
    SelectObject(memory, stock);
    DeleteObject(buffer);
    DeleteDC(memory);
    ReleaseDC(host.window, window_dc);
    display_host::shutdown();
    return 0;
}
