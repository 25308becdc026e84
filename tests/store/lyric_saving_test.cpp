// Saving lyrics through the search job with the stand-in player in-process: every scheme and target on
// real files, tag writes through the player, the automatic saving, and names made from hostile tags.
#include <gtest/gtest.h>
#include "host.h"
#include "host_tracks.h"
#include "base/title_format.h"
#include "config/verbose_log.h"
#include "search/local_finder.h"
#include "search/lyric_loader.h"
#include "store/association_store.h"
#include "store/lyric_saving.h"
#include "store/profile_manager.h"
#include "test_files.h"
#include "test_paths.h"
#include "test_processes.h"
#include "search_job_fixture.h"
#include <chrono>
#include <fstream>
#include <sstream>

namespace {

// Every file below dir, as paths relative to it.
void ListFiles(const std::wstring& dir, const std::wstring& rel, std::vector<std::wstring>& out) {
    WIN32_FIND_DATAW e;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &e);
    // A folder that does not exist gives an empty list and no error. The tests count on this when
    // a refused save never made the lyrics folder.
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring n = e.cFileName;
        // Both names are returned for an ordinary folder; following them would recurse without
        // end.
        if (n == L"." || n == L"..") continue;
        // The relative prefix grows along with the folder, so a file in Abba is listed as
        // Abba\name. Folders themselves are not listed, so an empty one goes unnoticed.
        if (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ListFiles(dir + L"\\" + n, rel + n + L"\\", out);
        else out.push_back(rel + n);
    } while (FindNextFileW(h, &e));
    FindClose(h);
}

// An online source that offers loaded candidates of the test's choosing.
lyric_data_list g_offer;
// Only the address of this object matters. It gives the offered candidates a source to point to,
// and this file never reads it as a real lyrics_db.
struct fake_db {} g_fake;
const lyrics_db* FakeDb() { return reinterpret_cast<const lyrics_db*>(&g_fake); }
// Registered as the search function of the one online source. It ignores the names searched for
// and adds whatever g_offer holds at that moment, so a test decides the result by filling g_offer
// before it searches.
void OfferSearch(const lyrics_db* db, const lyric_config* settings, lyric_data_list* list, const std::wstring&, const std::wstring&,
                 const std::wstring&) {
    // The loop variable is a copy, so the job's settings, source and kind are stamped on the
    // candidate and g_offer can be offered again by the next search.
    for (lyric_data d : g_offer) {
        d.settings = settings;
        d.kind = lyric_kind_online;
        d.source = db;
        d.source_id = L"\x01";
        list->push_back(d);
    }
}
// Builds a candidate as a source would return it. With loaded set to false the text is left out,
// yet synced is still taken from the text passed in, so a result can claim to be synced without
// having been opened.
lyric_data Offer(const std::wstring& text, bool loaded = true, int quality = 1) {
    lyric_data d;
    d.path = L"http://lyrics.invalid/" + std::to_wstring(g_offer.size());
    d.text = loaded ? text : L"";
    d.loaded = loaded;
    d.synced = text.find(L'[') != std::wstring::npos;
    d.quality = quality;
    return d;
}

// Runs real search jobs against files in scratch folders, with one fake online source. Each test
// starts with an empty track folder, no lyrics folder, no associations and an empty cache, then
// goes through Search() and one of the job's save calls.
class SaveTest : public search_job_fixture {
protected:
    // Hides the function of the base class to fix the profile name, so the test that restarts the
    // player comes back to the same profile folder.
    static void StartPlayer() { search_job_fixture::StartPlayer(L"saving_profile"); }
    static void SetUpTestSuite() {
        StartPlayer();
        InstallAssociationStore();
        // Hands SaveLyric to the search job as the function that writes lyrics, so the save calls
        // below reach the real code for files, tags and associations.
        SetLyricSaver(SaveLyric);
        // The list has a single entry whose search function works from memory, so forcing the
        // online stage does not touch the network.
        SetOnlineSources({{FakeDb(), &lyric_config::use_viewlyrics, OfferSearch, nullptr}});
        s_owner = CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    }
    // Three places could carry an answer over from the test before: the association file, the
    // document the store keeps of it and the lyric cache. All three are cleared along with the
    // folders.
    void SetUp() override {
        m_dir = test_scratch_path(L"saving_files");
        test_remove_tree(m_dir);
        CreateDirectoryW(m_dir.c_str(), nullptr);
        m_lyrics = s_player->profile_dir() + L"\\lyrics";
        test_remove_tree(m_lyrics);
        DeleteFileW((s_player->profile_dir() + L"\\brisquel.xml").c_str());
        LyricProfileManager::ForgetKeptDocument();
        lyric_cache::CacheClear();
        g_offer = {Offer(L"[00:01.00]Waterloo")};
        settings.auto_download_save = true;
        settings.replace_unsynced = false;
    }
    void TearDown() override { ReleaseLoader(job); }

    metadb_handle_ptr Track(const std::wstring& name, const std::string& tags = "artist=Abba\ntitle=Waterloo\n") {
        return SidecarTrack(name, tags);
    }
    // A stream track that knows its artist and title.
    metadb_handle_ptr Stream() {
        // A URL cannot have a file of tags beside it, so artist and title are given to the player
        // as a hint. The address is on the local machine, and the tests never play it.
        metadb_handle_ptr t = s_player->tracks().handle("http://127.0.0.1:1/Waterloo.mp3");
        file_info info;
        info.meta_set("artist", "Abba");
        info.meta_set("title", "Waterloo");
        s_player->tracks().set_info_hint(t, info);
        return t;
    }
    // A finished search for the track (online forced), its first candidate delivered.
    void Search(const metadb_handle_ptr& t, bool skip_cache = true) {
        // The job before is released first, so a test can call this repeatedly. An ASSERT in here
        // returns from this helper and not from the test that called it.
        ReleaseLoader(job);
        job = new lyric_loader(s_owner, settings, &m_request, &holder, false);
        // The job is built with the address of m_request, and the holder is given the number after
        // that.
        holder.SetRequest(m_request);
        ASSERT_TRUE(job->SearchTrack(t, skip_cache, true));
        ASSERT_TRUE(Wait([&] { return job->IsDone() && !job->IsBusy(); }));
        bool delivered = false;
        // Search() leaves the first candidate on show. A test that wants the second one has to
        // call NextResult once more.
        ASSERT_TRUE(job->NextResult(t, true, &delivered));
        ASSERT_TRUE(Wait([&] { return !job->IsBusy(); }));
    }
    template <class P>
    bool Wait(P pred) {
        // Window messages are dispatched before each check, because those sent to windows of this
        // thread would otherwise never be handled and the job could wait for them. It gives up
        // after 2000 rounds of 5 ms, about ten seconds.
        for (int i = 0; i < 2000; i++) {
            MSG m;
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
            if (pred()) return true;
            Sleep(5);
        }
        return false;
    }
    // Unlike Wait() this has no condition: it handles messages for about 100 ms. The tests use it
    // between a tag save and reading the tag back, since the write is carried out by the player.
    void RunMainQueue() {
        for (int i = 0; i < 20; i++) {
            MSG m;
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
            Sleep(5);
        }
    }
    std::wstring Format(const metadb_handle_ptr& t, const wchar_t* pattern) {
        std::wstring out;
        FormatTrack(out, t, pattern);
        return out;
    }

};

const char kWaterloo[] = "[00:01.00]Waterloo";
}  // namespace

TEST(SaveNames, MapSaveModeAndCleaning) {
    // The stored values 0 to 5 are modes and stay as they are. Any other number, negative ones
    // included, becomes the mode that saves nothing, so a damaged setting cannot select a target.
    for (int v : {0, 1, 2, 3, 4, 5}) EXPECT_EQ(MapSaveMode(v), v);
    for (int v : {-1, 6, 7, 1000}) EXPECT_EQ(MapSaveMode(v), lyric_save_nothing);
    struct { const wchar_t* in; const wchar_t* out; } ok[] = {
        {L"Abba -Waterloo", L"Abba -Waterloo"}, {L"AC\\DC - T", L"AC\\DC - T"}, {L"\\a\\\\b\\", L"a\\b"}, {L"a\tb", L"a_b"},
        {L"...x", L"...x"}, {L"CONSOLE", L"CONSOLE"},
    };
    for (auto& r : ok) {
        std::wstring p = r.in;
        EXPECT_TRUE(CleanRelativePath(p)) << fb_utf8(r.in).c_str();
        EXPECT_EQ(p, r.out);
    }
    // A space after the two dots does not hide them, and a device name counts with an extension
    // too, whatever its letter case.
    for (const wchar_t* bad : {L"..", L"..\\x", L"a\\.. \\x", L"...", L"CON", L"a\\nul.txt", L"Com1", L"LPT9.lrc"}) {
        std::wstring p = bad;
        EXPECT_FALSE(CleanRelativePath(p)) << fb_utf8(bad).c_str();
    }
    EXPECT_TRUE(IsAbsoluteFolder(L"C:\\x"));
    EXPECT_TRUE(IsAbsoluteFolder(L"\\\\server\\share"));
    // "C:" and "C:x" depend on the current folder of that drive, and "\x" on the current drive, so
    // none of them names a fixed place.
    for (const wchar_t* bad : {L"", L"C:", L"C:x", L"\\x", L"x\\y", L"."}) EXPECT_FALSE(IsAbsoluteFolder(bad));
}

// Each row searches again, saves with one mode and folder setting, and then checks the file
// written or, for a refusal, that nothing changed and that a reason was logged.
TEST_F(SaveTest, EverySchemeWritesTheExpectedFile) {
    auto t = Track(L"Waterloo.mp3");
    std::wstring user = m_dir + L"\\user\\deep\\er";
    struct row {
        const char* name;
        lyric_save_mode mode;
        std::wstring folder;  // user folder setting
        // When set, the folder is a pattern filled in from the track's tags; otherwise it is taken
        // as it stands.
        bool script;
        bool synced;
        std::wstring expected;  // empty: nothing written, false
    } rows[] = {
        {"profile folder, made", lyric_save_profile_folder, L"", false, true, m_lyrics + L"\\Abba -Waterloo.lrc"},
        {"profile folder, unsynced", lyric_save_profile_folder, L"", false, false, m_lyrics + L"\\Abba -Waterloo.txt"},
        {"track folder", lyric_save_track_folder, L"", false, true, m_dir + L"\\Abba -Waterloo.lrc"},
        {"user folder, levels made", lyric_save_user_folder, user, false, true, user + L"\\Abba -Waterloo.lrc"},
        {"user folder, scriptable", lyric_save_user_folder, m_dir + L"\\L\\%artist%", true, true, m_dir + L"\\L\\Abba\\Abba -Waterloo.lrc"},
        {"user folder, empty", lyric_save_user_folder, L"", false, true, L""},
        {"user folder, relative", lyric_save_user_folder, L"rel\\dir", false, true, L""},
        {"user folder, scriptable to nothing", lyric_save_user_folder, L"%nosuchfield%", true, true, L""},
        // A pattern starting with a function: its whole result must be an absolute folder of plain names.
        {"user folder, from a function", lyric_save_user_folder, L"$if(%artist%," + m_dir + L"\\S\\%artist%)", true, true,
         m_dir + L"\\S\\Abba\\Abba -Waterloo.lrc"},
        {"user folder, from the track's folder", lyric_save_user_folder, L"$directory_path(%path%)\\lyrics", true, true,
         m_dir + L"\\lyrics\\Abba -Waterloo.lrc"},
        {"user folder, from a function, relative", lyric_save_user_folder, L"$if(%artist%,S\\%artist%)", true, true, L""},
        {"user folder, from a function, colon", lyric_save_user_folder, L"$if(%artist%," + m_dir + L"\\S:x)", true, true, L""},
        {"user folder, from a function, question mark", lyric_save_user_folder, L"$if(%artist%," + m_dir + L"\\S?)", true, true,
         L""},
        {"user folder, from a function, climbing", lyric_save_user_folder, L"$if(%artist%," + m_dir + L"\\S\\..\\..\\x)", true,
         true, L""},
        {"user folder, from a function, device", lyric_save_user_folder, L"$if(%artist%," + m_dir + L"\\S\\CON)", true, true, L""},
        {"user folder, from a function, to nothing", lyric_save_user_folder, L"$if(%nosuchfield%,C:\\x)", true, true, L""},
    };
    // The reasons for refusals are read from the console below, so the verbose log is switched on.
    // It is a global setting and is put back at the end.
    cfg_verbose_log = 1;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        test_remove_tree(m_lyrics);
        // The text without a "[" makes an unsynced candidate, which is saved as .txt instead of
        // .lrc.
        g_offer = {Offer(r.synced ? L"[00:01.00]Waterloo\r\nline é" : L"Waterloo\r\nline é")};
        settings.user_folder = r.folder;
        settings.user_folder_is_script = r.script;
        Search(t);
        std::vector<std::wstring> before;
        // Taken after the search and right before the save, so a difference can only come from the
        // save itself.
        ListFiles(m_dir, L"", before);
        size_t seen = 0;
        // The first call moves seen past everything logged so far, so the second returns just the
        // lines that SaveResult wrote.
        s_player->console_out().lines_since(seen);
        EXPECT_EQ(job->SaveResult(r.mode, t, 0), !r.expected.empty());
        std::vector<string8> lines = s_player->console_out().lines_since(seen);
        bool said = false;
        for (const auto& l : lines) said |= l.find("brisquel: SaveResult: ") == 0;
        // The comparison works both ways: a refusal must log a reason, and a successful save must
        // not log one.
        EXPECT_EQ(said, r.expected.empty()) << lines.size();  // every refusal says why
        if (!r.expected.empty()) {
            // The whole file is compared. The é must come out as the UTF-8 bytes C3 A9, the line
            // end must stay CRLF, and no byte-order mark may stand in front.
            EXPECT_EQ(ReadTestFile(r.expected), r.synced ? "[00:01.00]Waterloo\r\nline \xC3\xA9" : "Waterloo\r\nline \xC3\xA9");
        } else {
            std::vector<std::wstring> after;
            ListFiles(m_dir, L"", after);
            EXPECT_EQ(after, before);
            EXPECT_FALSE(TestFileExists(L"Z:\\Abba -Waterloo.lrc"));
            // A relative folder must be refused, not created below the current directory of the
            // process.
            EXPECT_FALSE(TestFileExists(L"rel"));
        }
        EXPECT_NE(job->Candidates()[0].save_tick, 0u);  // marked whatever the result
        // Removed after each row, as several rows expect the same file name and a leftover could
        // pass for the result of a later save.
        test_remove_tree(m_dir + L"\\user");
        test_remove_tree(m_dir + L"\\L");
        test_remove_tree(m_dir + L"\\S");
        test_remove_tree(m_dir + L"\\lyrics");
        DeleteFileW((m_dir + L"\\Abba -Waterloo.lrc").c_str());
    }
    cfg_verbose_log = 0;
}

TEST_F(SaveTest, NothingModesOutOfRangeAndOtherTracks) {
    auto t = Track(L"Waterloo.mp3");
    g_offer = {Offer(L"[00:01.00]Waterloo"), Offer(L"", false)};
    Search(t);
    // Both modes report success without doing anything: the candidate is not marked as saved, and
    // the search result stays in the cache.
    for (lyric_save_mode m : {lyric_save_none, lyric_save_nothing}) {
        EXPECT_TRUE(job->SaveResult(m, t, 0));
        EXPECT_EQ(job->Candidates()[0].save_tick, 0u);
        lyric_data_list cached;
        EXPECT_TRUE(lyric_cache::CacheLookup(t->get_path(), 0, nullptr, nullptr, cached));
    }
    EXPECT_FALSE(job->SaveResult(lyric_save_profile_folder, t, 5));  // out of range
    ASSERT_EQ(job->Candidates().size(), 2u);
    // The test does not assume how the job orders the two candidates. If the first is loaded, the
    // other one must be the unloaded one, and the ASSERT below confirms it.
    size_t unloaded = job->Candidates()[0].loaded ? 1 : 0;
    ASSERT_FALSE(job->Candidates()[unloaded].loaded);
    EXPECT_FALSE(job->SaveResult(lyric_save_profile_folder, t, unloaded));  // not loaded
    auto other = Track(L"Other.mp3");
    EXPECT_FALSE(job->SaveResult(lyric_save_profile_folder, other, 0));  // not the job's track
    EXPECT_FALSE(TestFileExists(m_lyrics));
}

TEST_F(SaveTest, TagsAreWrittenByThePlayerAndReadBackAfterARestart) {
    // The lyrics field starts with two values. The check after the save expects the new text
    // alone, so both old values have to be replaced.
    auto t = Track(L"Waterloo.mp3", "artist=Abba\ntitle=Waterloo\nlyrics=old one\nlyrics=old two\n");
    Search(t);
    size_t online = 0;
    while (job->Candidates()[online].kind != lyric_kind_online) online++;
    ASSERT_TRUE(job->SaveResult(lyric_save_tag, t, online));
    RunMainQueue();
    EXPECT_EQ(Format(t, L"%lyrics%"), L"[00:01.00]Waterloo");
    // Unsynced text goes into a field of its own. After the restart %lyrics% must still hold the
    // synced lyric saved before, and %unsynced lyrics% the new one.
    g_offer = {Offer(L"plain words")};
    Search(t);
    size_t plain = 0;
    while (job->Candidates()[plain].text != L"plain words") plain++;
    ASSERT_TRUE(job->SaveResult(lyric_save_tag, t, plain));
    RunMainQueue();
    // The job is released before the player it works with is deleted.
    ReleaseLoader(job);
    delete s_player;  // the player restarts and reads the sidecar afresh
    StartPlayer();
    // The handle is fetched again from the new player, so the values below come from what was
    // really written to disk.
    t = s_player->tracks().handle(fb_utf8(m_dir + L"\\Waterloo.mp3").c_str());
    EXPECT_EQ(Format(t, L"%lyrics%"), L"[00:01.00]Waterloo");
    EXPECT_EQ(Format(t, L"%unsynced lyrics%"), L"plain words");

    auto stream = Stream();
    auto wav = Track(L"Take.wav");
    // Neither a stream nor this WAV file can take a lyric tag, so the save must report failure and
    // not pretend to have worked.
    for (auto& bad : {stream, wav}) {
        Search(bad);
        ASSERT_FALSE(job->Candidates().empty());
        EXPECT_FALSE(job->SaveResult(lyric_save_tag, bad, 0));
    }
}

TEST_F(SaveTest, AssociateAndAFailedSaveStillRanksFirst) {
    auto t = Track(L"Waterloo.mp3");
    // Named after the track and placed beside it, so the search finds it as a local file next to
    // the online offer.
    WriteTestFile(m_dir + L"\\Waterloo.lrc", "[00:02.00]local");
    g_offer = {Offer(L"[00:01.00]online", true, 1)};
    Search(t);
    ASSERT_EQ(job->Candidates().size(), 2u);
    size_t local = job->Candidates()[0].kind == lyric_kind_local_file ? 0 : 1, online = 1 - local;
    // An association needs a file to point to, and the online candidate only has a web address, so
    // this fails.
    EXPECT_FALSE(job->SaveResult(lyric_save_associate, t, online));
    EXPECT_EQ(job->Candidates()[0].kind, lyric_kind_online);  // ranks first all the same
    // The online candidate is at the front after the failed save, which leaves the local file at
    // index 1.
    ASSERT_TRUE(job->SaveResult(lyric_save_associate, t, 1));
    std::wstring lyric;
    EXPECT_TRUE(FindAssociatedLyric(m_dir + L"\\Waterloo.mp3", 0, lyric));
    EXPECT_EQ(lyric, m_dir + L"\\Waterloo.lrc");
}

TEST_F(SaveTest, NamesFromHostileTagsStayInsideTheFolder) {
    std::wstring outside = test_scratch_path(L"saving_outside");
    // Emptied first, so any file listed in here later must have been written by a save that left
    // its folder.
    test_remove_tree(outside);
    CreateDirectoryW(outside.c_str(), nullptr);
    // The literal leaves two backslashes in the tag file for each separator. The name tries to
    // climb three levels and come down in the folder made above.
    std::string up = "..\\\\..\\\\..\\\\saving_outside\\\\x";
    const char* artists[] = {"..\\\\..\\\\x", ".. \\\\x", "...\\\\x", "a\\\\..\\\\..\\\\..\\\\b", "C:\\\\Windows\\\\x", "\\\\\\\\server\\\\share\\\\x",
                             "CON", "x\\\\NUL", "\\\\..\\\\x", "a\\\\\\\\b", "dots.\\\\..."};
    std::vector<std::string> all(std::begin(artists), std::end(artists));
    all.push_back(up);
    all.push_back(std::string(300, 'n'));  // a name longer than a path may be
    for (const std::string& a : all) {
        SCOPED_TRACE(a);
        test_remove_tree(m_lyrics);
        auto t = Track(L"Waterloo.mp3", "artist=" + a + "\ntitle=Waterloo\n");
        Search(t);
        // Either result is accepted, because some names can be cleaned and others must be refused.
        // What has to hold is that a success leaves exactly one file in the lyrics folder and a
        // failure leaves none.
        bool ok = job->SaveResult(lyric_save_profile_folder, t, 0);
        std::vector<std::wstring> inside, profile, out;
        ListFiles(m_lyrics, L"", inside);
        ListFiles(outside, L"", out);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(inside.size(), ok ? 1u : 0u);
        // Nothing new beside the profile's lyrics folder either.
        for (const wchar_t* f : {L"\\x.lrc", L"\\..\\x.lrc", L"\\Waterloo.lrc"}) EXPECT_FALSE(TestFileExists(s_player->profile_dir() + f));
    }
    // A scriptable folder whose tag climbs out, or names a drive or a share, is refused.
    settings.user_folder = m_dir + L"\\L\\%artist%";
    settings.user_folder_is_script = true;
    for (const char* a : {"..\\\\..\\\\..\\\\saving_outside", "C:\\\\Windows", "\\\\\\\\server\\\\share"}) {
        SCOPED_TRACE(a);
        auto t = Track(L"Waterloo.mp3", std::string("artist=") + a + "\ntitle=T\n");
        Search(t);
        // The result is not checked here; what counts is that nothing turns up in the outside
        // folder.
        job->SaveResult(lyric_save_user_folder, t, 0);
        std::vector<std::wstring> out;
        ListFiles(outside, L"", out);
        EXPECT_TRUE(out.empty());
    }
}

TEST_F(SaveTest, TheFileALyricWasReadFromIsLeftAlone) {
    // Saved before into the profile's folder, in a code page without a mark: read back as "found online".
    CreateDirectoryW(m_lyrics.c_str(), nullptr);
    // These bytes are not valid UTF-8, so the text is readable only through the assumed code page
    // 936 set below.
    std::string gbk = "[00:01.00]\xD6\xD0\xCE\xC4";
    WriteTestFile(m_lyrics + L"\\Abba -Waterloo.lrc", gbk);
    settings.assume_code_page = true;
    settings.code_page = 936;
    settings.auto_download_save = false;
    // With nothing on offer, FoundOnline() can only be true because of the file in the lyrics
    // folder.
    g_offer = {};
    auto t = Track(L"Waterloo.mp3");
    // The job is built by hand because Search() forces the online stage, and this test needs the
    // stage that reads the saved file.
    ReleaseLoader(job);
    job = new lyric_loader(s_owner, settings, &m_request, &holder, false);
    ASSERT_TRUE(job->SearchTrack(t, true, false));
    ASSERT_TRUE(Wait([&] { return job->IsDone() && !job->IsBusy(); }));
    ASSERT_TRUE(job->FoundOnline());
    bool delivered;
    job->NextResult(t, true, &delivered);
    Wait([&] { return !job->IsBusy(); });
    job->AutoSave(t);
    EXPECT_TRUE(job->Saved());
    // The lyric counts as saved, but its file keeps the GBK bytes. Writing it back would have
    // turned the user's file into UTF-8.
    EXPECT_EQ(ReadTestFile(m_lyrics + L"\\Abba -Waterloo.lrc"), gbk);
    EXPECT_NE(job->Candidates()[0].save_tick, 0u);
    // Deleted meanwhile: "Save" writes the lyric there again, as UTF-8.
    DeleteFileW((m_lyrics + L"\\Abba -Waterloo.lrc").c_str());
    // SaveCurrent takes no index and saves the lyric on show. The job still holds the decoded
    // text, so the file can be written again: D6 D0 CE C4 comes back as E4 B8 AD E6 96 87, the
    // same two characters.
    EXPECT_TRUE(job->SaveCurrent(lyric_save_profile_folder, t));
    EXPECT_EQ(ReadTestFile(m_lyrics + L"\\Abba -Waterloo.lrc"), "[00:01.00]\xE4\xB8\xAD\xE6\x96\x87");
}

TEST_F(SaveTest, AWriteThatFailsKeepsTheOldFile) {
    CreateDirectoryW(m_lyrics.c_str(), nullptr);
    std::wstring target = m_lyrics + L"\\Abba -Waterloo.lrc";
    WriteTestFile(target, "old bytes");
    auto t = Track(L"Waterloo.mp3");
    Search(t);
    // Others may still read the file but can neither write nor replace it, so the save fails at
    // its last step. The handle is opened after the search, which has finished with the file by
    // then.
    HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The old file bears the name the search looks for and may be a candidate too, so the online
    // one can be in either of the first two places.
    size_t online = job->Candidates()[0].kind == lyric_kind_online ? 0 : 1;
    EXPECT_FALSE(job->SaveResult(lyric_save_profile_folder, t, online));
    CloseHandle(held);
    EXPECT_EQ(ReadTestFile(target), "old bytes");
    std::vector<std::wstring> files;
    ListFiles(m_lyrics, L"", files);
    EXPECT_EQ(files.size(), 1u);  // no temporary file left behind
}

// Temporaries of saves killed on the way: the next save of the same file removes those of processes that
// no longer run, and keeps this process's own and a running one's.
TEST_F(SaveTest, TheNextSaveRemovesStaleTemporaries) {
    CreateDirectoryW(m_lyrics.c_str(), nullptr);
    std::wstring target = m_lyrics + L"\\Abba -Waterloo.lrc";
    // A child process that keeps running supplies a process id that is certainly in use during the
    // save.
    test_child_process running;
    ASSERT_TRUE(running.start());
    const std::wstring ended = std::to_wstring(test_ended_process_id());
    // A temporary is named after its target, with the id of the process that wrote it in the
    // middle. That id is how the next save tells an abandoned one from one still being written.
    const std::wstring stale = target + L"." + ended + L".4.tmp";
    const std::wstring own = target + L"." + std::to_wstring(GetCurrentProcessId()) + L".4.tmp";
    const std::wstring alive = target + L"." + std::to_wstring(running.id()) + L".4.tmp";
    // Left by an ended process as well, but for another lyric. It must stay, because a save cleans
    // up after its own target only.
    const std::wstring other = m_lyrics + L"\\Abba -Other.lrc." + ended + L".4.tmp";
    for (const std::wstring& p : {stale, own, alive, other}) WriteTestFile(p, "half");
    auto t = Track(L"Waterloo.mp3");
    Search(t);
    size_t online = job->Candidates()[0].kind == lyric_kind_online ? 0 : 1;
    EXPECT_TRUE(job->SaveResult(lyric_save_profile_folder, t, online));
    EXPECT_TRUE(TestFileExists(target));
    EXPECT_FALSE(TestFileExists(stale));
    EXPECT_TRUE(TestFileExists(own));
    EXPECT_TRUE(TestFileExists(alive));
    EXPECT_TRUE(TestFileExists(other));
    for (const std::wstring& p : {own, alive, other}) DeleteFileW(p.c_str());
}

TEST_F(SaveTest, AutomaticSaving) {
    auto t = Track(L"Waterloo.mp3");
    // A downloaded lyric goes by "Save scheme:".
    Search(t, false);
    job->AutoSave(t);
    EXPECT_EQ(ReadTestFile(m_lyrics + L"\\Abba -Waterloo.lrc"), kWaterloo);
    // The next search is answered from the cache: nothing at all.
    test_remove_tree(m_lyrics);
    ReleaseLoader(job);
    job = new lyric_loader(s_owner, settings, &m_request, &holder, false);
    ASSERT_TRUE(job->SearchTrack(t, false, false));
    // The cache already answers this request, so the lyric has been through the automatic saving
    // once. The lyrics folder was removed above, which makes a second save easy to see.
    ASSERT_EQ(job->Stage(), search_stage_cache);
    job->AutoSave(t);
    EXPECT_FALSE(TestFileExists(m_lyrics));

    // Only synced lyrics, and the one shown is not.
    settings.save_synced_only = true;
    g_offer = {Offer(L"plain")};
    Search(t);
    job->AutoSave(t);
    EXPECT_FALSE(TestFileExists(m_lyrics));
    settings.save_synced_only = false;

    // Saving to the tag of a stream fails: "Fail to embed:" writes the shown lyric, also when it is not
    // the first candidate.
    settings.save_scheme = lyric_save_tag;
    settings.tag_fallback_scheme = lyric_save_profile_folder;
    // The higher quality puts "first" in front. Search() shows that one, and the call to
    // NextResult below moves on to "second".
    g_offer = {Offer(L"[00:01.00]first", true, 2), Offer(L"[00:01.00]second", true, 1)};
    auto stream = Stream();
    Search(stream);
    ASSERT_EQ(job->Candidates().size(), 2u);
    bool delivered = false;
    ASSERT_TRUE(job->NextResult(stream, true, &delivered));  // the second is on show
    Wait([&] { return !job->IsBusy(); });
    // Next() is the index of the candidate that would come next, so the one on show is just before
    // it.
    ASSERT_EQ(job->Candidates()[job->Next() - 1].text, L"[00:01.00]second");
    job->AutoSave(stream);
    std::vector<std::wstring> files;
    ListFiles(m_lyrics, L"", files);
    // The file's name is not fixed for a stream, so the test takes it from the listing and checks
    // that there is exactly one file.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ReadTestFile(m_lyrics + L"\\" + files[0]), "[00:01.00]second");
    settings.save_scheme = lyric_save_profile_folder;
}

TEST_F(SaveTest, ReplacingAnUnsyncedLyricNeedsALoadedSyncedOne) {
    // An unsynced tag lyric on show, a synced online result further down that was never opened.
    settings.replace_unsynced = true;
    g_offer = {Offer(L"[00:01.00]never opened", false)};
    // Marks the offer as synced although it has no text, like a search result whose lyric has not
    // been fetched.
    g_offer[0].synced = true;
    auto t = Track(L"Waterloo.mp3", "artist=Abba\ntitle=Waterloo\nunsynced lyrics=plain tag\n");
    Search(t);
    job->AutoSave(t);
    // Saved() says that the automatic saving has been dealt with, not that a file exists: there is
    // no loaded synced lyric to take the place of the plain one, so nothing is written.
    EXPECT_TRUE(job->Saved());
    EXPECT_FALSE(TestFileExists(m_lyrics));
    // With the synced one loaded, it is saved where the scheme writes.
    g_offer = {Offer(L"[00:01.00]synced")};
    Search(t);
    job->AutoSave(t);
    // The lyric on show may still be the plain one from the tag; what is written is the loaded
    // synced result, under the name and folder of the save scheme.
    EXPECT_EQ(ReadTestFile(m_lyrics + L"\\Abba -Waterloo.lrc"), "[00:01.00]synced");
}
