// Lyric sheet: line splitting, timestamps, header lines, parsing, text form and current-line lookup.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <new>
#include <random>

#include "search/lyric_sheet.h"
#include "text/string_utils.h"

// Allocations through operator new while a test counts them. The C++ runtime's DLL allocates its strings
// through its own operator new, so what is seen is the sheet's lists, word buffers and tables, not the
// characters of its strings.
namespace {
bool g_counting = false;
size_t g_allocations = 0;
void* counted_alloc(size_t n) {
    if (g_counting) ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace
void* operator new(size_t n) { return counted_alloc(n); }
void* operator new[](size_t n) { return counted_alloc(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

// Counts the allocations of what runs inside it.
template <typename F>
size_t allocations_of(F&& f) {
    g_allocations = 0;
    g_counting = true;
    f();
    g_counting = false;
    return g_allocations;
}

// Makes wide text fit for a failure message: printable ASCII stays, CR becomes ~, LF becomes |,
// and any other unit becomes ?. Line ends therefore show up inside one line of output, so "a\r\nb"
// prints as a~|b.
std::string narrow(const std::wstring& w) {
    std::string s;
    for (wchar_t c : w) s += (c >= 0x20 && c < 0x7F) ? (char)c : (c == L'\r' ? '~' : (c == L'\n' ? '|' : '?'));
    return s;
}

// Splits a whole text by calling ReadLine until the cursor, which ReadLine moves forward through
// the reference, stands on the closing null. A ReadLine that returned without moving the cursor
// would make this loop endless.
std::vector<std::wstring> read_lines(const wchar_t* text) {
    std::vector<std::wstring> out;
    const wchar_t* cursor = text;
    while (*cursor) out.emplace_back(ReadLine(cursor));
    EXPECT_EQ(*cursor, 0);
    return out;
}

// Each piece keeps its own terminator, so the pieces joined give the text back. CR and LF next to
// each other in either order end one line, while the same character twice ends two: "a\r\rb"
// splits into "a\r", "\r" and "b". A terminator at the very end starts no further empty piece.
TEST(ReadLine, TerminatorsPairOnlyWhenDifferent) {
    typedef std::vector<std::wstring> V;
    EXPECT_EQ(read_lines(L"a\r\nb"), (V{L"a\r\n", L"b"}));
    EXPECT_EQ(read_lines(L"a\n\rb\n"), (V{L"a\n\r", L"b\n"}));
    EXPECT_EQ(read_lines(L"a\r\rb"), (V{L"a\r", L"\r", L"b"}));
    EXPECT_EQ(read_lines(L"a\n\nb"), (V{L"a\n", L"\n", L"b"}));
    EXPECT_EQ(read_lines(L"a\r\n\r\n"), (V{L"a\r\n", L"\r\n"}));
    EXPECT_EQ(read_lines(L""), V{});
    // read_lines stops before it would call ReadLine on an empty rest, so that call is made here
    // directly.
    const wchar_t* end = L"";
    EXPECT_TRUE(ReadLine(end).empty());
}

// One stamp text with its expected result. The consumed length counts both brackets, so
// "[59:59.99]x" gives 10 and the x is left over. The seconds are compared only when something was
// consumed.
struct StampCase {
    const wchar_t* text;
    size_t consumed;  // 0: no timestamp
    double seconds;
};

TEST(ParseStamp, Grammar) {
    // With three groups the last is a fraction whichever separator precedes it, so [01:02:50] is
    // 62.5. Two groups are minutes and seconds after a colon, but seconds and fraction after a
    // dot: [1:2] is 62 and [1.5] is 1.5. Empty groups count as 0, and 60 or more in a group of
    // minutes or seconds refuses the stamp. A leading zero makes a group octal: [010:00] is 8
    // minutes, 480 seconds.
    const StampCase cases[] = {
        {L"[01:02.50]", 10, 62.5}, {L"[01:02:50]", 10, 62.5}, {L"[01:02.5]", 9, 62.5}, {L"[1:2]", 5, 62},
        {L"[1.5]", 5, 1.5},        {L"[12]", 4, 12},          {L"[]", 2, 0},           {L"[:]", 3, 0},
        {L"[00:60.00]", 0, 0},     {L"[75:00]", 0, 0},        {L"[1:2.3.4]", 0, 0},    {L"[1:2:3:4]", 0, 0},
        {L"[0:1x]", 0, 0},         {L"[010:00]", 8, 480},     {L"[01:02.50", 0, 0},    {L"01:02]", 0, 0},
        {L"[00:00.999]", 11, 0.999}, {L"[59:59.99]x", 10, 3599.99}, {L"[00:05.05]", 10, 5.05},
        {L"[4294967301]", 0, 0},  // overflowing group: not read as a wrapped small number
    };
    for (const StampCase& c : cases) {
        lyric_sheet sheet;
        // No case expects -1, so a stamp that is accepted without t being set fails the comparison
        // below.
        double t = -1;
        EXPECT_EQ(sheet.ParseStamp(c.text, t), c.consumed) << narrow(c.text);
        if (c.consumed) {
            EXPECT_DOUBLE_EQ(t, c.seconds) << narrow(c.text);
        }
    }
}

// The hour form [h:m:s.f] is the only stamp with a third separator.
TEST(ParseStamp, HourForm) {
    // The separators must be colon, colon, dot in that order. Minutes and seconds stay below 60
    // but hours do not: [25:00:00.5] is 25 x 3600 + 0.5 = 90000.5. Empty groups are 0 here too,
    // even in [::.].
    const StampCase cases[] = {
        {L"[1:02:03.40]", 12, 3723.4},     {L"[1:00:00.00]", 12, 3600},     {L"[25:00:00.5]", 12, 90000.5},
        {L"[100:59:59.99]", 14, 363599.99}, {L"[::.]", 5, 0},                {L"[1:2:3.]", 8, 3723},
        {L"[0:0:1.005]", 11, 1.005},
        {L"[1:60:00.00]", 0, 0},           {L"[1:00:60.00]", 0, 0},         {L"[1:00:00:00]", 0, 0},
        {L"[1:2:3:4]", 0, 0},              {L"[1.2:3:4]", 0, 0},            {L"[1:2.3:4]", 0, 0},
        {L"[1:2:3.4.5]", 0, 0},            {L"[00:01.5.]", 0, 0},           {L"[1:2:3:4.5]", 0, 0},
        {L"[4294967301:00:00.00]", 0, 0},
        // Two separators stay the table's three-group stamp: the last group is a fraction.
        {L"[1:00:00]", 9, 60},
    };
    for (const StampCase& c : cases) {
        double t = -1;
        EXPECT_EQ(lyric_sheet::ParseStamp(c.text, t), c.consumed) << narrow(c.text);
        if (c.consumed) {
            EXPECT_DOUBLE_EQ(t, c.seconds) << narrow(c.text);
        }
    }
}

// One hour stamp in a text changes nothing about the other stamps.
TEST(Parse, AnHourStampLeavesTheOtherStampsAlone) {
    lyric_sheet sheet;
    // Lines come out sorted by time, so b at 3600 + 2 = 3602 moves from second place to last. A
    // bracket group that is not a valid stamp, such as [00:60.00] or [99], ends the run of stamps
    // and stays at the front of the words.
    ASSERT_TRUE(sheet.Parse(L"[00:01.00]a\n[1:00:02.00]b\n[00:03.00][00:60.00]c\n[00:04.00][99]d"));
    ASSERT_TRUE(sheet.synced);
    std::vector<std::pair<double, std::wstring>> got;
    for (const lyric_line& l : sheet.lines) got.emplace_back(l.time, l.text);
    EXPECT_EQ(got, (std::vector<std::pair<double, std::wstring>>{
                       {1, L"a"}, {3, L"[00:60.00]c"}, {4, L"[99]d"}, {3602, L"b"}}));

}

// One line with the tag it should be recognised as. Kind 0 stands for no tag line, and a null
// value means that the caller's string must be left as it was.
struct TagCase {
    const wchar_t* line;
    int kind;
    const wchar_t* value;
};

TEST(ClassifyTagLine, KeysBlanksAndValues) {
    // Blanks before the key, around the colon and before the value are skipped, but those after
    // the value are kept, as in "Artist ". A value that is empty or only blanks makes the line no
    // tag line, and so does text after the closing bracket. The key may directly follow the word
    // offset: [offsetar:x] counts as ar, while [offset ti:x] with a blank between them does not.
    const TagCase cases[] = {
        {L"[ti:Song]", lyric_sheet::tag_ti, L"Song"},      {L"[AR:Someone]", lyric_sheet::tag_ar, L"Someone"},
        {L"[ ar : Artist ]", lyric_sheet::tag_ar, L"Artist "}, {L"[\tal:\tAlbum]", lyric_sheet::tag_al, L"Album"},
        {L"[by:me]", lyric_sheet::tag_by, L"me"},          {L"[lg:en]", lyric_sheet::tag_lg, L"en"},
        {L"[offset:500]", lyric_sheet::tag_offset, L"500"}, {L"[OffSet: -20 ]", lyric_sheet::tag_offset, L"-20 "},
        {L"[offsetar:x]", lyric_sheet::tag_ar, L"x"},      {L"[offset ti:x]", 0, nullptr},
        {L"[offsettitle:x]", 0, nullptr},
        {L"[ar:]", 0, nullptr},                           {L"[ar: ]", 0, nullptr},
        {L"[re:tool]", 0, nullptr},                        {L"[title:x]", 0, nullptr},
        {L"ti:x]", 0, nullptr},                            {L"[ti:x", 0, nullptr},
        {L"[ti x]", 0, nullptr},                           {L"[ti:x] y", 0, nullptr},
        {L"[00:01.00]", 0, nullptr},                       {L"[", 0, nullptr},
        {L"", 0, nullptr},
    };
    for (const TagCase& c : cases) {
        // The preset text shows whether a refused line left the output string untouched.
        std::wstring value = L"unset";
        EXPECT_EQ(lyric_sheet::ClassifyTagLine(c.line, &value), c.kind) << narrow(c.line);
        EXPECT_EQ(value, c.value ? c.value : L"unset") << narrow(c.line);
    }
    // The value argument can be left out when only the kind is wanted.
    EXPECT_EQ(lyric_sheet::ClassifyTagLine(L"[ti:x]"), lyric_sheet::tag_ti);
}

// Builds n stamped lines one second apart, the first at start. Each ends in a line feed, so
// callers can put further lines directly behind the result.
std::wstring timed_lines(int n, double start = 1) {
    std::wstring text;
    for (int i = 0; i < n; ++i) text += lyric_sheet::FormatStamp(start + i) + L"line " + std::to_wstring(i) + L"\n";
    return text;
}

// Several stamps before the same words give one line per stamp when read, and are gathered into
// one text line again when written. The blank between the last stamp and the words is dropped.
TEST(Parse, RepeatedStampsMakeOneLineEach) {
    lyric_sheet sheet;
    ASSERT_TRUE(sheet.Parse(L"[00:10.00][00:50.00] Chorus"));
    ASSERT_TRUE(sheet.synced);
    ASSERT_EQ(sheet.lines.size(), 2u);
    EXPECT_EQ(sheet.lines[0].time, 10);
    EXPECT_EQ(sheet.lines[1].time, 50);
    EXPECT_EQ(sheet.lines[0].text, L"Chorus");
    EXPECT_EQ(sheet.lines[1].text, L"Chorus");
    // The header block is always closed by a blank line in a synced sheet's text, so without any
    // headers the text begins with that blank line.
    EXPECT_EQ(sheet.ToText(true), L"\r\n[00:10.00][00:50.00]Chorus\r\n");
}

TEST(Parse, StampWithoutWords) {
    lyric_sheet sheet;
    ASSERT_TRUE(sheet.Parse(L"[00:01.00]a\n[00:02.00]   \n[00:03.00]b"));
    ASSERT_EQ(sheet.lines.size(), 3u);
    // A stamp followed only by blanks still makes a line, whose words are a single space. Written
    // without stamps that line becomes empty, which keeps the gap between a and b.
    EXPECT_EQ(sheet.lines[1].text, L" ");
    EXPECT_EQ(sheet.ToText(false), L"a\r\n\r\nb");
}

// Numbers of timed, plain and header groups to put into a text, and whether the sheet should then
// count as synced.
struct SyncCase {
    int timed, plain, headers;
    bool synced;
};

TEST(Parse, SyncedRule) {
    // A sheet is synced when the timed lines outnumber twice the plain ones: 3 against 1 passes, 2
    // against 1 does not, as 2 is not above 2. Many timed lines are enough by themselves: 8 pass
    // against 40 plain, but 7 fail against 4. Without a timed line a sheet is never synced.
    const SyncCase cases[] = {
        {3, 1, 0, true}, {2, 1, 0, false}, {8, 40, 0, true}, {7, 4, 0, false}, {1, 0, 5, true},
        {0, 0, 3, false}, {0, 2, 0, false}, {2, 1, 10, false},
    };
    for (const SyncCase& c : cases) {
        std::wstring text;
        // Each header group adds a tag line, an empty line and an offset line. None of them may
        // count as plain: with five groups, a single timed line still makes the sheet synced.
        for (int i = 0; i < c.headers; ++i) text += L"[ti:x]\n\n[offset:5]\n";
        text += timed_lines(c.timed);
        for (int i = 0; i < c.plain; ++i) text += L"plain words\n";
        lyric_sheet sheet;
        ASSERT_TRUE(sheet.Parse(text));
        EXPECT_EQ(sheet.synced, c.synced) << c.timed << " timed, " << c.plain << " plain";
        if (sheet.synced) {
            // A synced sheet drops its plain lines and keeps only the timed ones.
            EXPECT_EQ(sheet.lines.size(), (size_t)c.timed);
        }
    }
}

// A sheet that is not synced keeps every input line without its terminator, headers included and
// with their blanks. The trimmed header lines are collected in tag_lines as well, except for the
// offset, which goes into its own field.
TEST(Parse, HeaderOnlyTextKeepsRawLines) {
    lyric_sheet sheet;
    ASSERT_TRUE(sheet.Parse(L"[ti:x]\r\n\r\n [ar:y]  \n[offset:100]"));
    EXPECT_FALSE(sheet.synced);
    ASSERT_EQ(sheet.lines.size(), 4u);
    EXPECT_EQ(sheet.lines[0].text, L"[ti:x]");
    EXPECT_EQ(sheet.lines[1].text, L"");
    EXPECT_EQ(sheet.lines[2].text, L" [ar:y]  ");
    EXPECT_EQ(sheet.lines[3].text, L"[offset:100]");
    EXPECT_EQ(sheet.tag_lines, (std::vector<std::wstring>{L"[ti:x]", L"[ar:y]"}));
    // The offset is held in seconds with a ten-thousandth of a millisecond added: (100 + 0.0001) x
    // 0.001 = 0.1000001.
    EXPECT_NEAR(sheet.offset, 0.1000001, 1e-12);

    // Parsing again replaces what the sheet held: the four lines from before are gone and only two
    // empty ones remain.
    ASSERT_TRUE(sheet.Parse(L"\n\n"));
    EXPECT_FALSE(sheet.synced);
    ASSERT_EQ(sheet.lines.size(), 2u);
    EXPECT_EQ(sheet.lines[0].text, L"");
    EXPECT_EQ(sheet.lines[1].text, L"");
    EXPECT_EQ(sheet.ToText(true), L"\n\n");

    ASSERT_TRUE(sheet.Parse(L"one\r\rtwo"));
    ASSERT_EQ(sheet.lines.size(), 3u);
    EXPECT_EQ(sheet.lines[1].text, L"");
    EXPECT_EQ(sheet.lines[2].text, L"two");
}

TEST(Parse, HeaderLineForms) {
    const wchar_t* headers[] = {L"[AR:Loud]", L"[  ar  :  Spaced  ]", L"[ar:x]\t "};
    for (const wchar_t* h : headers) {
        lyric_sheet sheet;
        ASSERT_TRUE(sheet.Parse(timed_lines(3) + h + L"\n"));
        ASSERT_EQ(sheet.tag_lines.size(), 1u) << narrow(h);
        std::wstring trimmed = h;
        Trim(trimmed);
        // Only the blanks outside the brackets are removed. Those inside and the case of the key
        // stay as written, so the header can be written back unchanged.
        EXPECT_EQ(sheet.tag_lines[0], trimmed);
        EXPECT_TRUE(sheet.synced);
    }
    // No header line: each counts as a plain line (3 timed > 2 x 1, but not > 2 x 2).
    const wchar_t* plain[] = {L"[ar:]", L"[re:x]", L"[title:x]"};
    for (const wchar_t* p : plain) {
        lyric_sheet sheet;
        ASSERT_TRUE(sheet.Parse(timed_lines(3) + p + L"\n"));
        EXPECT_TRUE(sheet.tag_lines.empty()) << narrow(p);
        EXPECT_TRUE(sheet.synced) << narrow(p);
        ASSERT_TRUE(sheet.Parse(timed_lines(3) + p + L"\n" + p + L"\n"));
        EXPECT_FALSE(sheet.synced) << narrow(p);
    }
}

// An offset line, the seconds it should be read as, and its form when written.
struct OffsetCase {
    const wchar_t* line;
    double offset;
    const wchar_t* written;  // the offset line ToText writes back ("" for none)
};

TEST(Parse, OffsetLinesAndTheirTextForm) {
    // A plus sign is not understood and gives 0, while 0x10 is read as hexadecimal 16. An offset
    // is written back only when it is more than 0.01 s from zero: 10 ms passes because it is held
    // as 0.0100001, whereas 5 ms is left out.
    const OffsetCase cases[] = {
        {L"[offset:500]", 0.5000001, L"[offset:500]"},
        {L"[offset:+500]", 0.0000001, L""},
        {L"[offset:-500]", -0.4999999, L"[offset:-500]"},  // truncating wrote -499
        {L"[offset:10]", 0.0100001, L"[offset:10]"},
        {L"[offset:5]", 0.0050001, L""},
        {L"[offset:-1234]", -1.2339999, L"[offset:-1234]"},
        {L"[offset:0x10]", 0.0160001, L"[offset:16]"},
    };
    for (const OffsetCase& c : cases) {
        lyric_sheet sheet;
        // The text has two offset lines and the later one must win, even where it reads as zero.
        ASSERT_TRUE(sheet.Parse(std::wstring(L"[offset:1]\n") + c.line + L"\n[00:01.00]a"));
        EXPECT_NEAR(sheet.offset, c.offset, 1e-12) << narrow(c.line);
        std::wstring expected = c.written;
        if (!expected.empty()) expected += L"\r\n";
        EXPECT_EQ(sheet.ToText(true), expected + L"\r\n[00:01.00]a\r\n") << narrow(c.line);
    }
    lyric_sheet sheet;
    ASSERT_TRUE(sheet.Parse(L"[00:01.00]a"));
    // Here the field is set directly, without the small addition that parsing makes. Exactly 0.01
    // or -0.01 is therefore not written, and 0.011 is the first of these values to give a line.
    sheet.offset = 0.005;
    EXPECT_EQ(sheet.ToText(true), L"\r\n[00:01.00]a\r\n");
    sheet.offset = 0.01;
    EXPECT_EQ(sheet.ToText(true), L"\r\n[00:01.00]a\r\n");
    sheet.offset = -0.01;
    EXPECT_EQ(sheet.ToText(true), L"\r\n[00:01.00]a\r\n");
    sheet.offset = 0.011;
    EXPECT_EQ(sheet.ToText(true), L"[offset:11]\r\n\r\n[00:01.00]a\r\n");
    sheet.offset = 1e12;  // beyond what the offset line can hold
    EXPECT_EQ(sheet.ToText(true), L"[offset:2147483647]\r\n\r\n[00:01.00]a\r\n");
}

// Each offset change is written out and parsed back; it must not lose a millisecond per round.
TEST(Parse, OffsetSurvivesRepeatedNudges) {
    lyric_sheet sheet;
    ASSERT_TRUE(sheet.Parse(L"[offset:-500]\n[00:35.05]x\n[00:40.00]y"));
    int expected_ms = -500;
    // The running sum goes from -500 through -600, -700, -650, -150, 350, 850, -1150, -1050 and
    // -950 to -960. It must stay more than 10 ms away from zero, because ToText would otherwise
    // leave out the offset line that the loop looks for.
    const int nudges[] = {-100, -100, 50, 500, 500, 500, -2000, 100, 100, -10};
    for (int nudge : nudges) {
        sheet.offset += nudge / 1000.0;
        expected_ms += nudge;
        std::wstring text = sheet.ToText(true);
        ASSERT_TRUE(sheet.Parse(text));
        EXPECT_NEAR(sheet.offset, (expected_ms + 0.0001) * 0.001, 1e-9) << expected_ms;
        ASSERT_EQ(sheet.lines.size(), 2u);
        const std::wstring& again = sheet.ToText(true);
        EXPECT_NE(again.find(L"[offset:" + std::to_wstring(expected_ms) + L"]\r\n"), std::wstring::npos)
            << narrow(again);
        // Changing the offset leaves the stamps alone: the shift is kept only in the offset line
        // until ApplyOffset is called.
        EXPECT_NE(again.find(L"[00:35.05]x"), std::wstring::npos) << narrow(again);
    }
}

TEST(Parse, EmptyTextKeepsTheSheet) {
    lyric_sheet sheet;
    EXPECT_EQ(sheet.ToText(true), L"");
    EXPECT_EQ(sheet.ToText(false), L"");
    EXPECT_TRUE(sheet.LineAt(3) == sheet.lines.end());
    ASSERT_TRUE(sheet.Parse(L"[00:01.00]a"));
    // Empty and null text are both refused with false, and the sheet keeps the lines, raw text and
    // synced state of the last successful call.
    EXPECT_FALSE(sheet.Parse(L""));
    EXPECT_FALSE(sheet.Parse((const wchar_t*)nullptr));
    EXPECT_TRUE(sheet.synced);
    EXPECT_EQ(sheet.raw_text, L"[00:01.00]a");
    ASSERT_EQ(sheet.lines.size(), 1u);
}

TEST(Parse, ReparsingItsOwnText) {
    lyric_sheet sheet;
    ASSERT_TRUE(sheet.Parse(L"[ti:T]\n[00:02.00]b\n[00:01.00]a"));
    ASSERT_TRUE(sheet.Parse(sheet.ToText(true).c_str()));
    ASSERT_EQ(sheet.lines.size(), 2u);
    EXPECT_EQ(sheet.lines[0].text, L"a");
    EXPECT_EQ(sheet.tag_lines.size(), 1u);
    // The argument points into the sheet's own raw_text, so Parse must not clear or overwrite that
    // member before it has taken the characters.
    ASSERT_TRUE(sheet.Parse(sheet.raw_text.c_str()));
    EXPECT_EQ(sheet.lines.size(), 2u);
}

TEST(ToText, NotSyncedGivesTheTextAsGiven) {
    lyric_sheet sheet;
    // A stamp counts only at the start of a line. The one after "words" is ordinary text, so the
    // sheet has no timed line, and both forms of ToText return the input with its blanks and mixed
    // line ends.
    const wchar_t* text = L"  plain\r\nwords [00:01.00]\n";
    ASSERT_TRUE(sheet.Parse(text));
    EXPECT_FALSE(sheet.synced);
    EXPECT_EQ(sheet.ToText(true), text);
    EXPECT_EQ(sheet.ToText(false), text);
}

TEST(ToText, GroupsWordsAndStripsWithoutStamps) {
    lyric_sheet sheet;
    // Lines with exactly the same words share one text line, placed at their earliest time: x at 2
    // and 3 seconds is written once with two stamps, while X stays apart. Blanks around the words
    // go, but the double blank inside "hi  there" stays.
    ASSERT_TRUE(sheet.Parse(L"[ar:A]\n[ti:T]\n[00:03.00]x\n[00:01.00]  hi  there \n[00:02.00]x\n[00:04.00]X\n"
                            L"[00:00.50]\n"));
    EXPECT_EQ(sheet.ToText(true),
              L"[ar:A]\r\n[ti:T]\r\n\r\n[00:00.50] \r\n[00:01.00]hi  there\r\n[00:02.00][00:03.00]x\r\n"
              L"[00:04.00]X\r\n");
    // Without stamps each line stands by itself in order of time, so x appears twice. Headers are
    // left out, and there is neither an empty line at the front nor a line end at the back.
    EXPECT_EQ(sheet.ToText(false), L"hi  there\r\nx\r\nx\r\nX");
}

TEST(LineAt, ForwardAndBackwardScans) {
    lyric_sheet sheet;
    ASSERT_TRUE(sheet.Parse(L"[00:10.00]a\n[00:20.00]b\n[00:30.00]c"));
    // Gives the position LineAt returns as a number, with -1 for the end position. LineAt starts
    // from current_index and stores what it finds there, so the order of the checks below matters.
    auto index = [&](double t) {
        auto it = sheet.LineAt(t);
        return it == sheet.lines.end() ? -1 : (int)(it - sheet.lines.begin());
    };
    EXPECT_EQ(index(15), 0);
    EXPECT_EQ(index(35), -1);
    // Before the first line has started, the first line is returned and not the end.
    EXPECT_EQ(index(5), 0);
    sheet.current_index = 2;
    EXPECT_EQ(index(5), 0);
    EXPECT_EQ(sheet.current_index, 0u);
    EXPECT_EQ(index(20), 1);  // a line whose time equals the playback time has started
    sheet.current_index = 7;  // out of range: starts over
    EXPECT_EQ(index(25), 1);
    // The offset is added to the playback time: 15 + 6 = 21 has passed b at 20 but not reached c
    // at 30.
    sheet.offset = 6;
    sheet.current_index = 0;
    EXPECT_EQ(index(15), 1);
    sheet.current_index = 1;
    EXPECT_EQ(index(35), -1);
    // A scan that runs to the end leaves current_index where it was.
    EXPECT_EQ(sheet.current_index, 1u);
    sheet.offset = 0;
    // A NaN compares false with every line time, and the lookup must still end on a valid line.
    EXPECT_EQ(index(std::nan("")), 0);

    // Two lines start at 5 seconds, and the answer depends on where the scan begins. From a it
    // goes on to the later of the two, index 2. From b, which already fits, it stays at index 1.
    ASSERT_TRUE(sheet.Parse(L"[00:00.00]a\n[00:05.00]b\n[00:05.00]c\n[00:10.00]d"));
    sheet.current_index = 0;
    EXPECT_EQ(index(5), 2);
    sheet.current_index = 1;
    EXPECT_EQ(index(5), 1);
}

TEST(Sheet, ClearAndApplyOffset) {
    lyric_sheet sheet;
    ASSERT_TRUE(sheet.Parse(L"[ti:x]\n[offset:1500]\n[00:01.00]a\n[00:04.00]b"));
    sheet.current_line_text = L"a";
    sheet.LineAt(4);
    // The offset is subtracted from every line and the result is held at zero or above: 1 -
    // 1.5000001 becomes 0, and 4 - 1.5000001 becomes 2.4999999. The offset field itself keeps its
    // value.
    sheet.ApplyOffset();
    EXPECT_EQ(sheet.lines[0].time, 0);
    EXPECT_NEAR(sheet.lines[1].time, 2.4999999, 1e-9);
    EXPECT_NEAR(sheet.offset, 1.5000001, 1e-9);
    sheet.Clear();
    EXPECT_TRUE(sheet.lines.empty());
    EXPECT_TRUE(sheet.tag_lines.empty());
    EXPECT_TRUE(sheet.raw_text.empty());
    EXPECT_TRUE(sheet.current_line_text.empty());
    EXPECT_EQ(sheet.offset, 0);
    EXPECT_FALSE(sheet.synced);
    EXPECT_EQ(sheet.current_index, 0u);
}

TEST(FormatStamp, Table) {
    // Fractions are cut and not rounded, so 0.999 gives .99. Hours appear from 3600 seconds on
    // without padding, negative times become zero, and huge ones stop at a fixed largest stamp.
    // The small allowance is also needed for 0.29, as 0.29 x 100 is just below 29 in a double and
    // would otherwise be cut to 28.
    const std::pair<double, const wchar_t*> cases[] = {
        {62.5, L"[01:02.50]"},       {0.999, L"[00:00.99]"},      {3600, L"[1:00:00.00]"},
        {3723.4, L"[1:02:03.40]"},   {35.05, L"[00:35.05]"},      {0, L"[00:00.00]"},
        {3599.999, L"[59:59.99]"},   {36000.5, L"[10:00:00.50]"}, {-3, L"[00:00.00]"},
        {0.29, L"[00:00.29]"},       {1e300, L"[25000000000:00:00.00]"},
        // Up to 10 us below a hundredth counts as the hundredth; more does not.
        {44.9999999, L"[00:45.00]"}, {0.999995, L"[00:01.00]"},  {0.9999, L"[00:00.99]"},
        {3599.999995, L"[1:00:00.00]"},
    };
    for (const auto& c : cases) EXPECT_EQ(lyric_sheet::FormatStamp(c.first), c.second) << c.first;
}

// Every stamp of the two-digit layout is written back as it was read.
TEST(FormatStamp, EveryHundredthReadsBackUnchanged) {
    lyric_sheet sheet;
    wchar_t text[16];
    for (int m = 0; m < 60; ++m)
        for (int s = 0; s < 60; ++s)
            for (int f = 0; f < 100; ++f) {
                swprintf(text, 16, L"[%02d:%02d.%02d]", m, s, f);
                double t;
                // All 360000 stamps below one hour are tried. The assertions stop at the first
                // mismatch, which avoids one message for each of them.
                ASSERT_EQ(sheet.ParseStamp(text, t), 10u);
                ASSERT_EQ(lyric_sheet::FormatStamp(t), text);
            }
}

// A stamp moved by an offset of whole 10 ms is written as exactly that stamp moved.
TEST(FormatStamp, AfterApplyOffset) {
    lyric_sheet sheet;
    // The offset is held as -5.9999999, so 39 seconds moves to 44.9999999. Cutting that would
    // print 44.99, and only the allowance in FormatStamp makes it 45.00.
    ASSERT_TRUE(sheet.Parse(L"[offset:-6000]\n[00:39.00]a\n[01:39.00]b\n[02:39.00]c"));
    sheet.ApplyOffset();
    EXPECT_EQ(sheet.ToText(true), L"[offset:-6000]\r\n\r\n[00:45.00]a\r\n[01:45.00]b\r\n[02:45.00]c\r\n");

    // Builds the expected stamp with whole numbers only, so it shares no rounding with the code
    // under test. An hour is 360000 hundredths: 360914 gives 1 hour, 0 minutes, 9 seconds and 14
    // hundredths, or [1:00:09.14].
    auto stamp = [](long hundredths) {
        wchar_t buf[32];
        if (hundredths >= 360000)
            swprintf(buf, 32, L"[%ld:%02ld:%02ld.%02ld]", hundredths / 360000, hundredths / 6000 % 60, hundredths / 100 % 60,
                     hundredths % 100);
        else
            swprintf(buf, 32, L"[%02ld:%02ld.%02ld]", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
        return std::wstring(buf);
    };
    std::wstring lines;
    std::vector<long> times;
    // The times run past one hour, so that offsets also move lines across the change between the
    // short and the hour form.
    for (long h = 0; h < 370000; h += 997) {
        times.push_back(h);
        lines += stamp(h) + L"x" + std::to_wstring(h) + L"\n";
    }
    for (int ms = -20000; ms <= 20000; ms += 370) {
        // Stamps hold hundredths of a second, so only offsets of whole 10 ms can be compared
        // exactly.
        int offset_ms = ms / 10 * 10;
        ASSERT_TRUE(sheet.Parse(L"[offset:" + std::to_wstring(offset_ms) + L"]\n" + lines));
        sheet.ApplyOffset();
        ASSERT_EQ(sheet.lines.size(), times.size());
        for (size_t i = 0; i < times.size(); ++i) {
            // The same limit at zero as in ApplyOffset: with an offset of 20000 ms the line at 0
            // stays at 0, and with -20000 ms it moves to 2000 hundredths.
            long moved = std::max(0L, times[i] - offset_ms / 10);
            ASSERT_EQ(lyric_sheet::FormatStamp(sheet.lines[i].time), stamp(moved)) << offset_ms << " ms, " << times[i];
        }
    }
}

// A playback time that, with the offset added in double arithmetic, equals a line's start has started that
// line. With x87 intermediates the sum is kept in 80 bits and may land below the line.
TEST(LineAt, ALineStartsExactlyAtItsTime) {
    const int offsets[] = {-6000, -500, -250, -10, 10, 250, 500, 1234, 6000};
    size_t checked = 0;
    for (int n : offsets) {
        std::wstring text = L"[offset:" + std::to_wstring(n) + L"]\n";
        for (int i = 0; i < 3000; ++i) text += lyric_sheet::FormatStamp(10 + i * 0.37) + L"x" + std::to_wstring(i) + L"\n";
        lyric_sheet sheet;
        ASSERT_TRUE(sheet.Parse(text));
        for (size_t i = 0; i < sheet.lines.size(); ++i) {
            // Volatile forces each result to be stored as a 64-bit double, so the sum compared
            // here has no extra register precision.
            volatile double playback = sheet.lines[i].time - sheet.offset;
            volatile double sum = playback + sheet.offset;
            if (sum != sheet.lines[i].time) continue;  // no playback time lands exactly on this line
            ++checked;
            // Looking forward past the last line's start gives the end position.
            sheet.current_index = 0;
            auto forward = i + 1 < sheet.lines.size() ? sheet.lines.begin() + i : sheet.lines.end();
            ASSERT_TRUE(sheet.LineAt(playback) == forward) << n << " ms, line " << i;
            // LineAt keeps the index it found, so it is set before each call. Starting at the last
            // line tests the backward scan, which must also stop on the line that starts at
            // exactly this time.
            sheet.current_index = (unsigned)sheet.lines.size() - 1;
            ASSERT_TRUE(sheet.LineAt(playback) == sheet.lines.begin() + i) << n << " ms, line " << i;
        }
    }
    // Nine offsets with 3000 lines each give 27000 candidates. The lower bound makes sure that the
    // skipping above has not emptied the test.
    EXPECT_GT(checked, 20000u);
#if !defined(__SSE2_MATH__)
    // GCC and Clang define __SSE2_MATH__ when double arithmetic uses SSE2, so a build without it
    // fails here even if every lookup above matched.
    ADD_FAILURE() << "built for x87 arithmetic";
#endif
}

TEST(HourStamps, ReadBackAsWritten) {
    lyric_sheet sheet;
    ASSERT_TRUE(sheet.Parse(L"[ti:Long]\n[offset:250]\n[00:10.00]a\n[59:59.99]b\n[1:00:00.00]c\n[2:03:04.05][00:20.00]d"));
    ASSERT_TRUE(sheet.synced);
    EXPECT_EQ(sheet.tag_lines.size(), 1u);  // read again from the start, not twice
    EXPECT_NEAR(sheet.offset, 0.2500001, 1e-12);
    ASSERT_EQ(sheet.lines.size(), 5u);
    const double times[] = {10, 20, 3599.99, 3600, 7384.05};
    for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(sheet.lines[i].time, times[i], 1e-9);
    std::wstring text = sheet.ToText(true);
    // The line d is placed at its earlier stamp, 20 seconds, and takes the stamp beyond two hours
    // with it, ahead of b and c.
    EXPECT_EQ(text, L"[ti:Long]\r\n[offset:250]\r\n\r\n[00:10.00]a\r\n[00:20.00][2:03:04.05]d\r\n[59:59.99]b\r\n"
                    L"[1:00:00.00]c\r\n");
    lyric_sheet again;
    ASSERT_TRUE(again.Parse(text));
    ASSERT_EQ(again.lines.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(again.lines[i].time, sheet.lines[i].time);
    EXPECT_EQ(again.ToText(true), text);
}

TEST(HourStamps, ThreeGroupTextsKeepTheNormalGrammar) {
    lyric_sheet sheet;
    ASSERT_TRUE(sheet.Parse(L"[00:60.00]x\n[00:01.00]a\n[00:02.00]b\n[00:03.00]c"));
    EXPECT_TRUE(sheet.synced);
    EXPECT_EQ(sheet.lines.size(), 3u);  // [00:60.00] stays no timestamp: a plain line
    ASSERT_TRUE(sheet.Parse(L"[1:2.3.4]x\n[1:2:3:4:5]y\n" + timed_lines(5)));
    // The first two lines have malformed stamps and count as plain, so 5 timed lines stand against
    // 2, and 5 is above 4.
    EXPECT_TRUE(sheet.synced);
    EXPECT_EQ(sheet.lines.size(), 5u);
}

// Random sheets written with stamps read back to the same times, words, headers and offset.
TEST(RoundTrip, RandomSheets) {
    // A fixed seed makes every run build the same sheets, so a failure can be repeated.
    std::mt19937 rng(5);
    const wchar_t* words[] = {L"la", L"la la", L"Chorus", L"", L"\u00e9t\u00e9", L"x [1] y", L"  ",
                              L"\u4e2d\u6587", L"Oh"};
    const wchar_t* tags[] = {L"[ti:Title]", L"[ar:Art]", L"[al:Al]", L"[by:me]", L"[lg:de]"};
    for (int round = 0; round < 300; ++round) {
        std::wstring text;
        for (int i = rng() % 3; i > 0; --i) text += std::wstring(tags[rng() % 5]) + L"\r\n";
        if (rng() % 2) text += L"[offset:" + std::to_wstring((int)(rng() % 20001) - 10000) + L"]\n";
        int n = 1 + rng() % 30;
        bool long_track = rng() % 3 == 0;
        for (int i = 0; i < n; ++i) {
            for (int k = 1 + rng() % 3; k > 0; --k) {
                // Long tracks reach just under 10000 seconds and so use hour stamps, while the
                // others stay below one hour.
                unsigned hundredths = rng() % (long_track ? 1000000 : 360000);
                text += lyric_sheet::FormatStamp(hundredths / 100.0);
            }
            text += words[rng() % 9];
            text += (rng() % 2) ? L"\r\n" : L"\n";
        }
        lyric_sheet first;
        ASSERT_TRUE(first.Parse(text));
        ASSERT_TRUE(first.synced) << narrow(text);
        std::wstring written = first.ToText(true);
        lyric_sheet second;
        ASSERT_TRUE(second.Parse(written));
        ASSERT_TRUE(second.synced);
        // Lines with equal times may come back in another order once equal words have been
        // grouped, so both lists are sorted by time and words before they are compared.
        auto key = [](const lyric_sheet& s) {
            std::vector<std::pair<double, std::wstring>> v;
            for (const lyric_line& l : s.lines) v.emplace_back(l.time, l.text);
            std::sort(v.begin(), v.end());
            return v;
        };
        ASSERT_EQ(key(second), key(first)) << narrow(text);
        EXPECT_EQ(second.tag_lines, first.tag_lines);
        EXPECT_NEAR(second.offset, first.offset, 1e-9);
        // Writing must settle after one round: the text made from the reread sheet is identical to
        // the first one.
        EXPECT_EQ(second.ToText(true), written);
    }
}

TEST(BadInput, RandomUnitsDoNotCrash) {
    std::mt19937 rng(3);
    const wchar_t alphabet[] = L"[]:.0123456789 \t\r\nab";
    for (int round = 0; round < 3000; ++round) {
        std::wstring text(rng() % 200, L'x');
        for (wchar_t& c : text) {
            // Odd rounds draw from all 16-bit units except null. Even rounds use only the 20
            // characters that stamps, tags and line ends are made of, which reach the parser's
            // branches far more often.
            c = (round % 2) ? (wchar_t)(1 + rng() % 0xFFFF) : alphabet[rng() % 20];
        }
        lyric_sheet sheet;
        sheet.Parse(text);
        sheet.ToText(true);
        sheet.ToText(false);
        for (double t = -1; t < 100; t += 7.5) sheet.LineAt(t);
        if (sheet.synced) {
            lyric_sheet again;
            // Text written by a synced sheet must read back as non-empty and with the same number
            // of lines, however odd the input was.
            ASSERT_TRUE(again.Parse(sheet.ToText(true)));
            EXPECT_EQ(again.lines.size(), sheet.lines.size()) << narrow(text);
        }
    }
}

TEST(BadInput, UnpairedSurrogatesStayInTheWords) {
    // Single halves of surrogate pairs must pass through reading and writing unchanged, neither
    // replaced nor dropped.
    std::wstring words = {L'a', (wchar_t)0xD800, L'b', (wchar_t)0xDFFF};
    lyric_sheet sheet;
    ASSERT_TRUE(sheet.Parse(L"[00:01.00]" + words + L"\n[00:02.00]" + std::wstring(1, (wchar_t)0xDBFF)));
    ASSERT_EQ(sheet.lines.size(), 2u);
    EXPECT_EQ(sheet.lines[0].text, words);
    lyric_sheet again;
    ASSERT_TRUE(again.Parse(sheet.ToText(true)));
    EXPECT_EQ(again.lines[0].text, words);
    EXPECT_EQ(again.lines[1].text, std::wstring(1, (wchar_t)0xDBFF));
}

TEST(BadInput, OneMegabyteLines) {
    const size_t mb = 1 << 20;
    lyric_sheet sheet;
    ASSERT_TRUE(sheet.Parse(L"[00:01.00]" + std::wstring(mb - 10, L'w')));
    ASSERT_EQ(sheet.lines.size(), 1u);
    EXPECT_EQ(sheet.lines[0].text.size(), mb - 10);
    // Long runs of one character, most of them in brackets that never close or in a single huge
    // group. Work that began again at each character would grow with the square of the length.
    // Only completion is checked here, not the resulting lines.
    const std::wstring fills[] = {std::wstring(mb, L'['), L"[" + std::wstring(mb, L'0'),
                                  L"[" + std::wstring(mb, L'0') + L"]x", L"[00:01." + std::wstring(mb, L'5') + L"]x",
                                  L"[ti:" + std::wstring(mb, L' '), std::wstring(mb, L'\r')};
    for (const std::wstring& text : fills) {
        ASSERT_TRUE(sheet.Parse(text));
        sheet.ToText(true);
        sheet.LineAt(1);
    }
    // The digits are fewer than in the list above so that the closing bracket still lies within
    // one megabyte of characters. A fraction this long must not overflow: 0.555... is 5/9.
    ASSERT_TRUE(sheet.Parse(L"[00:01." + std::wstring(mb - 16, L'5') + L"]x"));
    ASSERT_EQ(sheet.lines.size(), 1u);
    EXPECT_NEAR(sheet.lines[0].time, 1 + 5.0 / 9, 1e-9);
}

// Bytes a sheet holds: its lists and strings, each words buffer counted once however many lines share it.
size_t sheet_bytes(const lyric_sheet& sheet) {
    size_t bytes = sheet.lines.capacity() * sizeof(lyric_line) + (sheet.raw_text.capacity() + 1) * sizeof(wchar_t);
    std::vector<const wchar_t*> seen;
    for (const lyric_line& l : sheet.lines) seen.push_back(l.text.data());
    std::sort(seen.begin(), seen.end());
    // Lines that share their words have the same data pointer. Sorting brings equal pointers
    // together, and unique then leaves one for each buffer.
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    for (const wchar_t* words : seen) bytes += (wcslen(words) + 1) * sizeof(wchar_t);
    for (const std::wstring& tag : sheet.tag_lines) bytes += (tag.capacity() + 1) * sizeof(wchar_t);
    return bytes;
}

// Many stamps before long words: every stamp is a line with those words, which must not be copied per stamp.
TEST(BadInput, ManyStampsShareTheirWords) {
    // One copy per stamp would need 50000 x 200000 = 10,000,000,000 characters in the first case,
    // although its text has only about 300000.
    const struct {
        size_t stamps, words;
    } cases[] = {{50000, 200000}, {100, 450000}, {150000, 150000}, {20000, 10}};
    for (const auto& c : cases) {
        std::wstring text;
        // An empty pair of brackets is a valid stamp for time zero and the shortest there is, so
        // all of these lines sort before the one at 1 second.
        for (size_t i = 0; i < c.stamps; ++i) text += L"[]";
        text += std::wstring(c.words, L'w') + L"\n[00:01.00]after\n";
        lyric_sheet sheet;
        ASSERT_TRUE(sheet.Parse(text));
        ASSERT_EQ(sheet.lines.size(), c.stamps + 1);
        EXPECT_EQ(sheet.lines[0].text.size(), c.words);
        EXPECT_EQ(sheet.lines.back().text, L"after");
        EXPECT_LE(sheet_bytes(sheet), 12 * text.size() * sizeof(wchar_t)) << c.stamps << " stamps";

        // Written back with stamps: one line of stamps, the words once.
        const std::wstring& with = sheet.ToText(true);
        // Each two-character stamp is written as the ten characters of [00:00.00], so the text can
        // grow to nearly five times its length but not to six.
        EXPECT_LT(with.size(), 6 * text.size());
        EXPECT_LE(sheet_bytes(sheet), 24 * text.size() * sizeof(wchar_t));
        lyric_sheet again;
        ASSERT_TRUE(again.Parse(with));
        // Longer output would be cut when it is read again, and the line counts could then differ.
        if (with.size() <= lyric_sheet::max_text_length) {
            EXPECT_EQ(again.lines.size(), sheet.lines.size());
        }

        // Without stamps the words stand once per stamp: the text stops, at a whole line, at the limit.
        const std::wstring words(c.words, L'w');
        const std::wstring& without = sheet.ToText(false);
        EXPECT_LE(without.size(), lyric_sheet::max_text_length);
        EXPECT_EQ(without.compare(0, words.size(), words), 0);
        size_t last = without.rfind(L"\r\n");
        std::wstring tail = last == std::wstring::npos ? without : without.substr(last + 2);
        // The last line must be complete, whether or not the limit was reached. In the last case
        // 20000 x 12 + 5 = 240005 characters fit, so that text ends with "after".
        EXPECT_TRUE(tail == words || tail == L"after") << c.stamps << " stamps";
    }
}

// A sheet reads at most max_text_length characters of any text, cut at a line end.
TEST(BadInput, LongTextsAreCut) {
    const size_t limit = lyric_sheet::max_text_length;
    std::wstring line = L"[00:01.00]word\n";  // 15 characters, which do not divide the limit
    std::wstring text;
    while (text.size() < 3 * limit) text += line;
    lyric_sheet sheet;
    ASSERT_TRUE(sheet.Parse(text));
    // The integer division gives the number of whole 15-character lines that fit, and the rest of
    // the limit stays unused.
    EXPECT_EQ(sheet.raw_text.size(), limit / line.size() * line.size());
    EXPECT_EQ(sheet.lines.size(), limit / line.size());
    EXPECT_EQ(sheet.raw_text, text.substr(0, sheet.raw_text.size()));

    // One line longer than the limit is cut at the limit.
    ASSERT_TRUE(sheet.Parse(L"[00:01.00]" + std::wstring(2 * limit, L'w')));
    EXPECT_EQ(sheet.raw_text.size(), limit);
    ASSERT_EQ(sheet.lines.size(), 1u);
    EXPECT_EQ(sheet.lines[0].text.size(), limit - 10);

    // Exactly at the limit nothing is cut.
    std::wstring exact = L"[00:01.00]" + std::wstring(limit - 10, L'w');
    ASSERT_TRUE(sheet.Parse(exact));
    EXPECT_EQ(sheet.raw_text, exact);
}

TEST(BadInput, HundredThousandStampsInOneLine) {
    std::wstring text;
    const int n = 80000;  // within the length a sheet reads
    // The stamps run backwards from 4000 seconds to 0.05, so the lines must be fully reversed by
    // sorting. A stamp has at most 12 characters here, which keeps the text below 960010
    // characters.
    for (int i = 0; i < n; ++i) text += lyric_sheet::FormatStamp((n - i) * 0.05);
    text += L"words";
    lyric_sheet sheet;
    ASSERT_TRUE(sheet.Parse(text));
    ASSERT_EQ(sheet.lines.size(), (size_t)n);
    EXPECT_NEAR(sheet.lines.front().time, 0.05, 1e-9);
    EXPECT_NEAR(sheet.lines.back().time, n * 0.05, 1e-9);
    const std::wstring& written = sheet.ToText(true);
    EXPECT_EQ(std::count(written.begin(), written.end(), L'\n'), 2);  // blank line, then one line of stamps
    lyric_sheet again;
    ASSERT_TRUE(again.Parse(written));
    EXPECT_EQ(again.lines.size(), (size_t)n);
    // The time advances by less than the 0.05 seconds between lines, as in normal playback, so
    // each of the roughly 100000 lookups has only a short way to go from the previous index.
    for (double t = 0; t < n * 0.05; t += 0.04) again.LineAt(t);
}

// ToText with stamps, written the plain way: the header, then every line's words looked up among the words
// met so far, each group's stamps in line order before its words. What the sheet writes must stay this text
// byte for byte.
std::wstring reference_with_stamps(const lyric_sheet& sheet) {
    std::wstring text;
    for (const std::wstring& tag : sheet.tag_lines) text += tag + L"\r\n";
    if (sheet.offset > 0.01 || sheet.offset < -0.01) {
        text += L"[offset:";
        AppendDecimal(text, (int)std::round(sheet.offset * 1000));
        text += L"]\r\n";
    }
    text += L"\r\n";
    std::map<std::wstring, size_t> group_of;
    std::vector<std::pair<std::wstring, std::wstring>> groups;  // stamps, words
    for (const lyric_line& line : sheet.lines) {
        auto it = group_of.emplace(line.text.str(), groups.size());
        if (it.second) groups.emplace_back(L"", line.text.str());
        groups[it.first->second].first += lyric_sheet::FormatStamp(line.time);
    }
    for (const auto& g : groups) text += g.first + g.second + L"\r\n";
    return text;
}

struct WrittenCase {
    const wchar_t* text;
    const wchar_t* with_stamps;
};

TEST(ToText, WithStampsByteForByte) {
    const WrittenCase cases[] = {
        // Equal words from different text lines join the group of the first; letter case makes another.
        {L"[00:03.00]x\n[00:01.00]y\n[00:02.00]x\n[00:04.00]X\n",
         L"\r\n[00:01.00]y\r\n[00:02.00][00:03.00]x\r\n[00:04.00]X\r\n"},
        // Hour stamps, an offset, headers, and a stamp without words.
        {L"[ar:A]\n[offset:-1500]\n[1:00:00.00]late\n[59:59.99]early\n[00:00.50]\n[25:00:00.05]late\n",
         L"[ar:A]\r\n[offset:-1500]\r\n\r\n[00:00.50] \r\n[59:59.99]early\r\n[1:00:00.00][25:00:00.05]late\r\n"},
        // Words that differ only at their end or in length, and words that are a prefix of others.
        {L"[00:01.00]la la la 1\n[00:02.00]la la la 2\n[00:03.00]la la la\n[00:04.00]la la la 1\n[00:05.00]la\n",
         L"\r\n[00:01.00][00:04.00]la la la 1\r\n[00:02.00]la la la 2\r\n[00:03.00]la la la\r\n[00:05.00]la\r\n"},
        // Many stamps of one line, times that truncate to hundredths, non-ASCII words.
        {L"[ti:T]\n[00:10.00][00:00.999][00:05.005]\u4e2d\u6587\n[00:07.00]\u00e9t\u00e9\n[offset:20]\n",
         L"[ti:T]\r\n[offset:20]\r\n\r\n[00:00.99][00:05.00][00:10.00]\u4e2d\u6587\r\n[00:07.00]\u00e9t\u00e9\r\n"},
    };
    for (const WrittenCase& c : cases) {
        lyric_sheet sheet;
        ASSERT_TRUE(sheet.Parse(c.text));
        ASSERT_TRUE(sheet.synced) << narrow(c.text);
        EXPECT_EQ(narrow(reference_with_stamps(sheet)), narrow(c.with_stamps)) << narrow(c.text);
        EXPECT_EQ(narrow(sheet.ToText(true)), narrow(c.with_stamps)) << narrow(c.text);
        EXPECT_EQ(sheet.ToText(true), c.with_stamps) << narrow(c.text);  // again, on its own text's sheet
    }
}

// Random sheets, parsed one after another into one sheet as the window does (Clear, Parse), written with
// stamps: the text is the plain writer's, byte for byte.
TEST(ToText, WithStampsMatchesThePlainWriterOnAReusedSheet) {
    std::mt19937 rng(11);
    const wchar_t* words[] = {L"la", L"la la", L"Chorus", L"", L"\u00e9t\u00e9", L"x [1] y", L"  ", L"\u4e2d\u6587",
                              L"Oh", L"la la ", L"chorus", L"Oh oh oh, la la la"};
    lyric_sheet sheet;
    for (int round = 0; round < 400; ++round) {
        std::wstring text;
        if (rng() % 2) text += L"[ti:Title]\r\n[ar:Art]\n";
        if (rng() % 2) text += L"[offset:" + std::to_wstring((int)(rng() % 20001) - 10000) + L"]\n";
        int n = 1 + rng() % (round % 10 == 0 ? 3000 : 40);
        for (int i = 0; i < n; ++i) {
            for (int k = 1 + rng() % 3; k > 0; --k) text += lyric_sheet::FormatStamp((rng() % 1000000) / 100.0);
            text += words[rng() % 12];
            if (rng() % 4 == 0) text += std::to_wstring(rng() % 50);
            text += (rng() % 2) ? L"\r\n" : L"\n";
        }
        sheet.Clear();
        ASSERT_TRUE(sheet.Parse(text));
        ASSERT_TRUE(sheet.synced);
        std::wstring expected = reference_with_stamps(sheet);
        ASSERT_EQ(sheet.ToText(true), expected) << narrow(text);
        // Parsed again from its own raw_text, as a scroll-wheel notch does, it writes the same text.
        sheet.offset += round % 3 - 1;
        expected = reference_with_stamps(sheet);
        ASSERT_EQ(sheet.ToText(true), expected);
        ASSERT_TRUE(sheet.Parse(sheet.raw_text.c_str()));
        ASSERT_EQ(sheet.ToText(true), expected);
    }
}

// The lines of a text, as a new sheet parses it.
std::vector<std::pair<double, std::wstring>> lines_of(const lyric_sheet& sheet) {
    std::vector<std::pair<double, std::wstring>> v;
    for (const lyric_line& l : sheet.lines) v.emplace_back(l.time, l.text);
    return v;
}

void expect_parsed_like_new(const lyric_sheet& sheet, const std::wstring& text) {
    lyric_sheet fresh;
    ASSERT_TRUE(fresh.Parse(text));
    EXPECT_EQ(sheet.raw_text, fresh.raw_text);
    EXPECT_EQ(sheet.synced, fresh.synced);
    EXPECT_EQ(lines_of(sheet), lines_of(fresh));
    EXPECT_EQ(sheet.tag_lines, fresh.tag_lines);
    EXPECT_EQ(sheet.offset, fresh.offset);
}

// A sheet that read a larger text before: its kept buffers may be the very input of the next parse.
TEST(Reuse, TheSheetsOwnTextsAsInput) {
    lyric_sheet sheet;
    ASSERT_TRUE(sheet.Parse(timed_lines(3000) + L"[ar:Someone Else]\n"));
    sheet.Clear();
    ASSERT_TRUE(sheet.Parse(L"[ti:Title]\n[offset:250]\n" + timed_lines(20) + L"[00:30.00][00:40.00]again\n"));
    sheet.current_line_text = L"[00:01.00]current";

    // The scroll wheel: ToText's own result, sent back, on and on.
    for (int notch = 0; notch < 5; ++notch) {
        sheet.offset += notch % 2 ? -1 : 2;
        std::wstring copy = sheet.ToText(true);
        ASSERT_TRUE(sheet.Parse(sheet.raw_text.c_str()));
        expect_parsed_like_new(sheet, copy);
    }
    // A text that starts inside raw_text.
    std::wstring tail = sheet.raw_text.substr(8);
    ASSERT_TRUE(sheet.Parse(sheet.raw_text.c_str() + 8));
    expect_parsed_like_new(sheet, tail);
    // A line's words, a header line and the current line text, all of which the parse rebuilds.
    std::wstring words = sheet.lines[3].text;
    ASSERT_TRUE(sheet.Parse(sheet.lines[3].text.c_str()));
    expect_parsed_like_new(sheet, words);
    ASSERT_TRUE(sheet.Parse(L"[ti:Title]\n" + timed_lines(9)));
    std::wstring tag = sheet.tag_lines[0];
    ASSERT_TRUE(sheet.Parse(sheet.tag_lines[0].c_str()));
    expect_parsed_like_new(sheet, tag);
    sheet.current_line_text = L"[00:01.00]current";
    ASSERT_TRUE(sheet.Parse(sheet.current_line_text.c_str()));
    expect_parsed_like_new(sheet, L"[00:01.00]current");
    // Not synced: raw_text is the text as given, read again in place.
    ASSERT_TRUE(sheet.Parse(L"plain\r\nwords\n"));
    ASSERT_TRUE(sheet.Parse(sheet.ToText(true).c_str()));
    expect_parsed_like_new(sheet, L"plain\r\nwords\n");
}

// Lines copied or moved out of a sheet keep their words when the sheet reads its next text into its kept
// buffer; so do the lines of a copy of the sheet, and the lines of a sheet moved elsewhere.
TEST(Reuse, LinesTakenOutKeepTheirWords) {
    lyric_sheet sheet;
    ASSERT_TRUE(sheet.Parse(timed_lines(50)));
    const lyric_line kept = sheet.lines[1];
    const lyric_words words = sheet.lines[2].text;
    lyric_words moved = std::move(sheet.lines[3].text);
    std::vector<lyric_line> list = sheet.lines;
    const lyric_sheet copy = sheet;
    lyric_sheet assigned;
    ASSERT_TRUE(assigned.Parse(L"[00:09.00]gone"));
    assigned = sheet;
    sheet.Clear();
    ASSERT_TRUE(sheet.Parse(timed_lines(50, 100).replace(10, 6, L"XXXXXX")));
    ASSERT_TRUE(sheet.Parse(std::wstring(3000, L'z') + L"\n" + timed_lines(50)));
    EXPECT_EQ(kept.text, L"line 1");
    EXPECT_EQ(kept.time, 2);
    EXPECT_EQ(words, L"line 2");
    EXPECT_EQ(moved, L"line 3");
    EXPECT_EQ(list[4].text, L"line 4");
    for (const lyric_sheet* s : {&copy, (const lyric_sheet*)&assigned}) {
        ASSERT_EQ(s->lines.size(), 50u);
        EXPECT_EQ(s->lines[5].text, L"line 5");
    }

    // A sheet moved into another: its lines go along, and both sheets go on parsing on their own.
    auto other_lines = [](double start) {
        std::wstring text;
        for (int i = 0; i < 20; ++i) text += lyric_sheet::FormatStamp(start + i) + L"other " + std::to_wstring(i) + L"\n";
        return text;
    };
    lyric_sheet target;
    ASSERT_TRUE(target.Parse(timed_lines(20, 500)));
    lyric_sheet made(std::move(target));
    const lyric_line from_made = made.lines[6];
    ASSERT_TRUE(made.Parse(other_lines(900)));
    EXPECT_EQ(from_made.text, L"line 6");
    EXPECT_EQ(made.lines[7].text, L"other 7");
    EXPECT_EQ(made.lines[7].time, 907);
    EXPECT_TRUE(target.lines.empty());
    ASSERT_TRUE(target.Parse(timed_lines(10)));
    expect_parsed_like_new(target, timed_lines(10));
    target = std::move(made);
    const lyric_line from_target = target.lines[8];
    ASSERT_TRUE(target.Parse(timed_lines(20, 300)));
    EXPECT_EQ(from_target.text, L"other 8");
    EXPECT_EQ(target.lines[0].text, L"line 0");
    target = std::move(target);
    EXPECT_EQ(target.lines.size(), 20u);
}

// Clear then Parse, as the window does for every new track, reads into the buffers of the texts before: once
// the sheet has read its largest text, parsing, writing with stamps and parsing that text again take no fresh
// memory. (Header lines longer than a short string are the exception: each is a string of its own.)
TEST(Reuse, ClearThenParseKeepsTheBuffers) {
    std::wstring big;
    for (int i = 0; i < 6000; ++i)
        big += lyric_sheet::FormatStamp(i * 0.5) + (i % 4 == 1 ? lyric_sheet::FormatStamp(i * 0.5 + 3000) : L"") +
               L"words of line " + std::to_wstring(i % 700) + L"\r\n";
    const std::wstring small = L"[ti:S]\n[offset:-20]\n" + timed_lines(40);
    lyric_sheet sheet;
    ASSERT_TRUE(sheet.Parse(big));
    const size_t lines = sheet.lines.size();
    const wchar_t* words = sheet.lines[0].text.data();
    sheet.Clear();
    EXPECT_GE(sheet.lines.capacity(), lines);
    EXPECT_GE(sheet.raw_text.capacity(), big.size());

    const std::wstring* texts[] = {&big, &small, &big, &small};
    for (int pass = 0; pass < 2; ++pass)
        for (const std::wstring* text : texts) {
            size_t parse = allocations_of([&] {
                sheet.Clear();
                sheet.Parse(*text);
            });
            size_t write = allocations_of([&] { sheet.ToText(true); });
            size_t again = allocations_of([&] { sheet.Parse(sheet.raw_text.c_str()); });
            EXPECT_EQ(sheet.lines[0].text.data(), words);
            if (pass == 0) continue;  // the lists of stamps grow to what the texts written back need
            EXPECT_EQ(parse, 0u) << text->size() << " characters";
            EXPECT_EQ(write, 0u) << text->size() << " characters";
            EXPECT_EQ(again, 0u) << text->size() << " characters";
        }
    expect_parsed_like_new(sheet, sheet.ToText(true));
}

// What a sheet keeps stays within the size of the longest text it reads: lists grown by a text of bare
// stamps, and raw_text grown by writing such a text again, are given back by Clear.
TEST(Reuse, KeepsNoMoreThanTheLongestText) {
    std::wstring stamps;
    while (stamps.size() + 2 < lyric_sheet::max_text_length) stamps += L"[]";
    lyric_sheet sheet;
    ASSERT_TRUE(sheet.Parse(stamps));
    ASSERT_GT(sheet.lines.size() * sizeof(lyric_line), lyric_sheet::max_kept_bytes);
    ASSERT_GT(sheet.ToText(true).size(), lyric_sheet::max_text_length);
    sheet.Clear();
    EXPECT_LE(sheet.lines.capacity() * sizeof(lyric_line), lyric_sheet::max_kept_bytes);
    EXPECT_LE(sheet.raw_text.capacity(), lyric_sheet::max_text_length);
    ASSERT_TRUE(sheet.Parse(timed_lines(10)));
    expect_parsed_like_new(sheet, timed_lines(10));
}

}  // namespace
