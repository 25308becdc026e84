// What all displays share: room, background sources (brush, parent copy, image file, cover art), fades,
// shadow and fonts.
#include <gtest/gtest.h>
#include "display_harness.h"
#include "host.h"
#include "host_album_art.h"
#include "panel/displays/display_empty.h"
#include "panel/displays/display_format_string.h"
#include "panel/displays/display_lyrics.h"
#include "panel/displays/display_text.h"
#include "panel/displays/fade_buffer.h"
#include "wpf/helpers/fonts.h"

namespace {

// Three different channel values, so a mix-up of red and blue on the way from the file to the
// canvas would show.
constexpr COLORREF kShade = RGB(200, 100, 50);

// Stands in for the font creation call and always fails, for the fallback test at the end.
HFONT WINAPI NoFont(const LOGFONTW*) { return nullptr; }

// The player and its window are shared by all tests through display_host::get(), while settings
// and canvas are new for each one. Whatever a test changes on the host has to be put back, or the
// next test sees it.
class DisplayBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = &display_host::get();
        settings = FixtureSettings();
        host->sheet.Clear();
    }
    // One test removes the cover art stub from the shared player; this brings it back even when
    // that test fails halfway.
    void TearDown() override { host::reset_album_art_stub(*host->player); }
    // The display gets pointers to this fixture's canvas and settings, not copies, so a test can
    // change a setting on a living display. Displays are locals of the tests and so die before the
    // canvas they draw on.
    std::unique_ptr<CDisplayName> Name(const metadb_handle_ptr& track = metadb_handle_ptr()) {
        return std::make_unique<CDisplayName>(host->window, area.dc(), &area.client, &area.text, track, &settings);
    }
    // Returns the full path for the image file setting. The cover art test ignores it, because its
    // tags name the pictures by file name alone.
    std::wstring Image(const std::wstring& name, const std::vector<uint8_t>& bytes) {
        std::wstring path = host->scratch + L"\\" + name;
        WriteBytes(path, bytes.data(), bytes.size());
        return path;
    }
    // Compares channel by channel; blending may round a half either way, so exact equality would
    // be too strict.
    bool Near(COLORREF a, COLORREF b, int tolerance) {
        return abs(GetRValue(a) - GetRValue(b)) <= tolerance && abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
               abs(GetBValue(a) - GetBValue(b)) <= tolerance;
    }

    display_host* host = nullptr;
    lyric_config settings;
    canvas area{100, 100};
};

TEST_F(DisplayBaseTest, NoRoomDrawsTheBackgroundAlone) {
    // A panel too low or too narrow for a row shows its background, never an unpainted (black) buffer.
    metadb_handle_ptr track = host->Track(L"room.mp3", "title=Room\nlength=100\n");
    host->PlayAt(track, 1);
    host->sheet.Parse(L"[00:00]synced line\n");
    lyric_sheet plain;
    plain.Parse(L"plain line\n");
    struct shape {
        const char* name;
        int width, height, hpad, vpad;
    };
    // Each shape leaves too little for a row in its own way: 12 pixels of height, 100 - 2 * 45 =
    // 10 pixels between the paddings, 15 pixels of width, and a text width below zero, 100 - 2 *
    // 60 = -20.
    const shape shapes[] = {{"300x12", 300, 12, 0, 0}, {"padding", 100, 100, 0, 45}, {"narrow", 15, 100, 0, 0},
                            {"padding wider than the panel", 100, 100, 60, 0}};
    for (const shape& sh : shapes) {
        area.Resize(sh.width, sh.height);
        area.SetPadding(sh.hpad, sh.vpad);
        std::vector<std::pair<const char*, std::unique_ptr<CDisplayBase>>> displays;
        displays.emplace_back("name", Name(track));
        displays.emplace_back("fallback", std::make_unique<CDisplayFormatString>(host->window, area.dc(), &area.client,
                                                                                 &area.text, track, &settings));
        displays.emplace_back("synced", std::make_unique<CDisplayLyrics>(host->window, area.dc(), &area.client, &area.text,
                                                                         &host->sheet, track, &settings, false, 0));
        displays.emplace_back("plain", std::make_unique<CDisplayText>(host->window, area.dc(), &area.client, &area.text,
                                                                      &plain, track, &settings, false, 0));
        for (auto& [kind, d] : displays) {
            // Black is painted first so that any pixel the display leaves out is counted below.
            // The result draw_nothing speaks of the text only; the background must be there all
            // the same.
            area.Fill(RGB(0, 0, 0));
            EXPECT_FALSE(d->HasRoom()) << sh.name << " " << kind;
            d->Update();
            EXPECT_EQ(d->Draw(false), draw_nothing) << sh.name << " " << kind;
            EXPECT_EQ(area.CountOther({kBackground}), 0) << sh.name << " " << kind << ": the background fills it";
        }
    }
    // The counter-check: with the room back, the same kind of display reports a frame. It has no
    // track here, so the frame holds nothing but background.
    area.Resize(100, 100);
    area.SetPadding(0, 0);
    auto d = Name();
    EXPECT_EQ(d->Draw(false), draw_frame);
    EXPECT_EQ(area.CountOther({kBackground}), 0) << "only the background";
}

// A 200x100 picture kept in aspect becomes 100x50 on the 100x100 canvas, centred on rows 25 to 74.
// Rows 24, 25, 74 and 75 are left unchecked, since scaling may blend the picture's edge there.
TEST_F(DisplayBaseTest, ImageFileKeptInAspectOrStretched) {
    settings.background_image = true;
    settings.image_from_file = true;
    settings.image_file = Image(L"wide.bmp", SolidBmp(200, 100, kShade));
    settings.keep_aspect = true;
    auto d = Name();
    // Ready straight after construction, so the constructor itself loads the picture.
    ASSERT_TRUE(d->ImageReady());
    ASSERT_EQ(d->Draw(false), draw_frame);
    for (int y = 0; y < 100; y++) {
        COLORREF p = area.Pixel(50, y);
        if (y >= 26 && y <= 73) {
            EXPECT_EQ(p, kShade) << "row " << y;
        } else if (y <= 23 || y >= 76) {
            EXPECT_EQ(p, kBackground) << "row " << y;
        }
    }
    settings.keep_aspect = false;
    // Loaded again after the setting has changed. Stretched, the picture loses its 2:1 shape and
    // covers all 10,000 pixels.
    d->LoadBackgroundImage(metadb_handle_ptr());
    d->Draw(false);
    EXPECT_EQ(area.Count(kShade), 100 * 100);
}

// A picture that cannot be read must not cost the panel its frame: Draw still reports one, filled
// with the background colour. Sixty bytes reach just past the usual 54 bytes of BMP headers, so
// that file looks valid until its pixels are read.
TEST_F(DisplayBaseTest, BadImageFilesGiveTheBackground) {
    settings.background_image = true;
    settings.image_from_file = true;
    std::vector<uint8_t> whole = SolidBmp(40, 40, kShade);
    const std::vector<uint8_t> bad[] = {
        std::vector<uint8_t>(whole.begin(), whole.begin() + 60),  // truncated
        {},                                                        // empty
        std::vector<uint8_t>(400, 'x'),                            // no picture
    };
    int n = 0;
    for (const auto& bytes : bad) {
        settings.image_file = Image(L"bad" + std::to_wstring(n++) + L".bmp", bytes);
        const double start = WallSeconds();
        auto d = Name();
        EXPECT_EQ(d->Draw(false), draw_frame);
        // A generous limit that only catches a decoder hanging on broken data. The failure text
        // below counts from 1, so "file 1" is bad0.bmp.
        EXPECT_LT(WallSeconds() - start, 10.0);
        EXPECT_EQ(area.CountOther({kBackground}), 0) << "file " << n;
    }
    settings.image_file = host->scratch + L"\\missing.bmp";
    auto d = Name();
    d->Draw(false);
    EXPECT_EQ(area.CountOther({kBackground}), 0);
}

TEST_F(DisplayBaseTest, CoverArtAtHalfStrengthFromTheFirstPictureFound) {
    settings.background_image = true;
    settings.image_from_file = false;
    settings.background_colour = RGB(255, 255, 255);
    Image(L"black.bmp", SolidBmp(20, 20, RGB(0, 0, 0)));
    Image(L"red.bmp", SolidBmp(20, 20, RGB(255, 0, 0)));
    Image(L"junk.bmp", std::vector<uint8_t>(300, 'j'));
    struct art_case {
        const char* tags;
        bool ready;
        COLORREF centre;
    };
    // Front goes before back, a missing front falls through to the disc, and an icon alone will
    // do. Half strength over white gives (255 + 0) / 2 = 128 for black and (255 + 128) / 2 = 192
    // for the grey stub, rounded up. A picture that is found but unreadable ends the search:
    // neither the stub nor another picture takes its place.
    const art_case cases[] = {
        {"@art.front=black.bmp\n@art.back=red.bmp\n", true, RGB(128, 128, 128)},
        {"@art.front=missing.bmp\n@art.disc=red.bmp\n", true, RGB(255, 128, 128)},
        {"@art.icon=red.bmp\n", true, RGB(255, 128, 128)},
        {"@art.back=black.bmp\n", true, RGB(128, 128, 128)},
        {"title=no art\n", true, RGB(192, 192, 192)},  // the stub, grey 128 at half strength
        {"@art.front=junk.bmp\n", false, RGB(255, 255, 255)},
    };
    int n = 0;
    for (const art_case& c : cases) {
        metadb_handle_ptr track = host->Track(L"art" + std::to_wstring(n++) + L".mp3", c.tags);
        auto d = Name(track);
        EXPECT_EQ(d->ImageReady(), c.ready) << c.tags;
        d->Draw(false);
        EXPECT_TRUE(Near(area.Pixel(50, 50), c.centre, 1)) << c.tags << std::hex << " got " << area.Pixel(50, 50);
    }
    // Without a stub a track without art has no image; the frame falls back to the brush.
    host::set_album_art_stub(*host->player, L"");
    auto d = Name(host->Track(L"bare.mp3", "title=bare\n"));
    EXPECT_FALSE(d->ImageReady());
    d->Draw(false);
    // The white here is the background colour set at the top of this test, so the whole canvas
    // comes from the brush.
    EXPECT_EQ(area.Count(RGB(255, 255, 255)), 100 * 100);
}

TEST_F(DisplayBaseTest, TransparentBackgroundCopiesTheParent) {
    settings.transparent_background = true;
    area.Resize(320, 240);
    // The parent must really be painted before its pixels can be copied, so the redraw is forced
    // at once and the messages are pumped.
    RedrawWindow(host->frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    host->Pump();
    auto d = Name();
    d->Draw(false);
    // Nine tenths of the 76,800 pixels, that is more than 69,120, have to show the frame's
    // pattern.
    EXPECT_GT(area.Count(kFramePattern), 320 * 240 * 9 / 10) << "the frame's pixels under the window";

    ShowWindow(host->window, SW_HIDE);
    // A colour used nowhere else, so pixels left over from the copy above cannot pass for a new
    // drawing.
    area.Fill(RGB(1, 2, 3));
    auto hidden = Name();
    hidden->Draw(false);
    // Shown again before the check, because the later tests share this window.
    ShowWindow(host->window, SW_SHOW);
    EXPECT_EQ(area.Count(kBackground), 320 * 240) << "no copy of a hidden window: the brush";
}

TEST_F(DisplayBaseTest, FadesBlendTheEdgesOfTheText) {
    area.Resize(320, 240);
    settings.scroll_unsynced = false;
    std::wstring text;
    // Forty rows are far more than 240 pixels can hold, so text reaches into both the top and the
    // bottom strip, and scrolling is off to keep it there.
    for (int i = 0; i < 40; i++) text += L"HHHHHHHH\n";
    host->sheet.Parse(text);
    RECT top_strip = {0, 0, 320, 30}, bottom_strip = {0, 210, 320, 240};
    auto plain = std::make_unique<CDisplayText>(host->window, area.dc(), &area.client, &area.text, &host->sheet,
                                                metadb_handle_ptr(), &settings, false, 0);
    plain->Update();
    plain->Draw(false);
    // Without a fade both strips hold text at full strength. The zero counts further down would
    // prove nothing without this.
    ASSERT_GT(area.Count(kNormal, &top_strip), 0);
    ASSERT_GT(area.Count(kNormal, &bottom_strip), 0);

    settings.fading = true;
    settings.fade_height_manual = true;
    // The same 30 pixels as the two strips measured here, so full-strength text may start again
    // right below the upper one.
    settings.fade_height = 30;
    auto faded = std::make_unique<CDisplayText>(host->window, area.dc(), &area.client, &area.text, &host->sheet,
                                                metadb_handle_ptr(), &settings, false, 0);
    faded->Update();
    faded->Draw(false);
    RECT row0 = {0, 0, 320, 1};
    EXPECT_EQ(area.CountOther({kBackground}, &row0), 0) << "the top row is the background";
    EXPECT_EQ(area.Count(kNormal, &top_strip), 0) << "no text at full strength in the strip";
    EXPECT_GT(area.CountOther({kBackground}, &top_strip), 0) << "but blended text";
    EXPECT_EQ(area.Count(kNormal, &bottom_strip), 0);
    // Starts ten pixels inside both fades, where the text has to keep its full colour.
    RECT middle = {0, 40, 320, 200};
    EXPECT_GT(area.Count(kNormal, &middle), 0);
}

TEST_F(DisplayBaseTest, FadeStripEdges) {
    canvas strip(50, 300);
    display_brush brush(CreateSolidBrush(kBackground));
    struct fade_case {
        int height;
        bool top;
        bool ok;
    };
    // A height of 0 is refused, and one row is the smallest strip that works. The 300-row case
    // must stay last, because the checks after the loop read what it left on the canvas.
    const fade_case cases[] = {{0, true, false}, {1, true, true}, {1, false, true}, {300, true, true}};
    for (const fade_case& c : cases) {
        strip.Fill(kNormal);
        CFadeBuffer fade;
        fade.Create(strip.dc(), strip.dc(), 0, 0, 50, c.height);
        EXPECT_EQ(fade.Fade(c.top, false, nullptr, brush.get()), c.ok) << c.height;
        fade.Release();
        if (!c.ok) continue;
        // With a height of 1 the strip's first row is also its last, so pixel row 0 shows the
        // value each direction starts from: background alone at the top, almost nothing of it at
        // the bottom.
        if (c.top) EXPECT_EQ(strip.Pixel(10, 0), kBackground) << "alpha 0 at the top";
        else EXPECT_TRUE(Near(strip.Pixel(10, 0), RGB(0, 254, 0), 1)) << "alpha 254 at the bottom strip's top";
    }
    // 300 rows asked: 255 faded, the rest untouched.
    EXPECT_NE(strip.Pixel(10, 254), kNormal);
    // The top fade gains one step of alpha per row, from 0 in row 0 to 254 in row 254, and stops
    // there. Row 255 would be fully opaque and keeps its pixels.
    EXPECT_EQ(strip.Pixel(10, 255), kNormal);
}

TEST_F(DisplayBaseTest, ShadowOnePixelDownAndRight) {
    settings.drop_shadow = true;
    area.Resize(320, 240);
    host->sheet.Parse(L"[00:01]Hello\n[00:02]World\n[00:03]Again\n");
    metadb_handle_ptr track = host->Track(L"shadow.mp3", "length=100\n");
    // At 1.5 seconds the line stamped 00:01 is the current one, so the canvas holds highlighted
    // text to look for.
    host->PlayAt(track, 1.5);
    auto d = std::make_unique<CDisplayLyrics>(host->window, area.dc(), &area.client, &area.text, &host->sheet, track,
                                              &settings, false, 0);
    // A tenth of the font's height, but at least one pixel: 19 pixels give 1 and 20 give 2.
    EXPECT_EQ(d->ShadowOffset(), std::max(1, d->FontHeight() / 10));
    d->Update();
    d->Draw(true);
    ASSERT_GT(area.Count(kShadowColour), 0);
    int checked = 0;
    // Both loops stop one short of the edge, because each step also reads the pixel below and to
    // the right.
    for (int y = 0; y + 1 < 240; y++)
        for (int x = 0; x + 1 < 320; x++)
            if (area.Pixel(x, y) == kHighlight) {
                // That neighbour is either more of the letter, which is drawn over the shadow, or
                // the shadow itself. Background there would mean a gap between the two.
                COLORREF below = area.Pixel(x + 1, y + 1);
                EXPECT_TRUE(below == kHighlight || below == kShadowColour) << x << "," << y;
                checked++;
            }
    // Without a single highlighted pixel the loop would have checked nothing and still passed.
    EXPECT_GT(checked, 0);
}

TEST_F(DisplayBaseTest, FontsAreGivenBackAndTheHostsKept) {
    auto first = Name();
    HFONT own = first->CurrentFont();
    // GetObjectType gives 0 for a handle that no longer exists, so it serves here as the test for
    // a deleted font.
    ASSERT_EQ(GetObjectType(own), (DWORD)OBJ_FONT);
    first->UpdateFont();
    EXPECT_EQ(GetObjectType(own), 0u) << "the replaced font is deleted";
    HFONT second_own = first->CurrentFont();

    auto next = Name();  // the window builds the next display before it deletes the current one
    first.reset();
    EXPECT_EQ(GetObjectType(second_own), 0u);
    // Deleting the older display must leave the newer one's font selected in the canvas they
    // share.
    EXPECT_EQ(GetCurrentObject(area.dc(), OBJ_FONT), next->CurrentFont());
    HFONT last = next->CurrentFont();
    next.reset();
    EXPECT_EQ(GetObjectType(last), 0u);
    // GDI does not delete a font that is still selected into a device context, so the last display
    // has to put the stock font back before it frees its own.
    EXPECT_EQ(GetCurrentObject(area.dc(), OBJ_FONT), GetStockObject(SYSTEM_FONT));

    // The test owns this font and deletes it at the end, as the host would; the display only
    // borrows it.
    HFONT host_font = CreateFontIndirectW(&settings.lyric_font);
    settings.dui_font = host_font;
    settings.dui_background_colour = RGB(1, 1, 1);
    settings.dui_text_colour = RGB(2, 2, 2);
    settings.dui_highlight_colour = RGB(3, 3, 3);
    auto themed = Name();
    EXPECT_EQ(themed->CurrentFont(), host_font);
    EXPECT_EQ(themed->BackgroundColour(), RGB(1, 1, 1));
    // Both places that free a display's own font, the update and the destructor, are run here
    // against the borrowed one.
    themed->UpdateFont();
    themed.reset();
    EXPECT_EQ(GetObjectType(host_font), (DWORD)OBJ_FONT) << "the host's font is never deleted";
    // Turns off the host's colours alone; the background comes from the settings again although
    // the host's colours are still filled in.
    settings.use_dui_colours = false;
    auto own_colours = Name();
    EXPECT_EQ(own_colours->BackgroundColour(), kBackground);
    own_colours.reset();
    DeleteObject(host_font);
}

TEST_F(DisplayBaseTest, FailedFontFallsBackToTheStockFont) {
    // The table of GDI calls is shared by all displays, so it is put back right after the
    // constructor, and only this one display's font fails.
    display_gdi_calls saved = DisplayGdi();
    DisplayGdi().create_font = &NoFont;
    auto d = Name();
    DisplayGdi() = saved;
    EXPECT_EQ(d->CurrentFont(), GetStockObject(SYSTEM_FONT));
    // The row height must be measured from the fallback font, not from the one that was asked for,
    // or the layout would not fit the text drawn.
    EXPECT_EQ(d->FontHeight(), GetFontPixelHeight((HFONT)GetStockObject(SYSTEM_FONT)));
    EXPECT_EQ(d->Draw(false), draw_frame);
}

}  // namespace
