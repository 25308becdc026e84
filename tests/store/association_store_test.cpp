// The association store on real files in the stand-in player's profile: lookups, edits, the code page, and
// what happens to a missing, malformed, locked or read-only file.
#include <gtest/gtest.h>
#include "host.h"
#include "host_tracks.h"
#include "store/association_store.h"
#include "config/lyric_config.h"
#include "search/lyric_loader.h"
#include "store/profile_manager.h"
#include "sources/http_text.h"
#include "test_files.h"
#include "test_paths.h"
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern "C" foobar2000_client* foobar2000_get_interface(foobar2000_api* api, HINSTANCE module);

namespace {


// A file that cannot be queried gives the zero time, because d starts zeroed and the call's result
// is not looked at. Callers therefore compare the file's text as well as its time.
FILETIME WriteTime(const std::wstring& p) {
    WIN32_FILE_ATTRIBUTE_DATA d = {};
    GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &d);
    return d.ftLastWriteTime;
}
// FILETIME has no comparison of its own, so both halves are compared. The match is exact, which
// means a rewrite with identical bytes still shows up as a different time.
bool SameTime(FILETIME a, FILETIME b) { return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime; }

// The exact head the store writes: the declaration, then one blank line, with CRLF ends. Tests
// compare whole files against it byte for byte, so a change in the store's output format has to be
// repeated here.
const char kHead[] = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\r\n\r\n";

// One player serves the whole suite, while each test starts without a profile file, with an empty
// scratch folder and with no document kept in memory. Tests can therefore run in any order, but
// they share the one profile path and must not run at the same time in one profile.
class StoreTest : public ::testing::Test {
protected:
    // The profile folder is fixed in the settings before the player is built, and the component is
    // added before start(). The association store is installed last, once the player is running.
    static void SetUpTestSuite() {
        host::player_host::settings s;
        s.profile_dir = test_scratch_path(L"association_profile");
        s_player = new host::player_host(s);
        s_player->add_component(&foobar2000_get_interface, GetModuleHandleW(nullptr), "brisquel.dll");
        s_player->start();
        InstallAssociationStore();
    }
    static void TearDownTestSuite() {
        delete s_player;
        s_player = nullptr;
    }
    // The attribute is reset before the delete because Windows refuses to delete a read-only file,
    // and the read-only test can leave one behind if it stops halfway. The kept document is
    // dropped as well; otherwise a document from the previous test could answer for a file that is
    // gone.
    void SetUp() override {
        m_xml = s_player->profile_dir() + L"\\brisquel.xml";
        SetFileAttributesW(m_xml.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(m_xml.c_str());
        // Clears .malformed.1 to .malformed.4. The test of malformed files depends on free
        // numbers, and others check that .malformed.1 was not made.
        for (int n = 1; n < 5; n++) DeleteFileW((m_xml + L".malformed." + std::to_wstring(n)).c_str());
        LyricProfileManager::ForgetKeptDocument();
        m_dir = test_scratch_path(L"association_files");
        test_remove_tree(m_dir);
        CreateDirectoryW(m_dir.c_str(), nullptr);
    }
    // The default content is one timed line, enough for a lyric file that exists and decodes to
    // text. Tracks pass "audio" instead, since only their presence matters here. The full path is
    // returned for use in elements and calls.
    std::wstring File(const std::wstring& name, const std::string& bytes = "[00:01.00]x") {
        std::wstring p = m_dir + L"\\" + name;
        WriteTestFile(p, bytes);
        return p;
    }
    // Writes the profile file with these elements inside the root.
    void Profile(const std::string& elements) {
        // The elements are pasted in as they are, without escaping, so they must be valid XML and
        // bring their own line ends. The write goes past the store and does not drop its kept
        // document: a test that calls this after a lookup also checks that the store notices the
        // changed file.
        WriteTestFile(m_xml, std::string(kHead) + "<Lyrics>\r\n" + elements + "</Lyrics>\r\n");
    }
    // Reads the disk and not the store's document, so a check on it proves that an edit was really
    // saved.
    std::string Xml() { return ReadTestFile(m_xml); }
    // The temporary from fb_utf8 lives until the return value has been built, so the pointer is
    // still valid while its text is copied.
    std::string U8(const std::wstring& w) { return fb_utf8(w).c_str(); }

    static host::player_host* s_player;
    std::wstring m_xml, m_dir;
};
host::player_host* StoreTest::s_player = nullptr;

}  // namespace

// A lookup without a profile file answers "not found" and still leaves a valid empty document
// behind, with a self-closed root. Profile("") writes the same emptiness as an open and a close
// tag, so the two differ in bytes.
TEST_F(StoreTest, MissingFileIsCreatedEmpty) {
    std::wstring lyric;
    EXPECT_FALSE(FindAssociatedLyric(L"C:\\t.mp3", 0, lyric));
    EXPECT_EQ(Xml(), std::string(kHead) + "<Lyrics/>\r\n");
}

// The rows fix how an element is chosen. Paths match without regard to case or doubled separators,
// and an element without a number serves the subsong that asks first. The first match decides:
// when its lyric file is gone the answer is "none", even if a later element for the same track
// names a file that exists.
TEST_F(StoreTest, LookupTable) {
    // gone is only a path; no file is ever made for it. It stands for an association whose lyric
    // has been deleted.
    std::wstring a = File(L"a.lrc"), b = File(L"b.lrc"), gone = m_dir + L"\\gone.lrc";
    std::string A = U8(a), B = U8(b), G = U8(gone);
    struct row {
        const char* name;
        std::string elements;
        const wchar_t* track;
        uint32_t subsong;
        std::wstring expected;   // empty: no association
        const char* written;     // text expected in the file afterwards (null: file unchanged)
    } rows[] = {
        {"exact", "<Association src=\"C:\\m\\t.mp3\" index=\"0\" disabled=\"false\">" + A + "</Association>\r\n",
         L"C:\\m\\t.mp3", 0, a, nullptr},
        {"letter case", "<Association src=\"c:\\M\\T.MP3\" index=\"0\">" + A + "</Association>\r\n", L"C:\\m\\t.mp3", 0, a, nullptr},
        {"other subsong", "<Association src=\"C:\\m\\t.mp3\" index=\"1\">" + A + "</Association>\r\n", L"C:\\m\\t.mp3", 2, L"", nullptr},
        {"empty index filled", "<Association src=\"C:\\m\\t.mp3\" index=\"\">" + A + "</Association>\r\n", L"C:\\m\\t.mp3", 3, a,
         "index=\"3\""},
        {"missing index filled", "<Association src=\"C:\\m\\t.mp3\">" + A + "</Association>\r\n", L"C:\\m\\t.mp3", 3, a, "index=\"3\""},
        {"first of two", "<Association src=\"C:\\m\\t.mp3\" index=\"0\">" + A + "</Association>\r\n<Association src=\"C:\\m\\t.mp3\" index=\"0\">" + B +
             "</Association>\r\n", L"C:\\m\\t.mp3", 0, a, nullptr},
        {"missing target hides later", "<Association src=\"C:\\m\\t.mp3\" index=\"0\">" + G + "</Association>\r\n<Association src=\"C:\\m\\t.mp3\" index=\"0\">" + B +
             "</Association>\r\n", L"C:\\m\\t.mp3", 0, L"", nullptr},
        {"subsong picks its own", "<Association src=\"C:\\m\\t.cue\" index=\"1\">" + A + "</Association>\r\n<Association src=\"C:\\m\\t.cue\" index=\"2\">" + B +
             "</Association>\r\n", L"C:\\m\\t.cue", 2, b, nullptr},
        {"other track", "<Association src=\"C:\\m\\u.mp3\" index=\"0\">" + A + "</Association>\r\n", L"C:\\m\\t.mp3", 0, L"", nullptr},
        // Earlier builds stored paths joined with two backslashes; the two opening a UNC path stay two.
        {"doubled separators", "<Association src=\"C:\\\\m\\\\t.mp3\" index=\"0\">" + A + "</Association>\r\n",
         L"C:\\m\\t.mp3", 0, a, nullptr},
        {"UNC", "<Association src=\"\\\\srv\\share\\\\t.mp3\" index=\"0\">" + A + "</Association>\r\n",
         L"\\\\srv\\share\\t.mp3", 0, a, nullptr},
        {"UNC is not a folder", "<Association src=\"\\srv\\share\\t.mp3\" index=\"0\">" + A + "</Association>\r\n",
         L"\\\\srv\\share\\t.mp3", 0, L"", nullptr},
    };
    // The rows share one player and do not drop the kept document between them, so a store that
    // missed the new file contents would answer with the previous row's elements.
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        Profile(r.elements);
        // "Unchanged" is meant byte for byte. The "letter case" row, for instance, has no disabled
        // attribute, and a lookup that wrote the document back with defaults filled in would fail
        // here.
        std::string before = Xml();
        std::wstring lyric;
        bool found = FindAssociatedLyric(r.track, r.subsong, lyric);
        EXPECT_EQ(found, !r.expected.empty());
        if (found) {
            EXPECT_EQ(lyric, r.expected);
        }
        if (r.written) {
            // Example: an element with index="" is looked up for subsong 3, a is found, and the
            // file must then contain index="3". The number is saved by the lookup itself, not by a
            // later edit.
            EXPECT_NE(Xml().find(r.written), std::string::npos) << Xml();
        } else {
            EXPECT_EQ(Xml(), before);
        }
    }
}

TEST_F(StoreTest, DisabledNeedsTheExactIndex) {
    // Both elements name an existing lyric file, so the answers below depend on the index and the
    // disabled value alone. The first spells the value "TRUE" to show that its letter case does
    // not matter.
    std::string A = U8(File(L"a.lrc"));
    Profile("<Association src=\"C:\\t.mp3\" index=\"0\" disabled=\"TRUE\">" + A + "</Association>\r\n"
            "<Association src=\"C:\\u.mp3\" index=\"\" disabled=\"true\">" + A + "</Association>\r\n");
    EXPECT_TRUE(IsAssociationDisabled(L"C:\\t.mp3", 0));
    EXPECT_FALSE(IsAssociationDisabled(L"C:\\t.mp3", 1));
    EXPECT_FALSE(IsAssociationDisabled(L"C:\\u.mp3", 4));  // an empty index passes once and is filled
    std::wstring lyric;
    // The lookup returns the lyric although the element says disabled="true", and it writes
    // index="4" into it. The same question that was answered with false above is therefore
    // answered with true afterwards.
    EXPECT_TRUE(FindAssociatedLyric(L"C:\\u.mp3", 4, lyric));
    EXPECT_TRUE(IsAssociationDisabled(L"C:\\u.mp3", 4));
}

// Adding for a track and subsong that already have an element changes that element; otherwise a
// new one is appended. The test follows one track with two subsongs, then an element without a
// number, then a lyric file that does not exist.
TEST_F(StoreTest, AddUpdatesOrAppendsAndForgetsTheOldCodePage) {
    std::wstring track = File(L"t.mp3", "audio"), a = File(L"a.lrc"), b = File(L"b.lrc");
    ASSERT_TRUE(AddAssociation(track, a, 0));
    ASSERT_TRUE(AddAssociation(track, a, 1));
    std::string xml = Xml();
    // The search is for literal text, so the order of the attributes and the written-out
    // disabled="false" are part of what is checked.
    std::string first = "<Association src=\"" + U8(track) + "\" index=\"0\" disabled=\"false\">" + U8(a) + "</Association>";
    EXPECT_NE(xml.find(first), std::string::npos) << xml;
    EXPECT_NE(xml.find("index=\"1\""), std::string::npos);

    // The call names a track and no subsong. The element of subsong 1 receives 936 by it, which
    // the last check of this group relies on after subsong 0 has been pointed elsewhere.
    ASSERT_TRUE(SetAssociationCodePage(track, 936));
    int cp = 0;
    ASSERT_TRUE(AssociationCodePage(a, cp));
    EXPECT_EQ(cp, 936);
    ASSERT_TRUE(AddAssociation(track, b, 0));  // re-pointed: the new file has no code page yet
    // Two answers come back: the return value says whether an association names this lyric file,
    // and cp holds its code page, with -1 when the association has none.
    ASSERT_TRUE(AssociationCodePage(b, cp));
    EXPECT_EQ(cp, -1);
    ASSERT_TRUE(AssociationCodePage(a, cp));  // subsong 1 still names a with its code page
    EXPECT_EQ(cp, 936);

    // Another subsong takes over an element with an empty index, which the lookup would pick first.
    std::wstring cue = File(L"t.cue", "audio"), c = File(L"c.lrc");
    Profile("<Association src=\"" + U8(cue) + "\" index=\"\">" + U8(a) + "</Association>\r\n");
    ASSERT_TRUE(AddAssociation(cue, c, 2));
    std::wstring lyric;
    ASSERT_TRUE(FindAssociatedLyric(cue, 2, lyric));
    EXPECT_EQ(lyric, c);
    xml = Xml();
    EXPECT_EQ(xml.find("index=\"\""), std::string::npos) << xml;
    // The second search starts one character after the first hit, so npos means there is no second
    // element. That there is one at all is shown by the successful lookup above.
    EXPECT_EQ(xml.find("<Association", xml.find("<Association") + 1), std::string::npos) << xml;

    // A missing lyric file: the profile is not even opened.
    FILETIME t = WriteTime(m_xml);
    std::string before = Xml();
    // The pause is longer than the usual tick of the system clock, so a rewrite would get a later
    // write time even if the bytes came out the same.
    Sleep(20);
    EXPECT_FALSE(AddAssociation(track, m_dir + L"\\none.lrc", 0));
    EXPECT_EQ(Xml(), before);
    EXPECT_TRUE(SameTime(WriteTime(m_xml), t));
}

// The third element differs from the first in letter case alone and has to go with it, while the
// one for subsong 1 stays. Removing just the first match would leave index="0" in the file.
TEST_F(StoreTest, RemoveTakesEveryMatch) {
    std::string A = U8(File(L"a.lrc"));
    Profile("<Association src=\"C:\\t.mp3\" index=\"0\">" + A + "</Association>\r\n"
            "<Association src=\"C:\\t.mp3\" index=\"1\">" + A + "</Association>\r\n"
            "<Association src=\"c:\\T.mp3\" index=\"0\">" + A + "</Association>\r\n");
    // The subsong is passed as text here, where the lookups and the other edits take a number.
    ASSERT_TRUE(RemoveAssociation(L"C:\\t.mp3", L"0"));
    std::string xml = Xml();
    EXPECT_EQ(xml.find("index=\"0\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("index=\"1\""), std::string::npos);
}

TEST_F(StoreTest, EnableAndDisableMatchPathAndSubsong) {
    std::string A = U8(File(L"a.lrc"));
    Profile("<Association src=\"C:\\t.cue\" index=\"1\" disabled=\"false\">" + A + "</Association>\r\n"
            "<Association src=\"C:\\t.cue\" index=\"2\" disabled=\"false\">" + A + "</Association>\r\n"
            "<Association src=\"C:\\s.mp3\" index=\"\">" + A + "</Association>\r\n");
    // The second argument is the new enabled state, so false disables. Subsong 1 of the same cue
    // sheet must keep its state, which a match by path alone would break.
    ASSERT_TRUE(SetAssociationEnabled(L"C:\\t.cue", false, 2));
    EXPECT_FALSE(IsAssociationDisabled(L"C:\\t.cue", 1));
    EXPECT_TRUE(IsAssociationDisabled(L"C:\\t.cue", 2));
    ASSERT_TRUE(SetAssociationEnabled(L"C:\\t.cue", false, 3));  // none for subsong 3: one is made
    EXPECT_TRUE(IsAssociationDisabled(L"C:\\t.cue", 3));
    // An empty index serves subsong 0 and is given the number: no second element.
    ASSERT_TRUE(SetAssociationEnabled(L"C:\\s.mp3", false, 0));
    EXPECT_TRUE(IsAssociationDisabled(L"C:\\s.mp3", 0));
    std::string xml = Xml();
    size_t n = 0;
    // Counts the occurrences: p is set to each hit inside the condition and then moved one
    // character on, so that the next search cannot find the same place again.
    for (size_t p = 0; (p = xml.find("src=\"C:\\s.mp3\"", p)) != std::string::npos; p++) n++;
    EXPECT_EQ(n, 1u) << xml;
    ASSERT_TRUE(SetAssociationEnabled(L"C:\\t.cue", true, 2));
    EXPECT_FALSE(IsAssociationDisabled(L"C:\\t.cue", 2));
}

TEST_F(StoreTest, CodePageOfTheAssociationWinsOverTheAssumedOne) {
    // "中文" in GBK: no mark, not UTF-8.
    std::wstring gbk = File(L"gbk.txt", "\xD6\xD0\xCE\xC4");
    // This file is not valid UTF-8 either, since \xE9 is followed by a plain "t". It has no code
    // page in its association, so it shows that the assumed one is still used where nothing better
    // is known.
    std::wstring plain = File(L"plain.txt", "\xE9t\xE9");
    Profile("<Association src=\"C:\\t.mp3\" index=\"0\" codepage=\"936\">" + U8(gbk) + "</Association>\r\n"
            "<Association src=\"C:\\u.mp3\" index=\"0\">" + U8(plain) + "</Association>\r\n");
    lyric_config settings;
    // The assumed page would decode the four GBK bytes without any error, as four accented Latin
    // letters. Getting two Chinese characters instead proves that the element's 936 was used.
    settings.assume_code_page = true;
    settings.code_page = 1252;
    std::wstring text;
    ASSERT_TRUE(LoadLyricFile(gbk, text, settings, true));
    EXPECT_EQ(text, L"\x4E2D\x6587");
    ASSERT_TRUE(LoadLyricFile(plain, text, settings, true));
    EXPECT_EQ(text, L"\xE9t\xE9");

    // A lyric file stored by an earlier build with a doubled separator is the same file.
    std::wstring doubled = gbk;
    // Puts a second backslash before the file name, so the stored path ends in \\gbk.txt while the
    // question below is asked with a single one.
    doubled.insert(doubled.rfind(L'\\'), L"\\");
    Profile("<Association src=\"C:\\t.mp3\" index=\"0\" codepage=\"936\">" + U8(doubled) + "</Association>\r\n");
    int cp = 0;
    ASSERT_TRUE(AssociationCodePage(gbk, cp));
    EXPECT_EQ(cp, 936);
    ASSERT_TRUE(LoadLyricFile(gbk, text, settings, true));
    EXPECT_EQ(text, L"\x4E2D\x6587");
}

TEST_F(StoreTest, MalformedFileIsMovedAsideUnderANewName) {
    // The root and the element are never closed, so the text cannot be parsed as XML.
    std::string bad = std::string(kHead) + "<Lyrics><Association src=\"x\">";
    WriteTestFile(m_xml, bad);
    // Number 1 is taken beforehand. The store has to go on to number 2 and must not overwrite the
    // earlier copy.
    WriteTestFile(m_xml + L".malformed.1", "earlier copy");
    std::wstring lyric;
    EXPECT_FALSE(FindAssociatedLyric(L"x", 0, lyric));
    EXPECT_EQ(ReadTestFile(m_xml + L".malformed.1"), "earlier copy");
    // The damaged file is kept with its bytes as they were, and the profile path gets a new empty
    // document, so the user's text can still be recovered by hand.
    EXPECT_EQ(ReadTestFile(m_xml + L".malformed.2"), bad);
    EXPECT_EQ(Xml(), std::string(kHead) + "<Lyrics/>\r\n");
    DeleteFileW((m_xml + L".malformed.2").c_str());
}

TEST_F(StoreTest, UnreadableFileFailsTheVisitAndIsKept) {
    std::string A = U8(File(L"a.lrc"));
    // The index is empty on purpose: a lookup that succeeded would write a number into the file,
    // so an unchanged file also shows that the visit stopped early.
    Profile("<Association src=\"C:\\t.mp3\" index=\"\">" + A + "</Association>\r\n");
    std::string before = Xml();
    {
        // Share mode 0 refuses any other open of the file for as long as this handle lives,
        // including one that only reads.
        HANDLE locked = CreateFileW(m_xml.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(locked, INVALID_HANDLE_VALUE);
        std::wstring lyric;
        EXPECT_FALSE(FindAssociatedLyric(L"C:\\t.mp3", 0, lyric));
        EXPECT_FALSE(SetAssociationEnabled(L"C:\\t.mp3", false, 0));
        // The handle has to be closed before the file is read below, since the lock would stop the
        // test's own read too.
        CloseHandle(locked);
    }
    // A file that cannot be opened is a different case from one that cannot be parsed: it is
    // neither moved aside nor replaced by an empty document, which would lose the associations
    // because of a passing lock.
    EXPECT_EQ(Xml(), before);
    EXPECT_FALSE(TestFileExists(m_xml + L".malformed.1"));
    std::wstring lyric;
    EXPECT_TRUE(FindAssociatedLyric(L"C:\\t.mp3", 0, lyric));  // all there once it can be read again
}

TEST_F(StoreTest, FailedSaveKeepsTheFileAndTheNextVisitReadsIt) {
    std::wstring track = File(L"t.mp3", "audio"), a = File(L"a.lrc");
    Profile("");
    std::wstring lyric;
    // This visit makes the store read the file before the failing save, so the edit below is
    // applied to a document it already has.
    EXPECT_FALSE(FindAssociatedLyric(track, 0, lyric));
    std::string before = Xml();
    // Others may read the file but not replace it.
    HANDLE held = CreateFileW(m_xml.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(AddAssociation(track, a, 0));
    EXPECT_EQ(Xml(), before);
    EXPECT_FALSE(FindAssociatedLyric(track, 0, lyric));  // the unsaved edit is not seen either
    CloseHandle(held);
    // The same edit goes through once the file can be replaced, so the failure before left nothing
    // behind that blocks later saves.
    EXPECT_TRUE(AddAssociation(track, a, 0));
    EXPECT_TRUE(FindAssociatedLyric(track, 0, lyric));
}

TEST_F(StoreTest, LookupsDoNotRewriteTheFile) {
    std::string A = U8(File(L"a.lrc"));
    Profile("<Association src=\"C:\\t.mp3\" index=\"0\">" + A + "</Association>\r\n");
    FILETIME t = WriteTime(m_xml);
    std::string before = Xml();
    Sleep(20);
    std::wstring lyric;
    int cp;
    // Several rounds of all three questions, so that neither the first read nor a later answer
    // from the kept document writes anything. The element already has its number, so there is
    // nothing to fill in.
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(FindAssociatedLyric(L"C:\\t.mp3", 0, lyric));
        EXPECT_FALSE(IsAssociationDisabled(L"C:\\t.mp3", 0));
        EXPECT_TRUE(AssociationCodePage(lyric, cp));
    }
    EXPECT_EQ(Xml(), before);
    EXPECT_TRUE(SameTime(WriteTime(m_xml), t));
    // An edit by someone else is seen by the next visit.
    Profile("");
    EXPECT_FALSE(FindAssociatedLyric(L"C:\\t.mp3", 0, lyric));
}

// Two threads look up and load lyrics while this one adds forty associations. Afterwards no edit
// may be lost and the file must parse as a whole.
TEST_F(StoreTest, EditsOnTheMainThreadWhileSearchThreadsLookUp) {
    std::wstring a = File(L"a.lrc");
    const int kTracks = 40;
    std::vector<std::wstring> tracks;
    for (int i = 0; i < kTracks; i++) tracks.push_back(File(L"t" + std::to_wstring(i) + L".mp3", "audio"));
    std::atomic<bool> stop{false};
    std::atomic<int> lookups{0};
    // The lambda captures by reference. The track list is complete before the threads start and
    // does not change, stop and lookups are atomic, and the settings and strings belong to each
    // thread.
    auto reader = [&] {
        lyric_config settings;
        while (!stop) {
            std::wstring lyric, text;
            if (FindAssociatedLyric(tracks[lookups % kTracks], 0, lyric)) LoadLyricFile(lyric, text, settings, true);
            lookups++;
        }
    };
    std::thread r1(reader), r2(reader);
    // EXPECT and not ASSERT: an early return would destroy two threads that have not been joined,
    // which ends the process.
    for (const auto& t : tracks) EXPECT_TRUE(AddAssociation(t, a, 0));
    stop = true;
    r1.join();
    r2.join();
    EXPECT_GT(lookups.load(), 0);
    std::string xml = Xml();
    for (const auto& t : tracks) EXPECT_NE(xml.find("src=\"" + U8(t) + "\""), std::string::npos);
    XmlDocument doc;
    EXPECT_TRUE(doc.LoadFile(m_xml.c_str()));
}

TEST_F(StoreTest, TheSearchJobFindsTheAssociatedLyric) {
    std::wstring track = File(L"Song.mp3", "audio"), a = File(L"chosen.lrc", "[00:01.00]chosen");
    WriteTestFile(track + L".tags", "title=Song\n");
    ASSERT_TRUE(AddAssociation(track, a, 0));
    // A window made with HWND_MESSAGE is never shown; it merely gives the search jobs an owner. It
    // is shared by all three jobs and destroyed after the last one is released.
    HWND owner = CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    lyric_config settings;
    settings.auto_download_save = false;
    settings.replace_unsynced = false;
    lyric_result_holder holder;
    uint32_t request = 0;
    lyric_loader* job = new lyric_loader(owner, settings, &request, &holder, false);
    metadb_handle_ptr t = s_player->tracks().handle(fb_utf8(track).c_str());
    // The cache is skipped so that each of the three jobs really asks the association store, and
    // the online stage is not forced.
    ASSERT_TRUE(job->SearchTrack(t, true, false));
    // Waits for at most 2000 rounds of 5 ms, about ten seconds. Both conditions are needed, as a
    // job can be done with its stages and still be busy.
    for (int i = 0; i < 2000 && !(job->IsDone() && !job->IsBusy()); i++) Sleep(5);
    ASSERT_TRUE(job->IsDone());
    ASSERT_FALSE(job->Candidates().empty());
    EXPECT_EQ(job->Candidates()[0].kind, lyric_kind_association);
    EXPECT_EQ(job->Candidates()[0].path, a);
    EXPECT_EQ(job->Candidates()[0].text, L"[00:01.00]chosen");
    EXPECT_TRUE(job->FoundAssociation());
    ReleaseLoader(job);
    // The association stays in the file but is disabled, so the next search must not offer it
    // although the lyric file still exists.
    SetAssociationEnabled(track, false, 0);
    job = new lyric_loader(owner, settings, &request, &holder, false);
    ASSERT_TRUE(job->SearchTrack(t, true, false));
    for (int i = 0; i < 2000 && !(job->IsDone() && !job->IsBusy()); i++) Sleep(5);
    EXPECT_FALSE(job->FoundAssociation());
    ReleaseLoader(job);

    // A lyric file that decodes to nothing (a byte-order mark alone) is no lyric: the stage adds nothing.
    std::wstring bom = File(L"bom.lrc", "\xEF\xBB\xBF");
    ASSERT_TRUE(AddAssociation(track, bom, 0));
    job = new lyric_loader(owner, settings, &request, &holder, false);
    ASSERT_TRUE(job->SearchTrack(t, true, false));
    for (int i = 0; i < 2000 && !(job->IsDone() && !job->IsBusy()); i++) Sleep(5);
    EXPECT_FALSE(job->FoundAssociation());
    EXPECT_TRUE(job->Candidates().empty());
    ReleaseLoader(job);
    DestroyWindow(owner);
}

namespace {

// Counts the files named after the target with anything between it and .tmp. No match makes
// FindFirstFileW fail, which is the usual result here and counts as none.
int Temporaries(const std::wstring& target) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((target + L".*.tmp").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int n = 0;
    // The first match has already been fetched by FindFirstFileW, so it is counted before the next
    // one is asked for.
    do ++n;
    while (FindNextFileW(h, &fd));
    FindClose(h);
    return n;
}

}  // namespace

// Profile files whose declared charset cannot carry what an edit writes: one names a charset the loader does
// not know (the fuzzer's 82 bytes), one names windows-1252 and takes a track name in Japanese. The edit is
// written in UTF-8 under a declaration that says so, and the next visit finds it.
TEST_F(StoreTest, AnEditIsNeverSavedInACharsetThatLosesIt) {
    // Each case pairs a fixture with a track name to add and a piece of text that must survive the
    // change of encoding.
    struct Case {
        const wchar_t* fixture;
        const wchar_t* track;
        const char* kept;  // what the file held before, as UTF-8 after the edit
    };
    // In the second case the é of the old path is the single byte E9 in windows-1252 and must
    // become C3 A9. In the first, the expected text begins with EF BF BD, the UTF-8 form of the
    // replacement character U+FFFD.
    const Case cases[] = {
        {L"brisquel-undeclared-charset.xml", L"a.mp3", "\xef\xbf\xbdLyrics>\r\n"},
        {L"brisquel-windows-1252.xml", L"\x65e5\x672c\x306e\x6b4c.mp3", "src=\"C:\\Music\\Caf\xc3\xa9.mp3\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.fixture));
        std::string bytes = ReadTestFile(test_source_path(std::wstring(L"tests\\store\\fixtures\\") + c.fixture));
        // Stops here if the fixture was not found; an empty profile would otherwise be tested in
        // its place.
        ASSERT_FALSE(bytes.empty());
        WriteTestFile(m_xml, bytes);
        LyricProfileManager::ForgetKeptDocument();
        std::wstring track = File(c.track, "audio"), a = File(L"a.lrc");
        EXPECT_TRUE(AddAssociation(track, a, 0));
        std::string xml = Xml();
        // The declaration must stand at position 0. Finding it further down would mean that the
        // old one was still in front of it.
        EXPECT_EQ(0u, xml.find("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>")) << xml;
        EXPECT_NE(xml.find(c.kept), std::string::npos) << xml;
        EXPECT_NE(xml.find("src=\"" + U8(track) + "\""), std::string::npos) << xml;
        // Read again from the file, not from the document the store keeps.
        LyricProfileManager::ForgetKeptDocument();
        std::wstring lyric;
        EXPECT_TRUE(FindAssociatedLyric(track, 0, lyric));
        EXPECT_EQ(a, lyric);
        EXPECT_FALSE(TestFileExists(m_xml + L".malformed.1"));
        // And the kept document agrees with the file: its next edit is found as well.
        std::wstring b = File(L"b.lrc");
        EXPECT_TRUE(AddAssociation(track, b, 1));
        LyricProfileManager::ForgetKeptDocument();
        EXPECT_TRUE(FindAssociatedLyric(track, 1, lyric));
        EXPECT_EQ(b, lyric);
        EXPECT_EQ(0, Temporaries(m_xml));
    }
}

TEST_F(StoreTest, AReadOnlyFileIsNeitherReplacedNorLeftWithATemporary) {
    std::wstring track = File(L"t.mp3", "audio"), a = File(L"a.lrc");
    Profile("");
    std::string before = Xml();
    // The attribute is set after the profile has been written, and the kept document is dropped so
    // that the edit begins by reading the read-only file.
    ASSERT_TRUE(SetFileAttributesW(m_xml.c_str(), FILE_ATTRIBUTE_READONLY));
    LyricProfileManager::ForgetKeptDocument();
    EXPECT_FALSE(AddAssociation(track, a, 0));
    EXPECT_EQ(Xml(), before);
    EXPECT_TRUE(GetFileAttributesW(m_xml.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(0, Temporaries(m_xml));
    // With the attribute gone the same edit succeeds, so nothing else was in its way.
    SetFileAttributesW(m_xml.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(AddAssociation(track, a, 0));
}
