// The local lyric file finder over real folders.
#include <gtest/gtest.h>
#include "search/local_finder.h"
#include "test_files.h"
#include "test_paths.h"
#include <fstream>

namespace {

// Each test gets an empty folder tree of its own and a finder that accepts lrc and txt files.
class FinderTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = test_scratch_path(L"finder");
        // Files left by an earlier test or run could be found as matches, so the tree is removed
        // before it is made again.
        test_remove_tree(m_root);
        CreateDirectoryW(m_root.c_str(), nullptr);
        finder.SetExtensions(L"lrc;txt");
    }
    // A folder below the scratch root (made with its parents).
    std::wstring Folder(const std::wstring& rel) {
        // Makes one level at a time: "top\one\two" creates top, then top\one, then top\one\two. A
        // level that already exists just makes the call fail, which is ignored.
        std::wstring p = m_root;
        size_t start = 0;
        while (start <= rel.size()) {
            size_t end = rel.find(L'\\', start);
            if (end == std::wstring::npos) end = rel.size();
            p += L"\\" + rel.substr(start, end - start);
            CreateDirectoryW(p.c_str(), nullptr);
            start = end + 1;
        }
        return p;
    }
    // The content is only filler of the wanted length, because these tests depend on names and
    // sizes; a size of 0 gives an empty file.
    std::wstring File(const std::wstring& folder, const std::wstring& name, size_t size = 10) {
        std::wstring p = folder + L"\\" + name;
        WriteTestFile(p, std::string(size, 'x'));
        return p;
    }
    // Turns a failed search into "(none)", so that one comparison covers both the outcome and the
    // path.
    std::wstring Found() {
        std::wstring out;
        return finder.Search(out) ? out : L"(none)";
    }

    std::wstring m_root;
    lyric_file_finder finder;
};

}  // namespace

TEST(SplitUniqueList, PiecesAppendedOnceIgnoringCase) {
    std::vector<std::wstring> list = {L"c:\\music"};
    // The first piece repeats the entry already held, the empty piece is dropped, d:\x is added, "
    // e " keeps its blanks, and the last d:\X repeats d:\x.
    SplitUniqueList(L"C:\\Music;;d:\\x; e ;d:\\X;", list);
    EXPECT_EQ(list, (std::vector<std::wstring>{L"c:\\music", L"d:\\x", L" e "}));
    SplitUniqueList(L"", list);
    SplitUniqueList(L";;;", list);
    EXPECT_EQ(list.size(), 3u);
}

// The limit is a quarter of the length, rounded: 5 letters give 1.25 and so 1, 14 give 3.5 and so
// 4. A result of -1 means that no name is near enough.
TEST(NameDistance, ToleranceGrowsWithLength) {
    lyric_file_finder f;
    f.AddNames(L"Songs;Song;abc;x;artist - title");
    struct { const wchar_t* base; int d; } cases[] = {
        {L"Song", 0},            // exact (ignoring case) with "Song"
        {L"SONGS", 0},
        {L"Sang", 1},            // L 4, limit 1
        {L"Songx", 1},           // against "Songs": L 5, limit 1 (1.25 rounds to 1)
        {L"Sxngx", -1},          // distance 2 from "Songs" and "Song"
        {L"abd", 1},             // L 3: 0.75 rounds to 1
        {L"y", -1},              // L 1: 0.25 rounds to 0
        {L"ARTIST - TITEL", 2},  // L 14: limit 4 (3.5 rounds up)
        {L"xyzxyzxyz", -1},
    };
    for (auto& c : cases) EXPECT_EQ(f.NameDistance(c.base), c.d) << c.base;

    // Letters beyond A-Z are compared as they are.
    lyric_file_finder g;
    // Only the first letter differs, in case, and it counts as a change of 1, while A-Z would have
    // matched with 0. Three letters allow 1, so the name is still accepted.
    g.AddNames(L"\u00c9t\u00e9");
    EXPECT_EQ(g.NameDistance(L"\u00e9t\u00e9"), 1);
}

TEST(NameDistance, ToleranceSetting) {
    struct { double in, kept; } cases[] = {{0.25, 0.25}, {0.99, 0.99}, {0, 0.25}, {1, 0.25}, {-0.5, 0.25}, {0.5, 0.5}};
    for (auto& c : cases) {
        // A fresh finder per case starts from the default, so a tolerance accepted in the case
        // before cannot be mistaken for the one kept here.
        lyric_file_finder f;
        f.SetTolerance(c.in);
        EXPECT_DOUBLE_EQ(f.Tolerance(), c.kept) << c.in;
    }
}

TEST_F(FinderTest, ExactInLaterFolderBeatsFuzzyInEarlier) {
    std::wstring a = Folder(L"a"), b = Folder(L"b");
    // Two letters are swapped, a distance of 2 and well within the limit of 4, so this file would
    // win if the search stopped at the first acceptable folder.
    File(a, L"Artist - Titel.lrc");
    std::wstring exact = File(b, L"artist - title.LRC");
    finder.AddNames(L"Artist - Title");
    finder.AddFolders(a + L";" + b);
    EXPECT_EQ(Found(), exact);
    // An exact match is returned directly; the candidate list holds only near matches.
    EXPECT_TRUE(finder.Candidates().empty());
}

TEST_F(FinderTest, SmallestDistanceThenFirstListed) {
    std::wstring a = Folder(L"a"), b = Folder(L"b"), c = Folder(L"c");
    finder.AddNames(L"Artist - Title");
    finder.AddFolders(a + L";" + b + L";" + c);
    File(a, L"Artist - Tixxe.lrc");               // 2
    std::wstring first_one = File(b, L"Artist - Titl.txt");  // 1
    File(c, L"Artist - Tite.lrc");                // 1, later
    // b and c both offer a distance of 1, so the order of the folders decides. The nearer file
    // also beats the one in a, though a is listed first.
    EXPECT_EQ(Found(), first_one);
    EXPECT_EQ(finder.Candidates().size(), 3u);
    // A second search starts afresh.
    EXPECT_EQ(Found(), first_one);
    // Still 3 and not 6: the candidates of the first search were dropped.
    EXPECT_EQ(finder.Candidates().size(), 3u);
}

TEST_F(FinderTest, ExtensionsAndSizes) {
    std::wstring a = Folder(L"a");
    finder.AddNames(L"song");
    finder.AddFolders(a);
    File(a, L"song.lrc.bak");
    File(a, L"song.");
    File(a, L"song");
    File(a, L"song.lrcx");
    EXPECT_EQ(Found(), L"(none)");
    File(a, L"song.lrc", 32769);  // too large for the loader
    EXPECT_EQ(Found(), L"(none)");
    // 32768 bytes is the largest size accepted, one byte less than the file refused above; the
    // upper-case name and extension match too.
    std::wstring at_limit = File(a, L"SONG.TXT", 32768);
    EXPECT_EQ(Found(), at_limit);
}

TEST_F(FinderTest, EmptyExactMatchDoesNotHideARealFile) {
    std::wstring a = Folder(L"a"), b = Folder(L"b");
    File(a, L"Song.lrc", 0);
    std::wstring real = File(b, L"Song.lrc", 100);
    finder.AddNames(L"Song");
    finder.AddFolders(a + L";" + b);
    // The empty file in the earlier folder is passed over and the search goes on to the next one.
    EXPECT_EQ(Found(), real);
}

TEST_F(FinderTest, MissingFoldersAndDuplicates) {
    std::wstring a = Folder(L"a");
    finder.AddFolders(m_root + L"\\nowhere;" + a + L";" + a);
    std::wstring upper = a;
    for (wchar_t& ch : upper) ch = towupper(ch);
    finder.AddFolders(upper);
    // The missing folder is kept in the list and simply yields nothing. The other entry is a,
    // whose repeats are dropped within one call, across calls and in upper case.
    EXPECT_EQ(finder.Folders().size(), 2u);
    finder.AddNames(L"x");
    std::wstring x = File(a, L"X.lrc");
    EXPECT_EQ(Found(), x);
}

// A folder given with separators at its end is the same folder; what the finder names has one backslash
// between folder and name, in the listed folder and below it.
TEST_F(FinderTest, TrailingSeparatorsJoinWithOneBackslash) {
    std::wstring a = Folder(L"f1"), sub = Folder(L"f1\\sub");
    finder.AddFolders(a + L"\\;" + a + L"\\\\;" + a);
    finder.AddFolder(a + L"/");
    ASSERT_EQ(finder.Folders().size(), 1u);
    EXPECT_EQ(finder.Folders()[0], a);
    finder.AddNames(L"Songs");
    std::wstring top = File(a, L"Songs.lrc");
    EXPECT_EQ(Found(), top);
    DeleteFileW(top.c_str());
    std::wstring below = File(sub, L"Songs.txt");
    finder.SetRecursive(true);
    EXPECT_EQ(Found(), below);
    DeleteFileW(below.c_str());
    std::wstring fuzzy = File(sub, L"Song.lrc");  // a candidate by distance
    EXPECT_EQ(Found(), fuzzy);
}

TEST_F(FinderTest, SubfoldersWithinTheDepthLimit) {
    std::wstring top = Folder(L"top");
    // Lies two levels below the listed folder, which is what the depth limits of 1 and 2 are
    // measured against.
    std::wstring deep = Folder(L"top\\one\\two");
    std::wstring file = File(deep, L"Deep Song.lrc");
    finder.AddNames(L"Deep Song");
    finder.AddFolders(top);
    EXPECT_EQ(Found(), L"(none)");  // no recursion
    finder.SetRecursive(true);
    EXPECT_EQ(Found(), file);
    finder.SetDepthLimit(true, 1);  // one level below the listed folder: not deep enough
    EXPECT_EQ(Found(), L"(none)");
    finder.SetDepthLimit(true, 2);
    EXPECT_EQ(Found(), file);
    // With the switch off the number 1 is ignored and any depth is searched.
    finder.SetDepthLimit(false, 1);
    EXPECT_EQ(Found(), file);
}

TEST_F(FinderTest, LinkedFoldersAreNotFollowed) {
    // Made by the build: loop\inner\back links to loop, and loop\inner holds Nearly.lrc.
    const char* b = getenv("PROJECT_BINARY");
    ASSERT_TRUE(b);
    std::wstring top = test_unix_to_windows(b) + L"\\fixtures\\finder_loop";
    WIN32_FIND_DATAW e;
    HANDLE h = FindFirstFileW((top + L"\\inner\\back").c_str(), &e);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FindClose(h);
    // Confirms that the link is really there; with a plain folder in its place the test would pass
    // without trying a loop.
    ASSERT_TRUE(e.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    // Misspelt on purpose: a near match enters the candidate list, where repeated visits can be
    // counted, while an exact one would leave it empty.
    finder.AddNames(L"Nearlx;zzz");
    finder.AddFolders(top);
    finder.SetRecursive(true);
    EXPECT_EQ(Found(), top + L"\\inner\\Nearly.lrc");
    EXPECT_EQ(finder.Candidates().size(), 1u);  // seen once, not once per trip round the loop
}
