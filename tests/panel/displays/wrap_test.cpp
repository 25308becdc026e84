// Word wrap and alignment of the display base.
#include <gtest/gtest.h>
#include <random>
#include "display_harness.h"
#include "panel/displays/display_empty.h"

namespace {

// Width of the first n characters of text (0 or beyond the end: all), as one measuring call gives it.
int MeasureFirst(HDC dc, std::wstring_view text, size_t n) {
    std::vector<int> widths;
    std::vector<char> glued;
    MeasureTextPrefixes(dc, text, widths, glued);
    return widths[n == 0 || n > text.size() ? text.size() : n];
}

// The row-by-row form of the wrap: an estimate from the average width of what is left, adjusted by single
// characters, then the last break before the fit, measuring the rest again for every row. WrapLine must give
// the same rows in one pass.
void ReferenceWrap(HDC dc, std::wstring_view text, int wrap, std::vector<display_row>& rows) {
    auto MeasureText = MeasureFirst;
    for (;;) {
        size_t length = text.size();
        int total = MeasureText(dc, text, 0);
        if (length == 0 || total <= wrap) {
            rows.push_back({(unsigned)length, (unsigned)total});
            return;
        }
        size_t n = wrap / std::max(1, total / (int)length);
        size_t fit, fallback;
        if (MeasureText(dc, text, n) > wrap) {
            while (n > 0 && MeasureText(dc, text, n) > wrap) n--;
            fit = fallback = n;
        } else {
            size_t count = n + 1;
            fit = n;
            while (MeasureText(dc, text, std::min(count, length)) <= wrap) fit = count++;
            fallback = n;
        }
        size_t count = 0;
        for (size_t i = fit; i >= 1; i--)
            if (wcschr(L"\t\n\r !,.:;?", text[i - 1])) {
                count = i;
                break;
            }
        if (count == 0) count = fallback;
        if (count == 0) count = 1;
        count = std::min(count, length);
        rows.push_back({(unsigned)count, (unsigned)MeasureText(dc, text, count)});
        text.remove_prefix(count);
        if (text.empty()) return;
    }
}

class WrapTest : public ::testing::Test {
protected:
    void SetUp() override {
        display_host::get();
        settings = FixtureSettings();
    }
    // Rows of text in a text area `width` pixels wide; with reference, also the rows of the row-by-row form
    // (measured in the display's font).
    display_rows Wrap(const std::wstring& text, int width, prefix_measure measure = &MeasureTextPrefixes,
                      display_rows* reference = nullptr) {
        area.Resize(width, 100);
        CDisplayName d(display_host::get().window, area.dc(), &area.client, &area.text, metadb_handle_ptr(), &settings);
        display_rows rows;
        d.WrapLine(text, rows, measure);
        if (reference) ReferenceWrap(area.dc(), text, width, *reference);
        return rows;
    }
    int Width(const std::wstring& text) {
        CDisplayName d(display_host::get().window, area.dc(), &area.client, &area.text, metadb_handle_ptr(), &settings);
        return MeasureText(area.dc(), text, 0);
    }
    static std::vector<std::wstring> Pieces(const std::wstring& text, const display_rows& rows) {
        std::vector<std::wstring> out;
        size_t at = 0;
        for (auto& r : rows) {
            out.push_back(text.substr(at, r.count));
            at += r.count;
        }
        EXPECT_EQ(at, text.size()) << "the rows cover the line";
        return out;
    }
    lyric_config settings;
    canvas area{100, 100};
};

TEST_F(WrapTest, RowsOfTheTable) {
    struct row_case {
        const wchar_t* text;
        const wchar_t* fits;  // the text area is as wide as this text
        std::vector<std::wstring> rows;
    };
    const row_case cases[] = {
        {L"", L"abc", {L""}},
        {L"short line", L"short line", {L"short line"}},
        {L"aaaa bbbb", L"aaaa bb", {L"aaaa ", L"bbbb"}},       // the break character stays on the row
        {L"one,two", L"one,tw", {L"one,", L"two"}},            // punctuation breaks
        {L"aaaa  aaaa", L"aaaa ", {L"aaaa ", L" aaaa"}},      // the rest keeps its leading space
        {L"wait...what", L"wait...w", {L"wait...", L"what"}},  // the last break before the fit
    };
    for (const row_case& c : cases) {
        display_rows rows = Wrap(c.text, Width(c.fits));
        EXPECT_EQ(Pieces(c.text, rows), c.rows) << "line \"" << fb_utf8(c.text) << "\"";
    }
    display_rows empty = Wrap(L"", 50);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].count, 0u);
    EXPECT_EQ(empty[0].width, 0u);
}

TEST_F(WrapTest, UnbrokenAndWideCharacters) {
    const int width = Width(L"mmmmm");
    std::wstring word(40, L'm');
    display_rows rows = Wrap(word, width);
    ASSERT_GT(rows.size(), 1u);
    for (auto& r : rows) EXPECT_LE((int)r.width, width) << "an unbroken word is cut within the area";
    Pieces(word, rows);

    // A character wider than the whole area stays whole, one to a row.
    rows = Wrap(L"WWW", Width(L"W") / 2);
    ASSERT_EQ(rows.size(), 3u);
    for (auto& r : rows) EXPECT_EQ(r.count, 1u);
}

TEST_F(WrapTest, CenterLeftWrapsAtThreeQuarters) {
    settings.alignment = 2;
    const int width = 200;
    std::wstring text = L"one two three four five six seven eight nine ten eleven twelve";
    display_rows rows = Wrap(text, width);
    ASSERT_GT(rows.size(), 1u);
    for (auto& r : rows) EXPECT_LE((int)r.width, 150);
}

TEST_F(WrapTest, SameRowsAsRowByRowMeasuring) {
    std::mt19937 random(7);
    const wchar_t alphabet[] = L"aimW  .,!?-x";
    for (int n = 0; n < 300; n++) {
        std::wstring text;
        size_t length = random() % 120;
        for (size_t i = 0; i < length; i++) text += alphabet[random() % (sizeof(alphabet) / sizeof(wchar_t) - 1)];
        const int width = 5 + (int)(random() % 200);
        display_rows expected;
        display_rows rows = Wrap(text, width, &MeasureTextPrefixes, &expected);
        ASSERT_EQ(rows.size(), expected.size()) << fb_utf8(text) << " in " << width;
        for (size_t i = 0; i < rows.size(); i++) {
            EXPECT_EQ(rows[i].count, expected[i].count) << fb_utf8(text) << " row " << i;
            EXPECT_EQ(rows[i].width, expected[i].width) << fb_utf8(text) << " row " << i;
        }
    }
}

TEST_F(WrapTest, ColourCodesTakeNoWidthAndAreNeverCut) {
    // A colour code per letter: more code characters than pixels, so the average width is below one.
    std::wstring rainbow;
    for (int i = 0; i < 100; i++) rainbow += L"\x03" L"0000FF\x03" + std::wstring(1, L"abc"[i % 3]);
    display_rows rows = Wrap(rainbow, 10, &MeasureCodedTextPrefixes);
    ASSERT_GT(rows.size(), 1u);
    size_t at = 0;
    for (auto& r : rows) {
        at += r.count;
        if (at < rainbow.size()) {
            EXPECT_TRUE(rainbow[at] != L'0' && rainbow[at] != L'F') << "a row ends inside a code";
        }
    }
    EXPECT_EQ(at, rainbow.size());
    EXPECT_EQ(MeasureCodedText(area.dc(), L"\x03" L"FF0000\x03" L"ab\x03\x03", 0), MeasureText(area.dc(), L"ab", 0));
}

TEST_F(WrapTest, LongUnbrokenLineInOnePass) {
    std::wstring line(200000, L'x');
    const double start = WallSeconds();
    display_rows rows = Wrap(line, 60);
    EXPECT_LT(WallSeconds() - start, 20.0);
    size_t total = 0;
    for (auto& r : rows) total += r.count;
    EXPECT_EQ(total, line.size());
    EXPECT_GT(rows.size(), 1000u);
}

// The width a measure gives is the advance that drawing the same characters moves by, for every script:
// right-to-left text is drawn shaped (joined Arabic forms are narrower than the isolated ones).
TEST_F(WrapTest, MeasuredWidthIsTheDrawnWidth) {
    const wchar_t* texts[] = {
        L"Hello, world, we sing together",
        L"\x05e9\x05dc\x05d5\x05dd \x05e2\x05d5\x05dc\x05dd, \x05d0\x05e0\x05d7\x05e0\x05d5",
        L"\x0645\x0631\x062d\x0628\x0627 \x0628\x0627\x0644\x0639\x0627\x0644\x0645\x060c \x0646\x063a\x0646\x064a \x0645\x0639\x0627",
        L"abc \x0633\x0644\x0627\x0645 def (\x05d0\x05d1)",
        L"\x4f60\x597d\xff0c\x4e16\x754c",
    };
    CDisplayName d(display_host::get().window, area.dc(), &area.client, &area.text, metadb_handle_ptr(), &settings);
    HDC dc = area.dc();
    for (const wchar_t* t : texts) {
        std::wstring_view text(t);
        const UINT align = GetTextAlign(dc);
        SetTextAlign(dc, TA_LEFT | TA_TOP | TA_UPDATECP);
        MoveToEx(dc, 0, 0, nullptr);
        ExtTextOutW(dc, 0, 0, 0, nullptr, text.data(), (int)text.size(), nullptr);
        POINT drawn{};
        GetCurrentPositionEx(dc, &drawn);
        SetTextAlign(dc, align);
        EXPECT_NEAR(MeasureText(dc, text, 0), drawn.x, 1) << fb_utf8(t).c_str();
        EXPECT_NEAR(MeasureFirst(dc, text, 0), drawn.x, 1) << fb_utf8(t).c_str();
        EXPECT_NEAR(MeasureCodedText(dc, text, 0), drawn.x, 1) << fb_utf8(t).c_str();
    }
}

TEST_F(WrapTest, AlignmentModes) {
    canvas c(120, 50);
    c.SetPadding(10, 0);  // L = 10, R = 110
    CDisplayName d(display_host::get().window, c.dc(), &c.client, &c.text, metadb_handle_ptr(), &settings);
    const int narrow[] = {10, 40, 35, 45, 70};
    const int wide[] = {10, 10, 35, 10, 10};  // "Center Left" does not clamp
    for (int mode = 0; mode < 5; mode++) {
        EXPECT_EQ(d.AlignX(mode, 40), narrow[mode]) << "mode " << mode;
        EXPECT_EQ(d.AlignX(mode, 200), wide[mode]) << "mode " << mode;
    }
}

}  // namespace

namespace {
// The stand-in player and its windows go before the program ends.
class HostEnvironment : public ::testing::Environment {
public:
    void TearDown() override { display_host::shutdown(); }
};
const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new HostEnvironment);
}  // namespace
