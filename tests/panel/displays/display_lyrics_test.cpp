// The synced and the plain lyric displays: state after Update, scrolling, and where their pixels land.
#include <gtest/gtest.h>
#include <cmath>
#include "display_harness.h"
#include "panel/displays/display_lyrics.h"
#include "panel/displays/display_text.h"
#include "config/lyric_fields.h"

namespace {

class LyricDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = &display_host::get();
        settings = FixtureSettings();
        track = host->Track(L"song.mp3", "title=Song\nartist=Band\nlength=200\n");
        host->PlayAt(track, 0);
        // The host outlives a single test, so the send counter and the sheet are put back to a
        // known state here; the scroll tests compare the counter with absolute numbers.
        host->set_text_count = 0;
        host->sheet.Clear();
    }
    // The field switch is global. Resetting it here also covers a test that set it and then left
    // early through a failed ASSERT.
    void TearDown() override { cfg_enable_lyric_fields = 0; }
    // Parses into the shared sheet before the display is built. A second call in one test
    // therefore replaces the text under the displays made earlier, so only the newest one should
    // be used afterwards.
    std::unique_ptr<CDisplayLyrics> Lyrics(const wchar_t* lrc, bool stream = false, double start = 0) {
        host->sheet.Parse(lrc);
        return std::make_unique<CDisplayLyrics>(host->window, area.dc(), &area.client, &area.text, &host->sheet, track,
                                                &settings, stream, start);
    }
    std::unique_ptr<CDisplayText> Text(const wchar_t* text, bool stream = false, double start = 0) {
        host->sheet.Parse(text);
        return std::make_unique<CDisplayText>(host->window, area.dc(), &area.client, &area.text, &host->sheet, track,
                                              &settings, stream, start);
    }
    // Update and Draw at t seconds; the frame must be drawn.
    template <class D>
    void FrameAt(D& d, double t) {
        host->PlayAt(track, t);
        d.Update();
        // ASSERT_EQ returns from this helper only: after a failure the calling test carries on
        // with its next statement.
        ASSERT_EQ(d.Draw(true), draw_frame);
    }

    display_host* host = nullptr;
    // Displays hold the address of this object, so it must outlive them; they are locals of the
    // test bodies and are gone before the fixture's members.
    lyric_config settings;
    metadb_handle_ptr track;
    canvas area{320, 240};
};

TEST_F(LyricDisplayTest, CurrentLineAndScrollFollowTime) {
    auto d = Lyrics(L"[00:10]aaaa bbbb\n[00:14]two\n[00:40]three\n");
    // Narrow enough that the first line takes two rows.
    area.Resize(MeasureText(area.dc(), L"aaaa b", 0), 240);
    const int lh = d->LineHeight();
    struct step {
        double t;
        size_t line;
        int scroll;
    };
    const step steps[] = {{5, 0, 0}, {12, 0, lh}, {13, 0, (int)(0.75 * 2 * lh)}, {14, 1, 0}, {50, 2, 0}};
    for (const step& s : steps) {
        host->PlayAt(track, s.t);
        d->Update();
        EXPECT_EQ(d->CurrentLine(), s.line) << "at " << s.t;
        EXPECT_EQ(d->ScrollPixels(), s.scroll) << "at " << s.t;
    }

    auto later = Lyrics(L"[00:10]aaaa bbbb\n[00:14]two\n[00:40]three\n");
    // The line stamped 14 s now starts at 14 - 2 = 12 s, so at 12 s it is current and has not
    // scrolled yet.
    host->sheet.offset = 2;  // lines come 2 s earlier
    host->PlayAt(track, 12);
    later->Update();
    EXPECT_EQ(later->CurrentLine(), 1u);
    EXPECT_EQ(later->ScrollPixels(), 0);

    // A jump back shows one tick late.
    auto seek = Lyrics(L"[00:10]a\n[00:20]b\n[00:40]c\n");
    host->PlayAt(track, 60);
    seek->Update();
    EXPECT_EQ(seek->CurrentLine(), 2u);
    host->PlayAt(track, 30);
    seek->Update();
    EXPECT_EQ(seek->CurrentLine(), 2u);
    seek->Update();
    EXPECT_EQ(seek->CurrentLine(), 1u);
}

// The rows of a line are kept from frame to frame; a new text width or font wraps the line again.
TEST_F(LyricDisplayTest, RowsFollowTextWidthAndFont) {
    auto d = Lyrics(L"[00:10]aaaa bbbb\n[00:14]two\n");
    area.Resize(MeasureText(area.dc(), L"aaaa b", 0), 240);
    FrameAt(*d, 12);  // halfway through the line: the scroll is half its rows' height
    EXPECT_EQ(d->ScrollPixels(), d->LineHeight()) << "two rows";
    area.Resize(MeasureText(area.dc(), L"aaaa bbbb", 0) + 2, 240);
    // The playing time stays at 12 s, so without Invalidate nothing would count as moved. At half
    // of the line's time one row gives a scroll of lh / 2, where two rows gave lh.
    d->Invalidate();
    d->Update();
    EXPECT_EQ(d->ScrollPixels(), d->LineHeight() / 2) << "one row";
    // Twice the font height makes the text about twice as wide as the area that just held it, so
    // it needs at least two rows again, and half of their height is at least one line height.
    settings.lyric_font.lfHeight *= 2;
    d->UpdateFont();
    d->Invalidate();
    d->Update();
    EXPECT_GE(d->ScrollPixels(), d->LineHeight()) << "wrapped again in the bigger font";
}

TEST_F(LyricDisplayTest, UpdateAsksForAFrameOnlyWhenSomethingMoved) {
    auto d = Lyrics(L"[00:10]one\n[00:14]two\n[00:18]three\n");
    host->PlayAt(track, 5);
    EXPECT_FALSE(d->Update()) << "before the first line nothing moves";
    host->PlayAt(track, 12);
    EXPECT_TRUE(d->Update());
    // The same time a second time: nothing moved since the last Update, so no frame is due until
    // Invalidate asks for one.
    EXPECT_FALSE(d->Update());
    d->Invalidate();
    EXPECT_TRUE(d->Update());
    // With scrolling off only a change of the current line is left as a reason to draw; 15 s is
    // past the start of the second line at 14 s.
    settings.scroll_synced = false;
    host->PlayAt(track, 15);
    EXPECT_TRUE(d->Update()) << "a new current line is drawn even without scrolling";
}

TEST_F(LyricDisplayTest, HighlightSitsInTheMiddleAndRisesWithTime) {
    auto d = Lyrics(L"[00:10]one\n[00:14]two\n[00:18]three\n");
    const int lh = d->LineHeight();
    FrameAt(*d, 5);
    canvas::runs red = area.RowsWith(kHighlight);
    ASSERT_EQ(red.bands.size(), 1u);
    // The area is 240 high, so its middle is 120. Before the first line the scroll is 0, and the
    // current line takes the rows from 120 up to 120 + lh.
    EXPECT_GE(red.first, 120);
    EXPECT_LT(red.last, 120 + lh);
    canvas::runs green = area.RowsWith(kNormal);
    ASSERT_EQ(green.bands.size(), 2u) << "the two lines after the current one";
    EXPECT_GT(green.first, red.last);
    RECT above = {0, 0, 320, 120};
    EXPECT_EQ(area.CountOther({kBackground}, &above), 0) << "nothing above the current line";
    EXPECT_EQ(area.CountOther({kBackground, kHighlight, kNormal}), 0);
    canvas::runs columns = area.ColumnsWith(kHighlight);
    EXPECT_NEAR((columns.first + columns.last) / 2.0, 160, 2);
    const int first_at_5 = red.first;

    auto later = Lyrics(L"[00:10]one\n[00:14]two\n[00:18]three\n");
    FrameAt(*later, 12);
    // At 12 s the line from 10 to 14 s is half over, so its single row has risen by lh / 2 from
    // where it stood at 5 s.
    EXPECT_EQ(area.RowsWith(kHighlight).first, first_at_5 - lh / 2);

    auto next = Lyrics(L"[00:10]one\n[00:14]two\n[00:18]three\n");
    FrameAt(*next, 14.1);
    red = area.RowsWith(kHighlight);
    // At 14.1 s the second line is 0.1 / 4 of its time in, a rise of lh / 40, which the tolerance
    // of lh / 10 + 1 covers.
    EXPECT_NEAR(red.first, first_at_5, lh / 10 + 1) << "a line starts in the middle";
    green = area.RowsWith(kNormal);
    ASSERT_GE(green.bands.size(), 2u);
    EXPECT_LT(green.bands[0].second, red.first) << "the line before sits above";
    EXPECT_NEAR(green.bands[0].first, red.first - lh, 3);
}

// Right-to-left and joined scripts are drawn shaped; a centred line of each must be centred (its measured
// width is the width drawn), also when the row is wrapped or mixes scripts.
TEST_F(LyricDisplayTest, CentredLinesOfEveryScriptAreCentred) {
    const struct {
        const wchar_t* name;
        const wchar_t* line;
        int width;  // of the text area
    } cases[] = {
        {L"Latin", L"Hello, world, we sing together", 320},
        {L"Hebrew", L"\x05e9\x05dc\x05d5\x05dd \x05e2\x05d5\x05dc\x05dd, \x05d0\x05e0\x05d7\x05e0\x05d5 \x05e9\x05e8\x05d9\x05dd", 320},
        {L"Arabic", L"\x0645\x0631\x062d\x0628\x0627 \x0628\x0627\x0644\x0639\x0627\x0644\x0645\x060c \x0646\x063a\x0646\x064a \x0645\x0639\x0627", 320},
        {L"Arabic with Latin", L"\x0633\x0644\x0627\x0645 hello \x0639\x0644\x064a\x0643\x0645", 320},
        {L"Arabic wrapped", L"\x0645\x0631\x062d\x0628\x0627 \x0628\x0627\x0644\x0639\x0627\x0644\x0645 \x0646\x063a\x0646\x064a \x0645\x0639\x0627 \x0645\x0631\x062d\x0628\x0627 \x0628\x0627\x0644\x0639\x0627\x0644\x0645", 160},
    };
    // Smoothed glyphs: the plain ones sit by their own rounded advances under Wine, a pixel off here and
    // there whatever the script. The fully covered pixels are still exactly the highlight colour.
    settings.lyric_font.lfQuality = ANTIALIASED_QUALITY;
    for (const auto& c : cases) {
        area.Resize(c.width, 240);
        auto d = Lyrics((L"[00:01]" + std::wstring(c.line) + L"\n").c_str());
        FrameAt(*d, 2);
        canvas::runs rows = area.RowsWith(kHighlight);
        ASSERT_GE(rows.first, 120) << c.name;
        // Each row of the line on its own (the line starts at the middle): its ink is centred within a few
        // pixels (side bearings, and half the space a wrapped row keeps at its end).
        const int lh = d->LineHeight();
        // The only line is also the last, so it does not scroll and its first row starts exactly
        // at 120; each step of lh then isolates one row. Checking the whole block at once would
        // let a wide row hide one that is off centre.
        for (int top = 120; top <= rows.last; top += lh) {
            RECT row = {0, top, c.width, top + lh};
            canvas::runs columns = area.ColumnsWith(kHighlight, &row);
            ASSERT_GE(columns.first, 0) << c.name;
            EXPECT_NEAR((columns.first + columns.last) / 2.0, c.width / 2.0, 5) << c.name << " row at " << top;
        }
    }
}

TEST_F(LyricDisplayTest, ScrollMovesTheOffsetAndSendsTheTextOnce) {
    area.Resize(320, 300);
    auto d = Lyrics(L"[00:10]one\n[00:14]two\n[00:18]three\n");
    struct nudge {
        int delta, kind;
        double offset;  // after the step
        int sends;      // WM_LYRIC_SET_TEXT so far
    };
    const nudge steps[] = {
        {120, scroll_wheel, -1, 1},   {240, scroll_wheel, -3, 2},       {-240, scroll_wheel, -1, 3},
        {5, scroll_drag, -6, 4},      {0, scroll_drag_end, -6, 4},      {60, scroll_wheel, -6, 4},
        // Before the first line the first is current: a page up has no line to go to, a page down goes to
        // the last of these three (the area holds more).
        {0, scroll_page_up, -6, 4},   {0, scroll_page_down, 2, 5},
    };
    for (const nudge& n : steps) {
        d->Scroll(n.delta, n.kind);
        EXPECT_NEAR(host->sheet.offset, n.offset, 0.01) << "kind " << n.kind << " delta " << n.delta;
        EXPECT_EQ(host->set_text_count, n.sends);
    }
    EXPECT_NE(host->last_text.find(L"[offset:"), std::wstring::npos) << "the text carries the offset";
    EXPECT_TRUE(d->IsDirty());
}

TEST_F(LyricDisplayTest, PageKeysMoveTheOffsetByTheLinesInView) {
    auto d = Lyrics(L"[00:01]l0\n[00:02]l1\n[00:03]l2\n[00:04]l3\n[00:05]l4\n[00:06]l5\n[00:07]l6\n[00:08]l7\n"
                    L"[00:09]l8\n[00:10]l9\n");
    const int lh = d->LineHeight();
    area.Resize(320, 3 * lh + lh / 2);  // a page is three lines
    host->PlayAt(track, 4.5);           // l3 is current
    struct page {
        int kind;
        double offset;  // after the key
        int sends;
    };
    const page keys[] = {
        {scroll_page_down, 3, 1}, {scroll_page_down, 6, 2},
        {scroll_page_down, 6, 2},  // at the last line: nothing further
        {scroll_page_up, 3, 3},   {scroll_page_up, 0, 4},  {scroll_page_up, -3, 5},
        {scroll_page_up, -3, 5},  // at the first line
    };
    for (const page& k : keys) {
        d->Scroll(0, k.kind);
        EXPECT_NEAR(host->sheet.offset, k.offset, 0.001) << "kind " << k.kind << " to " << k.offset;
        EXPECT_EQ(host->set_text_count, k.sends);
    }
    // A 400-pixel panel pages by its lines too, never by 400 s.
    area.Resize(320, 400);
    d->Scroll(0, scroll_page_down);
    EXPECT_NEAR(host->sheet.offset, 6, 0.001);
}

TEST_F(LyricDisplayTest, EachDisplayKeepsItsOwnDrag) {
    // Two panels' displays: a drag in one (not ended, as when the capture was lost) does not move the
    // other's starting point.
    auto a = Lyrics(L"[00:10]one\n[00:14]two\n");
    auto b = std::make_unique<CDisplayLyrics>(host->window, area.dc(), &area.client, &area.text, &host->sheet, track,
                                              &settings, false, 0);
    a->Scroll(50, scroll_drag);
    EXPECT_NEAR(host->sheet.offset, -50, 0.001);
    b->Scroll(10, scroll_drag);
    EXPECT_NEAR(host->sheet.offset, -60, 0.001) << "b moved 10 pixels from its own press";
    b->Scroll(0, scroll_drag_end);
    a->Scroll(55, scroll_drag);
    EXPECT_NEAR(host->sheet.offset, -65, 0.001) << "a goes on from its own last move";
    // A display that takes over mid-drag goes on from where the drag is.
    auto c = Text(L"plain\n");
    c->ContinueDrag(a->DragSeen());
    EXPECT_EQ(c->DragSeen(), 55);
}

TEST_F(LyricDisplayTest, DrawAfterReparseUsesTheLineItHeld) {
    cfg_enable_lyric_fields = 1;
    auto d = Lyrics(L"[00:01]l0\n[00:02]l1\n[00:03]l2\n[00:04]l3\n[00:05]l4\n[00:06]l5\n[00:07]l6\n[00:08]l7\n");
    host->PlayAt(track, 6.5);
    ASSERT_TRUE(d->Update());
    // No Update runs between this and Draw, so Draw has to find the line chosen at 6.5 s, l5 with
    // its stamp of 6 s, in a sheet whose lines have all been replaced since.
    d->Scroll(120, scroll_wheel);  // the window parses the sheet again: every line is new
    ASSERT_EQ(host->set_text_count, 1);
    EXPECT_EQ(d->Draw(false), draw_frame);
    EXPECT_EQ(host->sheet.current_line_text, L"l5");
    EXPECT_EQ(area.RowsWith(kHighlight).bands.size(), 1u);
}

TEST_F(LyricDisplayTest, EmptiedSheetDrawsNothing) {
    auto d = Lyrics(L"[00:10]one\n[00:14]two\n[00:18]three\n");
    FrameAt(*d, 12);
    host->sheet.Clear();
    host->PlayAt(track, 13);
    EXPECT_FALSE(d->Update());
    EXPECT_EQ(d->Draw(true), draw_nothing);
    d->Scroll(120, scroll_wheel);  // no lines: nothing to move, nothing sent
    EXPECT_EQ(host->set_text_count, 0);
    EXPECT_EQ(d->Draw(false), draw_nothing);
}

TEST_F(LyricDisplayTest, MegabyteLineEndsInTime) {
    std::wstring lrc = L"[00:01]" + std::wstring(1 << 20, L'x') + L"\n[00:05]b\n[00:09]c\n";
    const double start = WallSeconds();
    auto d = Lyrics(lrc.c_str());
    // At 3 s the line from 1 to 5 s is half over, so the frame falls in the middle of its wrapped
    // rows. The time limit covers parsing, wrapping and drawing of about a million characters
    // without a break.
    FrameAt(*d, 3);
    EXPECT_LT(WallSeconds() - start, 30.0);
    EXPECT_GT(area.Count(kHighlight), 0);
}

TEST_F(LyricDisplayTest, PlainTextIsCentredWhenStill) {
    settings.scroll_unsynced = false;
    auto d = Text(L"first\nsecond");
    const int lh = d->LineHeight();
    EXPECT_FALSE(d->Update()) << "still text only redraws when asked";
    // The offset is how far the text is moved up, so text shorter than the area has a negative
    // one. With a line height of 20 it is (40 - 240) / 2 = -100, and the first row starts at 100.
    EXPECT_EQ(d->ManualOffset(), (2 * lh - 240) / 2);
    ASSERT_EQ(d->Draw(false), draw_frame);
    EXPECT_EQ(area.Count(kHighlight), 0);
    canvas::runs green = area.RowsWith(kNormal);
    ASSERT_EQ(green.bands.size(), 2u);
    const int top = -(2 * lh - 240) / 2;
    EXPECT_GE(green.first, top);
    EXPECT_LT(green.first, top + lh);
    EXPECT_NEAR(green.first - 0, 240 - (green.last + 1), lh) << "equal gaps above and below";

    settings.highlight_unsynced = true;
    ASSERT_EQ(d->Draw(false), draw_frame);
    EXPECT_EQ(area.Count(kNormal), 0);
    EXPECT_GT(area.Count(kHighlight), 0);
}

TEST_F(LyricDisplayTest, PlainTextScrollsOverTheTrack) {
    std::wstring text;
    for (int i = 0; i < 6; i++) text += L"line " + std::to_wstring(i) + L"\n";
    auto d = Text(text.c_str());
    FrameAt(*d, 0);
    const int total = d->TotalHeight();
    ASSERT_EQ(total, 6 * d->LineHeight());
    const int first_at_0 = area.RowsWith(kNormal).first;
    EXPECT_GE(first_at_0, 120) << "the text starts in the middle";
    FrameAt(*d, 100);  // half of 200 s
    // The offset is the played share of the total height, rounded to the nearest pixel: half of an
    // odd total of 121 is 60.5 and gives 61, which (total + 1) / 2 yields in integers.
    EXPECT_EQ(d->AutoOffset(), (total + 1) / 2);
    EXPECT_NEAR(area.RowsWith(kNormal).first, first_at_0 - (total + 1) / 2, 1);
    FrameAt(*d, 199.9);
    EXPECT_EQ(d->AutoOffset(), total) << "the end reaches the middle as the track ends";

    // A stream item that began at 100 s, now at 215 s: 115 of 230 s.
    track = host->Track(L"stream.mp3", "title=Radio\nlength=1000\n");
    auto stream = Text(text.c_str(), true, 100);
    FrameAt(*stream, 215);
    FrameAt(*stream, 215);
    // The expected value comes from the time since the item's start, 215 - 100 = 115 s, and not
    // from the length of 1000 in the tags; 115 of 230 is half of the height, rounded as above.
    EXPECT_EQ(stream->AutoOffset(), (int)std::floor(115.0 * stream->TotalHeight() / 230 + 0.5));
}

TEST_F(LyricDisplayTest, PlainTextRowsFollowTextWidthAndFont) {
    settings.scroll_unsynced = false;
    auto d = Text(L"one two three four five six\nseven");
    d->Draw(false);
    const int lh = d->LineHeight();
    EXPECT_EQ(d->TotalHeight(), 2 * lh);
    area.Resize(MeasureText(area.dc(), L"one two", 0) + 2, 240);
    // Draw alone must notice the new width, and below the new text, since this test never calls
    // Update.
    d->Draw(false);
    EXPECT_GT(d->TotalHeight(), 3 * lh) << "narrower: more rows";
    host->sheet.Parse(L"a\nb\nc\nd");
    d->Draw(false);
    EXPECT_EQ(d->TotalHeight(), 4 * lh) << "a new text";
    settings.lyric_font.lfHeight = -32;
    d->UpdateFont();
    host->sheet.Parse(L"one two three four five six");
    d->Draw(false);
    // The row count is the height divided by the line height read after UpdateFont; the earlier lh
    // belongs to the old font and no longer fits.
    const int big_rows = d->TotalHeight() / d->LineHeight();
    settings.lyric_font.lfHeight = -16;
    d->UpdateFont();
    d->Draw(false);
    EXPECT_LT(d->TotalHeight() / d->LineHeight(), big_rows) << "a smaller font: fewer rows";
}

TEST_F(LyricDisplayTest, PlainTextScrollBounds) {
    std::wstring text;
    for (int i = 0; i < 30; i++) text += L"row " + std::to_wstring(i) + L"\n";
    auto d = Text(text.c_str());
    FrameAt(*d, 0);
    const int lh = d->LineHeight(), total = d->TotalHeight();
    d->Scroll(120, scroll_wheel);
    EXPECT_EQ(d->ManualOffset(), 0) << "never above the start with no automatic scroll yet";
    d->Scroll(-120 * 1000, scroll_wheel);
    // The automatic and the manual offset together stop at half the area plus the text height. At
    // time 0 the automatic part is 0, so the limit is 120 + total, and a page up takes off the
    // area's height of 240.
    EXPECT_EQ(d->ManualOffset(), 240 / 2 + total - d->AutoOffset());
    d->Scroll(0, scroll_page_up);
    EXPECT_EQ(d->ManualOffset(), 240 / 2 + total - 240);

    settings.scroll_unsynced = false;
    auto still = Text(text.c_str());
    still->Update();
    still->Draw(false);
    still->Scroll(10, scroll_drag);  // the pointer moved 10 px down: the text follows it
    EXPECT_EQ(still->ManualOffset(), -10);
    still->Scroll(0, scroll_drag_end);
    still->Scroll(120 * 5, scroll_wheel);
    // Still text may be pulled one line height past either end. At -lh its top sits at lh; at lh +
    // total - 240 its bottom sits at 240 - lh.
    EXPECT_EQ(still->ManualOffset(), -lh);
    still->Scroll(-120 * 1000, scroll_wheel);
    EXPECT_EQ(still->ManualOffset(), lh + still->TotalHeight() - 240);
}

}  // namespace
