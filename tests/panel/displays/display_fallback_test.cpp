// The fallback text (title formatting, alignment and colour codes) and the background-only display.
#include <gtest/gtest.h>
#include "display_harness.h"
#include "panel/displays/display_empty.h"
#include "panel/displays/display_format_string.h"

namespace {

// Fixture for the fallback text of one tagged track on a canvas of 320 x 240. Playback is stopped
// in SetUp because an earlier test may have left the shared player running.
class FallbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = &display_host::get();
        settings = FixtureSettings();
        track = host->Track(L"fallback.mp3", "title=Song\nartist=Band\nalbum=Record\nlength=100\n");
        host->Stop();
    }
    // A script given here is stored in settings, so a later call without one would use it again.
    // The track comes by pointer because a null handle is a valid argument: leaving it out means
    // the fixture's track, while NoTrackNoText passes an empty one.
    std::unique_ptr<CDisplayFormatString> Fallback(const char* script = nullptr,
                                                   const metadb_handle_ptr* which = nullptr) {
        if (script) settings.fallback_script = script;
        return std::make_unique<CDisplayFormatString>(host->window, area.dc(), &area.client, &area.text,
                                                      which ? *which : track, &settings);
    }
    display_host* host = nullptr;
    lyric_config settings;
    metadb_handle_ptr track;
    canvas area{320, 240};
};

TEST_F(FallbackTest, DefaultScriptThreeCentredLines) {
    auto d = Fallback();
    ASSERT_EQ(d->Draw(false), draw_frame);
    canvas::runs rows = area.RowsWith(kHighlight);
    ASSERT_EQ(rows.bands.size(), 3u);
    const int lh = d->LineHeight();
    EXPECT_EQ(d->TotalHeight(), 3 * lh);
    // Compares the blank rows above and below: text on rows 90 to 150 has 90 above and 240 - 1 -
    // 150 = 89 below. Letters do not fill their line evenly, hence the tolerance of one line.
    EXPECT_NEAR(rows.first, 240 - 1 - rows.last, lh) << "centred vertically from the first frame on";
    for (auto& band : rows.bands) {
        // A band includes its last row, while a RECT excludes its bottom, hence the + 1.
        RECT r = {0, band.first, 320, band.second + 1};
        canvas::runs columns = area.ColumnsWith(kHighlight, &r);
        EXPECT_NEAR((columns.first + columns.last) / 2.0, 160, 6) << "row " << band.first;
    }
    EXPECT_EQ(area.CountOther({kBackground, kHighlight}), 0);
}

TEST_F(FallbackTest, ColourAndAlignmentCodes) {
    struct code_case {
        const char* script;
        std::vector<COLORREF> present;
        std::vector<COLORREF> absent;
    };
    // The digits form one hex number in COLORREF layout, with red in the lowest byte. FF0000 is
    // therefore blue, and 12zz00 stops after 12, which is RGB(0x12, 0, 0).
    const code_case cases[] = {
        {"$char(3)FF0000$char(3)abc", {RGB(0, 0, 255)}, {kHighlight}},  // the digits run blue, green, red
        {"$char(3)0000FF$char(3)abc", {RGB(255, 0, 0)}, {RGB(0, 0, 255)}},
        {"$char(3)00FF00$char(3)a$char(3)$char(3)b", {RGB(0, 255, 0), kHighlight}, {}},  // back to the row's colour
        {"$char(3)zz$char(3)abc", {kHighlight}, {}},  // lone codes are dropped
        {"$char(3)12zz00$char(3)abc", {RGB(0x12, 0, 0)}, {kHighlight}},  // the leading hex digits count
    };
    for (const code_case& c : cases) {
        auto d = Fallback(c.script);
        d->Draw(false);
        for (COLORREF p : c.present) EXPECT_GT(area.Count(p), 0) << c.script << std::hex << " " << p;
        for (COLORREF a : c.absent) EXPECT_EQ(area.Count(a), 0) << c.script << std::hex << " " << a;
    }
    // "R" aligns right, and a line of only the code stays left and shows its characters.
    auto right = Fallback("$char(1)Rabc");
    right->Draw(false);
    // Three letters of a 16 px font would start near the middle if centred, so a start beyond 200
    // can only be right alignment.
    EXPECT_GT(area.ColumnsWith(kHighlight).first, 200);
    auto lone = Fallback("$char(1)R");
    lone->Draw(false);
    canvas::runs columns = area.ColumnsWith(kHighlight);
    // first is -1 when nothing was drawn, which would pass the comparison with 40 below.
    ASSERT_GE(columns.first, 0);
    EXPECT_LT(columns.first, 40);
}

TEST_F(FallbackTest, LineBreaks) {
    // CR LF is one break, CR CR two: four rows of which one is empty.
    auto d = Fallback("a$char(13)$char(10)b$char(13)$char(13)c");
    d->Draw(false);
    EXPECT_EQ(d->TotalHeight(), 4 * d->LineHeight());
    // The empty row counts towards the height but has no pixels, so it makes no band.
    EXPECT_EQ(area.RowsWith(kHighlight).bands.size(), 3u);
}

TEST_F(FallbackTest, FormatsAgainAtMostOnceASecond) {
    auto d = Fallback();
    EXPECT_TRUE(d->Update()) << "never formatted yet";
    d->Draw(true);
    EXPECT_FALSE(d->Update());
    d->Invalidate();
    EXPECT_TRUE(d->Update());
    // One Invalidate pays for one Update only; after that the one second limit holds again.
    EXPECT_FALSE(d->Update());
    // 100 ms more than the limit, so the timer's granularity does not matter.
    Sleep(1100);
    EXPECT_TRUE(d->Update());
}

TEST_F(FallbackTest, ScrollsByRowsWithinTheText) {
    auto short_text = Fallback();
    short_text->Draw(false);
    short_text->Scroll(-120, scroll_wheel);
    EXPECT_EQ(short_text->ScrollPixels(), 0) << "a text that fits does not move";

    std::string script;
    for (int i = 0; i < 30; i++) script += "line " + std::to_string(i) + "$crlf()";
    auto d = Fallback(script.c_str());
    d->Draw(false);
    const int lh = d->LineHeight(), total = d->TotalHeight();
    ASSERT_GT(total, 240);
    // A wheel notch is 120 and negative values move down the text, so -240 is two notches of one
    // row each.
    d->Scroll(-240, scroll_wheel);
    EXPECT_EQ(d->ScrollPixels(), 2 * lh);
    d->Scroll(0, scroll_page_down);
    EXPECT_EQ(d->ScrollPixels(), 2 * lh) << "page keys do nothing";
    // A thousand notches overshoot by far; the position stops where the last row meets the bottom
    // of the 240 pixel view.
    d->Scroll(-120 * 1000, scroll_wheel);
    EXPECT_EQ(d->ScrollPixels(), total - 240);
    d->Scroll(120 * 1000, scroll_wheel);
    EXPECT_EQ(d->ScrollPixels(), 0);
}

TEST_F(FallbackTest, RainbowInNarrowPanels) {
    std::string rainbow;
    const char* colours[] = {"0000FF", "00FF00", "FF0000", "00FFFF"};
    // 200 letters without a space, each in its own colour run, so a line can only break inside the
    // word and between runs.
    for (int i = 0; i < 200; i++) rainbow += std::string("$char(3)") + colours[i % 4] + "$char(3)" + (char)('a' + i % 26);
    for (int width : {10, 30, 60}) {
        area.Resize(width, 240);
        const double start = WallSeconds();
        auto d = Fallback(rainbow.c_str());
        int r = d->Draw(false);
        // The narrowest panel may have no room for text at all, so both results are accepted. The
        // test is about returning in reasonable time.
        EXPECT_TRUE(r == draw_nothing || r == draw_frame);
        EXPECT_LT(WallSeconds() - start, 10.0) << width;
    }
}

TEST_F(FallbackTest, NoTrackNoText) {
    metadb_handle_ptr none;
    auto d = Fallback(nullptr, &none);
    EXPECT_EQ(d->Draw(false), draw_nothing);
}

TEST_F(FallbackTest, NameDisplayShowsTheBackgroundOnly) {
    // Neither the brush nor a text colour, so the count below proves that Draw wrote each of the
    // pixels.
    area.Fill(RGB(9, 9, 9));
    CDisplayName d(host->window, area.dc(), &area.client, &area.text, track, &settings);
    // Unlike the fallback text, this display has nothing to format at first, so only Invalidate
    // makes Update report a change.
    EXPECT_FALSE(d.Update());
    d.Invalidate();
    EXPECT_TRUE(d.Update());
    EXPECT_EQ(d.Draw(false), draw_frame);
    EXPECT_EQ(area.Count(kBackground), 320 * 240);
}

}  // namespace
