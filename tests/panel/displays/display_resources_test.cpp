// Every font, brush, bitmap, DC and region a display makes it gives back, over many displays and style
// changes; a frame makes none except the fade strips, which it frees before it returns. Counted through the
// displays' table of GDI calls (Wine's GetGuiResources reports nothing).
#include <gtest/gtest.h>
#include "display_harness.h"
#include "panel/displays/display_empty.h"
#include "panel/displays/display_format_string.h"
#include "panel/displays/display_lyrics.h"
#include "panel/displays/display_text.h"

namespace {

// Checks that displays give back the GDI objects they create, by swapping their table of GDI calls
// for versions that keep a running tally. Each counted call forwards to the real function and adds
// or subtracts one by the type of the handle, so balanced use brings the live counts back to zero.
// The fixture installs the table before a test and restores it afterwards, and the displays must
// be created and destroyed in between. One test runs many displays through changing styles, the
// other compares the tally before and after single frames.
struct gdi_tally {
    int fonts = 0, brushes = 0, bitmaps = 0, dcs = 0, regions = 0;
    int made = 0;  // creations of any kind
    // The total of creations is left out on purpose: it only grows, so a frame that makes and
    // frees a strip still compares equal, and the test checks that total separately.
    bool operator==(const gdi_tally& o) const {
        return fonts == o.fonts && brushes == o.brushes && bitmaps == o.bitmaps && dcs == o.dcs && regions == o.regions;
    }
};
gdi_tally g_live;

void Count(HGDIOBJ h, int step) {
    // A failed creation returns null and must not count as a live object.
    if (!h) return;
    switch (GetObjectType(h)) {
    case OBJ_FONT: g_live.fonts += step; break;
    case OBJ_BRUSH: g_live.brushes += step; break;
    case OBJ_BITMAP: g_live.bitmaps += step; break;
    case OBJ_REGION: g_live.regions += step; break;
    case OBJ_MEMDC: case OBJ_DC: g_live.dcs += step; break;
    }
    if (step > 0) g_live.made++;
}
template <class H>
H Made(H h) {
    Count(h, +1);
    return h;
}
HFONT WINAPI CountedFont(const LOGFONTW* f) { return Made(CreateFontIndirectW(f)); }
HBRUSH WINAPI CountedBrush(COLORREF c) { return Made(CreateSolidBrush(c)); }
HDC WINAPI CountedDc(HDC reference) { return Made(CreateCompatibleDC(reference)); }
HBITMAP WINAPI CountedBitmap(HDC dc, int w, int h) { return Made(CreateCompatibleBitmap(dc, w, h)); }
HRGN WINAPI CountedRegion(int l, int t, int r, int b) { return Made(CreateRectRgn(l, t, r, b)); }
BOOL WINAPI CountedDelete(HGDIOBJ h) {
    // Counted before the delete, because GetObjectType can tell the kind only while the handle
    // still exists.
    Count(h, -1);
    return DeleteObject(h);
}
BOOL WINAPI CountedDeleteDc(HDC dc) {
    Count(dc, -1);
    return DeleteDC(dc);
}
int WINAPI CountedWindowRegion(HWND w, HRGN r, BOOL redraw) {
    Count(r, -1);  // the window owns it now
    return SetWindowRgn(w, r, redraw);
}

class ResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = &display_host::get();
        // The real table has to be saved before it is replaced, or TearDown would put the counting
        // one back.
        saved = DisplayGdi();
        DisplayGdi() = {&CountedFont, &CountedBrush, &CountedDc, &CountedBitmap, &CountedRegion, &CountedDelete,
                        &CountedDeleteDc, &CountedWindowRegion};
        g_live = gdi_tally();
        track = host->Track(L"res.mp3", "title=T\nartist=A\nlength=100\n@art.front=res.bmp\n");
        std::vector<uint8_t> bmp = SolidBmp(30, 20, RGB(9, 90, 200));
        WriteBytes(host->scratch + L"\\res.bmp", bmp.data(), bmp.size());
        host->PlayAt(track, 12);
    }
    // Runs after the test body has ended, so displays that are locals there have already released
    // their objects through the counting table.
    void TearDown() override { DisplayGdi() = saved; }

    display_host* host = nullptr;
    display_gdi_calls saved{};
    metadb_handle_ptr track;
    canvas area{200, 160};
};

TEST_F(ResourceTest, DisplaysGiveBackAllTheyMake) {
    lyric_config settings = FixtureSettings();
    host->sheet.Parse(L"[00:10]one two three four five\n[00:14]two\n[00:18]three\n");
    std::unique_ptr<CDisplayBase> current;
    for (int round = 0; round < 40; round++) {
        // The different periods mix the styles from round to round. Round 7, for example, builds a
        // CDisplayText (7 % 4 = 3) with an opaque background, a background image not taken from
        // the file, fading (7 % 5 = 2) and a drop shadow.
        settings.transparent_background = round % 2 == 0;
        settings.background_image = round % 3 != 0;
        settings.image_from_file = round % 4 == 0;
        settings.image_file = host->scratch + L"\\res.bmp";
        settings.fading = round % 5 < 3;
        settings.drop_shadow = round % 2 == 1;
        CDisplayBase* next = nullptr;
        switch (round % 4) {
        case 0: next = new CDisplayName(host->window, area.dc(), &area.client, &area.text, track, &settings); break;
        case 1: next = new CDisplayFormatString(host->window, area.dc(), &area.client, &area.text, track, &settings); break;
        case 2:
            next = new CDisplayLyrics(host->window, area.dc(), &area.client, &area.text, &host->sheet, track, &settings,
                                      false, 0);
            break;
        case 3:
            next = new CDisplayText(host->window, area.dc(), &area.client, &area.text, &host->sheet, track, &settings, false,
                                    0);
            break;
        }
        current.reset(next);  // built before the old one goes, as the window does
        for (int frame = 0; frame < 3; frame++) {
            current->Update();
            current->Draw(frame % 2 == 0);
        }
        // A new colour each round, set before UpdateBrush, so that the brush has a reason to be
        // replaced while the display lives.
        settings.background_colour = RGB(round, 0, 64);
        current->UpdateBrush();
        current->UpdateFont();
        current->CopyParentBackground(true, nullptr);
        // Made and deleted with the plain GDI calls, so it never enters the tally. A display that
        // deleted it through its table would push the region count below zero and fail the check
        // at the end.
        HRGN damaged = CreateRectRgn(10, 10, 60, 40);  // the window's, as a full paint's update region
        current->CopyParentBackground(false, damaged);
        DeleteObject(damaged);
        current->LoadBackgroundImage(track);
        current->Draw(false);
    }
    // The last display is still alive after the loop and has to go before the counts can be zero.
    current.reset();
    EXPECT_EQ(g_live.fonts, 0);
    EXPECT_EQ(g_live.brushes, 0);
    EXPECT_EQ(g_live.bitmaps, 0);
    EXPECT_EQ(g_live.dcs, 0);
    EXPECT_EQ(g_live.regions, 0);
    // Zero counts would also come out if the displays bypassed the table; this shows that they
    // went through it.
    EXPECT_GT(g_live.made, 100) << "the counting table was in use";
}

TEST_F(ResourceTest, AFrameMakesNothingButTheFadeStrips) {
    lyric_config settings = FixtureSettings();
    host->sheet.Parse(L"[00:10]one two three four five\n[00:14]two\n[00:18]three\n");
    for (bool fading : {false, true}) {
        settings.fading = fading;
        CDisplayLyrics d(host->window, area.dc(), &area.client, &area.text, &host->sheet, track, &settings, false, 0);
        for (double t : {12.0, 12.5, 13.0}) {
            host->PlayAt(track, t);
            // Taken after the display is built, so its own fonts, brushes and bitmaps are in both
            // tallies and only what the frame does shows as a difference.
            const gdi_tally before = g_live;
            d.Update();
            ASSERT_EQ(d.Draw(true), draw_frame);
            EXPECT_TRUE(g_live == before) << "freed within the frame";
            EXPECT_EQ(g_live.made - before.made, fading ? 4 : 0) << "two strips of a DC and a bitmap each";
        }
    }
}

}  // namespace
