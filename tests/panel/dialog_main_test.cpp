// The lyrics window on the main road, in layout elements of the stand-in player: a track plays, its LRC
// file is found and scrolls; track changes, stop, stale answers and input.
#include "panel_harness.h"
#include "panel/dialog_main.h"
#include "panel/panel_registry.h"
#include "panel/displays/display_base.h"
#include "online/online_sources.h"
#include "online/service_hosts.h"
#include "store/association_store.h"

namespace {

// The stamps leave gaps of 4, 5 and 4 seconds, and tests pick positions well inside a gap: 2000 ms
// lies between 1 s and 5 s, so "one" is current, and 12000 ms lies between 10 s and 14 s, so
// "three" is.
const char kLrc[] = "[00:01.00]one\n[00:05.00]two\n[00:10.00]three\n[00:14.00]four\n";
// Red is in the high byte, the order in which captured pixels are compared. The three values must
// equal the element-colours in SetUp, or the searches for coloured rows find nothing.
const uint32_t kBackground = 0x000040, kText = 0x00FF00, kHighlight = 0xFF0000;

class LyricsWindow : public panel_harness {
protected:
    // The base class has to be set up first, since Run needs its player. The size, colours and
    // font are set before panel-add, so the panel is created with them; checks that use 240 / 2
    // depend on the height given here.
    void SetUp() override {
        panel_harness::SetUp();
        Run(string8(kEnableFields) + "\nwindow-size 320 240\nelement-colours #000040 #00FF00 #FF0000\n"
            "element-font DejaVu Sans 16 plain\npanel-add element");
    }
    // Looks the panel up afresh on each call and gives null when there is none, so a polling
    // condition can call it at any time.
    dialog_main* Panel() {
        auto panels = CopyPanels();
        return panels.empty() ? nullptr : panels.front();
    }
    // The number counts tracks in the order added, from 1. The closing advance leaves playback at
    // 100 ms, which later position sums have to include.
    void Play(const string8& path, int n) { Run("add " + path + "\nplay " + std::to_string(n) + "\nadvance 100"); }
    bool WaitKind(panel_display kind) {
        return WaitFor([&] { return Panel() && Panel()->DisplayKind() == kind; });
    }
};

TEST_F(LyricsWindow, SyncedLyricFollowsPlaybackWithTheHighlightBandInTheMiddle) {
    Play(Track(L"song", 30, kLrc), 1);
    ASSERT_TRUE(WaitKind(panel_display::synced));
    struct step {
        int to_ms;
        const char* line;
    } steps[] = {{2000, "one"}, {7000, "two"}, {12000, "three"}};
    // Play has already moved the clock to 100 ms, so the first step advances 2000 - 100 = 1900 ms
    // and the next two 5000 ms each.
    int at = 100;
    for (auto& s : steps) {
        Run("advance " + std::to_string(s.to_ms - at));
        at = s.to_ms;
        // The fields read as lyric present, lyric synced and current line: a plain lyric gives
        // "1||" and no lyric gives "||".
        EXPECT_TRUE(WaitFor([&] { return Fields() == string8("1|1|") + s.line; })) << s.to_ms << ": " << Fields();
        host::rgb_image img = Capture(1);
        auto red = RowsWith(img, kHighlight);
        auto green = RowsWith(img, kText);
        // Asserted rather than expected, because front() and back() below are undefined on an
        // empty list.
        ASSERT_FALSE(red.empty()) << s.to_ms;
        ASSERT_FALSE(green.empty()) << s.to_ms;
        // The current line sits at the middle of the panel (it moves up by at most a line while sung).
        EXPECT_GE(red.front(), img.height / 2 - 30) << s.to_ms;
        // For a picture 240 high the whole highlighted band must lie within rows 90 to 150.
        EXPECT_LE(red.back(), img.height / 2 + 30) << s.to_ms;
        // The lines after it are below it in the normal colour; the corner is background.
        EXPECT_GT(green.back(), red.back()) << s.to_ms;
        EXPECT_EQ(img.at(0, 0), kBackground);
    }
}

TEST_F(LyricsWindow, TrackWithoutLyricShowsTheFallbackText) {
    Play(Track(L"bare", 30, ""), 1);
    ASSERT_TRUE(WaitKind(panel_display::fallback));
    // Leaves time for a late search answer, which must not replace the fallback.
    h->settle(300);
    EXPECT_EQ(Panel()->DisplayKind(), panel_display::fallback);
    EXPECT_EQ(Fields(), "||");
    // Unlike the stopped state, the fallback keeps the timer going while the track plays.
    EXPECT_TRUE(Panel()->TimerRunning());
    // The fallback text is drawn in the highlight colour.
    EXPECT_TRUE(WaitFor([&] { return !RowsWith(Capture(1), kHighlight).empty(); }));
}

TEST_F(LyricsWindow, TrackWithoutLyricFileShowsTheLyricFoundOnline) {
    // Has to exist before Play starts the search, and stays in scope until the last check.
    fake_lyric_service online;
    // A title and artist the service has a synced lyric for; no lyric file beside the track.
    std::wstring track = m_dir + L"\\online.mp3";
    WriteTestFile(track, "data");
    // The title and artist come from this side file; the track file itself holds only dummy bytes.
    WriteTestFile(track + L".tags", "title=Online Song\nartist=Online Artist\nlength=40\n");
    Play(fb_utf8(track), 1);
    // Passes a longer limit than the other waits use, as the answer comes by way of the online
    // search.
    EXPECT_TRUE(WaitFor([&] { return Fields() == "1|1|Found online, first line"; }, 10000)) << Fields();
    // Brings the position to 6100 ms, where the second line is due.
    Run("advance 6000");
    EXPECT_TRUE(WaitFor([&] { return Fields() == "1|1|Second line from the lyric service"; })) << Fields();
    auto red = RowsWith(Capture(1), kHighlight);
    ASSERT_FALSE(red.empty());
    EXPECT_GE(red.front(), 240 / 2 - 30);
    EXPECT_LE(red.back(), 240 / 2 + 30);
}

TEST_F(LyricsWindow, TrackChangeWhilePlayingShowsTheNextLyric) {
    // The first track lasts only 3 seconds so that the test can run past its end; both lyrics
    // start at 500 ms, so a position of 1000 ms shows either one.
    string8 a = Track(L"first", 3, "[00:00.50]first song\n"), b = Track(L"second", 30, "[00:00.50]second song\n");
    Play(a, 1);
    Run("add " + b);
    EXPECT_TRUE(WaitFor([&] { return Fields() == "1|1|first song"; })) << Fields();
    // By play of another track.
    Run("play 2\nadvance 1000");
    EXPECT_TRUE(WaitFor([&] { return Fields() == "1|1|second song"; })) << Fields();
    // By the natural end of a track.
    metadb_handle_ptr second = h->tracks().handle(b.c_str());
    // Picks the track that follows when one ends; returning true reports that a choice was made.
    // The handle is captured by reference, so it must outlive the commands below that reach the
    // end of the track.
    h->playback().next_at_end = [&](const metadb_handle_ptr&, metadb_handle_ptr& next) {
        next = second;
        return true;
    };
    Run("play 1\nadvance 1000");
    EXPECT_TRUE(WaitFor([&] { return Fields() == "1|1|first song"; })) << Fields();
    // From 1000 ms, another 3000 ms passes the end of the 3 second track and triggers the
    // callback.
    Run("advance 3000");
    EXPECT_TRUE(WaitFor([&] { return Fields() == "1|1|second song"; })) << Fields();
}

TEST_F(LyricsWindow, StopShowsTheBackgroundAndPlayAgainSearchesAgain) {
    Play(Track(L"song", 30, kLrc), 1);
    ASSERT_TRUE(WaitKind(panel_display::synced));
    // Kept so that the second half of the test can send answers with a number that is out of date
    // by then.
    uint32_t before = Panel()->RequestNumber();
    Run("stop\nadvance 100");
    ASSERT_TRUE(WaitKind(panel_display::background));
    EXPECT_FALSE(Panel()->TimerRunning());
    EXPECT_TRUE(Panel()->PlayingTrack().is_empty());
    EXPECT_EQ(Fields(), "||");
    // Polled because the repaint follows the state change. All three conditions are tested on the
    // same picture, so a half-updated sequence of captures cannot pass.
    EXPECT_TRUE(WaitFor([&] {
        host::rgb_image img = Capture(1);
        return RowsWith(img, kHighlight).empty() && RowsWith(img, kText).empty() && img.at(160, 120) == kBackground;
    }));
    // An answer of the job after the stop changes nothing.
    SendMessageW(Panel()->Window(), WM_LYRIC_RESULT_READY, 0, Panel()->RequestNumber());
    // No wait is needed: SendMessageW returns only after the window has handled the message.
    EXPECT_EQ(Panel()->DisplayKind(), panel_display::background);

    Run("play 1\nadvance 2000");
    ASSERT_TRUE(WaitKind(panel_display::synced));
    // The same track gets a new number when played again, which is what lets the panel tell old
    // answers from current ones.
    EXPECT_NE(Panel()->RequestNumber(), before);
    // Answers carrying an earlier request number change nothing.
    lyric_sheet& sheet = Panel()->Sheet();
    size_t lines = sheet.lines.size();
    // Both kinds of answer carry their request number in the last parameter, and the panel
    // compares it with its own.
    SendMessageW(Panel()->Window(), WM_LYRIC_SEARCH_DONE, 1, before);
    SendMessageW(Panel()->Window(), WM_LYRIC_RESULT_READY, 0, before);
    h->settle(50);
    EXPECT_EQ(Panel()->DisplayKind(), panel_display::synced);
    // The line count shows that the sheet was neither emptied nor filled a second time.
    EXPECT_EQ(sheet.lines.size(), lines);
}

TEST_F(LyricsWindow, KeysWheelDragAndDoubleClick) {
    Play(Track(L"song", 30, kLrc), 1);
    ASSERT_TRUE(WaitKind(panel_display::synced));
    // A reference to the panel's own sheet, so each check below reads the live offset without
    // fetching it again.
    lyric_sheet& sheet = Panel()->Sheet();
    ASSERT_EQ(sheet.offset, 0);
    // A key the player's shortcuts take never reaches the display.
    Run("keys-take main up\nkeys-take context down\npanel-key 1 up\npanel-key 1 down");
    EXPECT_EQ(sheet.offset, 0);
    auto console = Run("print-console");
    // 0x026 is the virtual key code of the up arrow, so this line proves that the key was offered
    // to the main shortcuts.
    EXPECT_NE(std::find(console.begin(), console.end(), "console: keyboard: main shortcut 0x026"), console.end());
    Run("keys-free\npanel-key 1 up");
    // Traced through the test, the offset goes 0, -2 after up, +2 after two downs, +1 after one
    // wheel notch, and -4 after the drag, which takes off 5.
    EXPECT_NEAR(sheet.offset, -2, 1e-6);
    Run("panel-key 1 down\npanel-key 1 down");
    EXPECT_NEAR(sheet.offset, 2, 1e-6);
    Run("panel-wheel 1 120");
    EXPECT_NEAR(sheet.offset, 1, 1e-6);
    Run("panel-drag 1 3 5");
    EXPECT_NEAR(sheet.offset, -4, 1e-6);
    Run("panel-dblclick 1");
    // Compared exactly, since the double click sets the offset to zero instead of adding a step to
    // it.
    EXPECT_EQ(sheet.offset, 0);
    EXPECT_EQ(sheet.lines.size(), 4u);
}

TEST_F(LyricsWindow, DoubleClickOnAPlainLyricOnlyFocuses) {
    Play(Track(L"plain", 30, "line one\nline two\n"), 1);
    ASSERT_TRUE(WaitKind(panel_display::plain));
    EXPECT_EQ(Fields(), "1||");
    Run("panel-dblclick 1");
    // GetFocus reports only windows of the calling thread, so this works because the panel lives
    // on the test's thread.
    EXPECT_EQ(GetFocus(), Panel()->Window());
    EXPECT_EQ(Panel()->DisplayKind(), panel_display::plain);
}

}  // namespace

namespace {

TEST_F(LyricsWindow, CodePageOfAnAssociatedLyricIsStoredWithTheAssociation) {
    // Must come before AddAssociation and before playback, as both the entry and the search rely
    // on the store.
    InstallAssociationStore();
    // The empty lyric text leaves the association as the lyric to be found for this track.
    string8 track = Track(L"assoc", 30, "");
    std::wstring lyric = m_dir + L"\\elsewhere.lrc";
    WriteTestFile(lyric, "[00:01.00]uno\n");
    string8 display;
    // Associations are keyed by the display form of the path, so the file URL is converted before
    // it is added.
    filesystem::g_get_display_path(("file://" + track).c_str(), display);
    ASSERT_TRUE(AddAssociation(fb_utf16(display), lyric, 0));
    Play(track, 1);
    ASSERT_TRUE(WaitKind(panel_display::synced));
    ASSERT_EQ(Panel()->CurrentLyric().kind, lyric_kind_association);
    // The code page travels in the first parameter and a pointer to the newly decoded text in the
    // second. The pointer has to stay valid only during the call, because the send is synchronous.
    SendMessageW(Panel()->Window(), WM_LYRIC_SET_CODEPAGE, 1251, reinterpret_cast<LPARAM>(L"[00:01.00]dos\n"));
    EXPECT_EQ(Panel()->Sheet().lines.at(0).text, L"dos");
    int code_page = 0;
    ASSERT_TRUE(AssociationCodePage(lyric, code_page));
    EXPECT_EQ(code_page, 1251);
    // Without a playing track only the text changes.
    Run("stop\nadvance 100");
    ASSERT_TRUE(WaitKind(panel_display::background));
    SendMessageW(Panel()->Window(), WM_LYRIC_SET_CODEPAGE, 932, reinterpret_cast<LPARAM>(L"[00:01.00]tres\n"));
    ASSERT_TRUE(AssociationCodePage(lyric, code_page));
    // Still 1251 and not 932: with no track playing, the second message did not reach the stored
    // association.
    EXPECT_EQ(code_page, 1251);
}

}  // namespace

namespace {

TEST_F(LyricsWindow, PausedTicksDrawNothingButAFullPaintDraws) {
    Play(Track(L"song", 30, kLrc), 1);
    ASSERT_TRUE(WaitKind(panel_display::synced));
    Run("advance 3000");
    Run("pause");
    // Lets frames still pending from before the pause be drawn, so that the count taken next is
    // stable.
    h->settle(100);
    unsigned frames = Panel()->FramesDrawn();
    // Ticks alone (the timer runs on): nothing is drawn while paused.
    for (int i = 0; i < 5; i++) RequestRepaint(Panel()->Window());
    h->settle(300);
    EXPECT_EQ(Panel()->FramesDrawn(), frames);
    // The tick rectangle with another area is a full paint, and draws.
    RECT other = {20, 20, 60, 60};
    RequestRepaint(Panel()->Window());
    // Windows merges this rectangle with the pending tick area, so the paint no longer covers the
    // tick rectangle alone. UpdateWindow then paints at once, which is why exactly one more frame
    // can be expected without waiting.
    InvalidateRect(Panel()->Window(), &other, FALSE);
    UpdateWindow(Panel()->Window());
    EXPECT_EQ(Panel()->FramesDrawn(), frames + 1);
    Run("resume\nadvance 2000");
    EXPECT_TRUE(WaitFor([&] { return Panel()->FramesDrawn() > frames + 1; }));
}

TEST_F(LyricsWindow, EdgeStyleAndTimerRestart) {
    HWND w = Panel()->Window();
    struct {
        int index;
        // Indexes 1 and 2 choose an edge; 0 and the out-of-range values 3 and -1 all give none.
        LONG ex_style;
    } styles[] = {{0, 0}, {1, WS_EX_CLIENTEDGE}, {2, WS_EX_STATICEDGE}, {3, 0}, {-1, 0}};
    for (auto& s : styles) {
        Panel()->Settings().edge_style = s.index;
        SendMessageW(w, WM_LYRIC_APPLY_STYLE, 0, 0);
        // The mask drops unrelated extended style bits. Every step also proves that the edge of
        // the previous step was removed.
        EXPECT_EQ(GetWindowLongW(w, GWL_EXSTYLE) & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE), s.ex_style) << s.index;
    }
    // Background only: a stopped timer stays stopped.
    SendMessageW(w, WM_LYRIC_RESTART_TIMER, 0, 0);
    EXPECT_FALSE(Panel()->TimerRunning());
    Play(Track(L"song", 30, kLrc), 1);
    ASSERT_TRUE(WaitKind(panel_display::synced));
    SendMessageW(w, WM_LYRIC_STOP_TIMER, 0, 0);
    // With scrolling of synced lyrics off, a restart request leaves the timer stopped; the same
    // request starts it once the setting is back on.
    Panel()->Settings().scroll_synced = false;
    SendMessageW(w, WM_LYRIC_RESTART_TIMER, 0, 0);
    EXPECT_FALSE(Panel()->TimerRunning());
    Panel()->Settings().scroll_synced = true;
    SendMessageW(w, WM_LYRIC_RESTART_TIMER, 0, 0);
    EXPECT_TRUE(Panel()->TimerRunning());
}

TEST_F(LyricsWindow, NewStreamTitleSearchesAgain) {
    Play(Track(L"song", 30, kLrc), 1);
    ASSERT_TRUE(WaitKind(panel_display::synced));
    uint32_t first = Panel()->RequestNumber();
    Run("advance 4000\nstream-title Other Artist - Other Song\nadvance 100");
    // The track stays the same, so only the new stream title can have caused another request.
    EXPECT_TRUE(WaitFor([&] { return Panel()->RequestNumber() != first; }));
    EXPECT_TRUE(WaitKind(panel_display::synced));
}

}  // namespace

namespace {

TEST_F(LyricsWindow, TransparentBackgroundShowsTheParent) {
    Play(Track(L"song", 30, kLrc), 1);
    ASSERT_TRUE(WaitKind(panel_display::synced));
    EXPECT_EQ(Capture(1).at(2, 2), kBackground);
    // Without the host's colours the panel's own settings hold; with a transparent background the
    // container's colour shows through.
    Run("element-colours none");
    Panel()->Settings().transparent_background = true;
    SendMessageW(Panel()->Window(), WM_LYRIC_APPLY_STYLE, 0, 0);
    InvalidateRect(Panel()->Window(), nullptr, FALSE);
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    // A COLORREF keeps red in its low byte while the picture keeps it in the high byte, so the
    // channels are swapped: 0xD0E0F0 becomes 0xF0E0D0.
    uint32_t parent = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
    EXPECT_TRUE(WaitFor([&] { return Capture(1).at(2, 2) == parent; })) << std::hex << Capture(1).at(2, 2);
}

TEST_F(LyricsWindow, TwoTrackChangesAtOnceShowOnlyTheLastLyric) {
    string8 a = Track(L"first", 30, "[00:00.50]first song\n"), b = Track(L"second", 30, "[00:00.50]second song\n");
    // Both play commands go in one batch without a wait between them, so the second can arrive
    // while the first search is still open.
    Run("add " + a + "\nadd " + b + "\nplay 1\nplay 2\nadvance 1000");
    EXPECT_TRUE(WaitFor([&] { return Fields() == "1|1|second song"; })) << Fields();
    // Gives an answer for the first track time to arrive before the fields are checked again.
    h->settle(300);
    EXPECT_EQ(Fields(), "1|1|second song");
}

}  // namespace
