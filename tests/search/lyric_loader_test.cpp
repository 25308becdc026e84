// The search job with the stand-in player in-process, a real owner window and message loop, real worker
// threads, real files, and online sources that the test plugs in.
#include <gtest/gtest.h>
#include "host.h"
#include "host_tracks.h"
#include "search/lyric_loader.h"
#include "test_files.h"
#include "test_paths.h"
#include "search_job_fixture.h"
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>

namespace {

// ---------------------------------------------------------------------------------------------------------
// Online sources under the test's control

struct fake_source {
    int id;
    std::atomic<int> searches{0};
    std::atomic<int> downloads{0};
    std::atomic<int> adds{0};          // candidates each search appends
    std::atomic<bool> download_ok{true};
    std::atomic<int> delay_ms{0};      // each search and download sleeps this long
    std::atomic<bool> blank{false};    // a download yields blanks and line breaks alone
};
fake_source g_sources[6] = {{1}, {2}, {3}, {4}, {5}, {6}};
bool lyric_config::*const kSwitches[6] = {&lyric_config::use_viewlyrics, &lyric_config::use_lrcdb, &lyric_config::use_lyrdb,
                                         &lyric_config::use_leoslyrics, &lyric_config::use_ailrc, &lyric_config::use_lyricsfly};
std::mutex g_order_lock;
std::vector<int> g_asked;  // ids in the order searched

const lyrics_db* Db(int i) { return reinterpret_cast<const lyrics_db*>(&g_sources[i]); }
fake_source& Src(const lyrics_db* db) { return *reinterpret_cast<fake_source*>(const_cast<lyrics_db*>(db)); }

void FakeSearch(const lyrics_db* db, const lyric_config* settings, lyric_data_list* list, const std::wstring& title,
                const std::wstring& artist, const std::wstring&) {
    fake_source& s = Src(db);
    s.searches++;
    {
        std::lock_guard<std::mutex> l(g_order_lock);
        g_asked.push_back(s.id);
    }
    if (s.delay_ms) Sleep(s.delay_ms);
    for (int i = 0; i < s.adds; i++) {
        lyric_data d(settings);
        d.kind = lyric_kind_online;
        d.path = L"online://" + std::to_wstring(s.id) + L"/" + std::to_wstring(i);
        d.title = title;
        d.artist = artist;
        d.source = db;
        d.source_id = std::wstring(1, (wchar_t)s.id);
        d.quality = 1;
        list->push_back(d);
    }
}

void FakeDownload(const lyrics_db* db, const lyric_config*, lyric_data* c) {
    fake_source& s = Src(db);
    s.downloads++;
    if (s.delay_ms) Sleep(s.delay_ms);
    if (s.blank) {
        c->text = L" \r\n\t ";
        c->loaded = true;
    } else if (s.download_ok) {
        c->text = L"[00:01.00]downloaded " + c->path;
        c->synced = true;
        c->loaded = true;
    }
}

void InstallSources() {
    std::vector<online_source> list;
    for (int i = 0; i < 6; i++) list.push_back({Db(i), kSwitches[i], FakeSearch, FakeDownload});
    SetOnlineSources(list);
}

void ResetSources() {
    for (auto& s : g_sources) {
        s.searches = 0;
        s.downloads = 0;
        s.adds = 0;
        s.download_ok = true;
        s.delay_ms = 0;
        s.blank = false;
    }
    std::lock_guard<std::mutex> l(g_order_lock);
    g_asked.clear();
}

std::vector<int> Asked() {
    std::lock_guard<std::mutex> l(g_order_lock);
    return g_asked;
}

// ---------------------------------------------------------------------------------------------------------
// The owner window

struct received {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};
std::vector<received> g_received;
const UINT kMarker = WM_APP + 1;  // posted by the test itself: the order of the queue

LRESULT CALLBACK OwnerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_LYRIC_SEARCH_DONE || m == WM_LYRIC_RESULT_READY || m == kMarker) {
        g_received.push_back({m, wp, lp});
        return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
}

HWND MakeOwner() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = OwnerProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"lyric_loader_test_owner";
    RegisterClassW(&wc);
    return CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// Pumps until pred holds (true) or seconds pass (false).
template <class P>
bool PumpUntil(P pred, double seconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        Pump();
        if (pred()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

size_t CountFor(UINT message, uint32_t request) {
    size_t n = 0;
    for (auto& r : g_received)
        if (r.message == message && (uint32_t)r.lparam == request) n++;
    return n;
}

const received* LastFor(UINT message, uint32_t request) {
    const received* found = nullptr;
    for (auto& r : g_received)
        if (r.message == message && (uint32_t)r.lparam == request) found = &r;
    return found;
}

// ---------------------------------------------------------------------------------------------------------

class JobTest : public search_job_fixture {
protected:
    static void SetUpTestSuite() {
        StartPlayer(L"job_profile");
        s_owner = MakeOwner();
        InstallSources();
    }
    void SetUp() override {
        ResetSources();
        lyric_cache::CacheClear();
        g_received.clear();
        m_dir = test_scratch_path(L"job_tracks");
        test_remove_tree(m_dir);
        CreateDirectoryW(m_dir.c_str(), nullptr);
        m_lyrics = s_player->profile_dir() + L"\\lyrics";
        test_remove_tree(m_lyrics);
        // No online source unless a test switches one on; no automatic download.
        settings.use_viewlyrics = false;
        settings.auto_download_save = false;
        settings.replace_unsynced = false;
        settings.save_synced_only = false;
    }
    void TearDown() override {
        ReleaseLoader(job);
        PumpUntil([] { return lyric_loader::LiveJobs() == 0; });
        EXPECT_EQ(lyric_loader::LiveJobs(), 0);
    }

    // A local track in the scratch folder with the given sidecar tags.
    metadb_handle_ptr Track(const std::wstring& name, const std::string& tags = "") {
        return SidecarTrack(name, tags);
    }
    lyric_loader* NewJob(bool query_key = false) {
        lyric_loader* j = new lyric_loader(s_owner, settings, &m_request, &holder, query_key);
        holder.SetRequest(m_request);
        return j;
    }
    // Starts an automatic search and waits for its answer.
    void SearchAndWait(const metadb_handle_ptr& t, bool skip_cache = false, bool force_online = false) {
        if (!job) job = NewJob();
        ASSERT_TRUE(job->SearchTrack(t, skip_cache, force_online));
        ASSERT_TRUE(PumpUntil([&] { return job->IsDone() && !job->IsBusy(); }));
        Pump();
    }
    // Asks for the next candidate and waits until it is in the holder.
    bool NextAndWait(const metadb_handle_ptr& t, bool wrap = true) {
        size_t before = CountFor(WM_LYRIC_RESULT_READY, m_request);
        bool delivered = false;
        EXPECT_TRUE(job->NextResult(t, wrap, &delivered));
        if (delivered) EXPECT_TRUE(PumpUntil([&] { return CountFor(WM_LYRIC_RESULT_READY, m_request) > before; }));
        else PumpUntil([&] { return !job->IsBusy(); });
        return delivered;
    }

};

}  // namespace

TEST_F(JobTest, FilteredTrackAnswersAtOnceWithoutThread) {
    settings.search_filters = {{L"Intro*;Outro", L"%title%"}};
    auto t = Track(L"a.mp3", "title=Intro Part\nlyrics=[00:01.00]x\n");
    job = NewJob();
    ASSERT_TRUE(job->SearchTrack(t, false, false));
    EXPECT_TRUE(job->IsDone());
    EXPECT_FALSE(job->IsBusy());
    EXPECT_EQ(job->Stage(), search_stage_online);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, s_owner, WM_LYRIC_SEARCH_DONE, WM_LYRIC_SEARCH_DONE, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_EQ((uint32_t)msg.lParam, m_request);
    EXPECT_TRUE(job->Candidates().empty());  // not even the tag was read
}

TEST_F(JobTest, TagsAssociationStubAndLocalFile) {
    auto t = Track(L"Abba - Waterloo.mp3", "artist=Abba\ntitle=Waterloo\nlyrics=[00:01.00]synced tag\nunsynced lyrics=plain tag\n");
    WriteTestFile(m_dir + L"\\abba - waterloo.LRC", "[00:02.00]from file");
    SearchAndWait(t);
    ASSERT_EQ(job->Candidates().size(), 3u);
    const auto& c = job->Candidates();
    EXPECT_EQ(c[0].kind, lyric_kind_tag);
    EXPECT_EQ(c[0].path, L"%LYRICS%");
    EXPECT_TRUE(c[0].synced);
    EXPECT_EQ(c[1].path, L"%UNSYNCED LYRICS%");
    EXPECT_FALSE(c[1].synced);
    EXPECT_EQ(c[2].kind, lyric_kind_local_file);
    EXPECT_EQ(c[2].path, m_dir + L"\\abba - waterloo.LRC");
    EXPECT_EQ(c[2].text, L"[00:02.00]from file");
    EXPECT_TRUE(job->FoundTag());
    EXPECT_FALSE(job->FoundAssociation());
    EXPECT_TRUE(job->FoundLocal());
    EXPECT_EQ(job->Stage(), search_stage_local);
    const received* done = LastFor(WM_LYRIC_SEARCH_DONE, m_request);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->wparam, 3u);
    EXPECT_EQ(job->QueryTitle(), L"Waterloo");
    EXPECT_EQ(job->QueryArtist(), L"Abba");
}

TEST_F(JobTest, NoTagFilesAndTheProfileLyricsFolder) {
    auto t = Track(L"Take.wav", "title=Take\nlyrics=tag text\n");
    CreateDirectoryW(m_lyrics.c_str(), nullptr);
    WriteTestFile(m_lyrics + L"\\Take.lrc", "saved before");
    SearchAndWait(t);
    ASSERT_EQ(job->Candidates().size(), 1u);  // *.wav: tags not read
    EXPECT_EQ(job->Candidates()[0].kind, lyric_kind_local_file);
    EXPECT_FALSE(job->FoundLocal());  // found in the profile's folder: counts as found online
    EXPECT_TRUE(job->FoundOnline());
}

TEST_F(JobTest, SearchPathPiecesFormattedOneByOne) {
    settings.local_folders = L"C:\\nowhere;" + m_dir + L"\\%artist%";
    auto t = Track(L"x.mp3", "artist=A;\\\\\\\\evil\\\\share\ntitle=T\n");
    job = NewJob();
    ASSERT_TRUE(job->SearchTrack(t, true, false));
    PumpUntil([&] { return job->IsDone() && !job->IsBusy(); });
    const auto& folders = job->Finder()->Folders();
    ASSERT_GE(folders.size(), 3u);
    EXPECT_EQ(folders[0], L"C:\\nowhere");
    // The tag's ';' stays inside one folder name: no network folder was added.
    EXPECT_EQ(folders[1], m_dir + L"\\A;\\\\evil\\share");
    for (const auto& f : folders) EXPECT_NE(f.substr(0, 2), L"\\\\") << fb_utf8(f);
    EXPECT_EQ(folders[folders.size() - 2], m_lyrics);
    EXPECT_EQ(folders.back(), m_dir);
    const auto& names = job->Finder()->Names();
    EXPECT_NE(std::find(names.begin(), names.end(), L"x"), names.end());
}

TEST_F(JobTest, FinderNamesAndTolerance) {
    struct { int level; double tolerance; } levels[] = {{0, 0.25}, {25, 0.25}, {99, 0.99}, {50, 0.5}};
    auto t = Track(L"01. Song.mp3", "artist=AC/DC\ntitle=What?: Yes\n");
    for (auto& l : levels) {
        settings.fuzzy_level = l.level;
        ReleaseLoader(job);
        job = NewJob();
        ASSERT_TRUE(job->SearchTrack(t, true, false));
        PumpUntil([&] { return job->IsDone() && !job->IsBusy(); });
        EXPECT_DOUBLE_EQ(job->Finder()->Tolerance(), l.tolerance) << l.level;
    }
    // The default patterns, cleaned of characters a file name cannot hold, then the file's own name.
    EXPECT_EQ(job->Finder()->Names(), (std::vector<std::wstring>{L"AC_DC-What__ Yes", L"AC_DC - What__ Yes", L"What__ Yes",
                                                                 L"01. Song"}));
    EXPECT_EQ(job->Finder()->Extensions(), (std::vector<std::wstring>{L"lrc", L"txt"}));
}

TEST_F(JobTest, SecondSearchAnswersFromTheCache) {
    auto t = Track(L"c.mp3", "title=C\nlyrics=one\n");
    SearchAndWait(t);
    ASSERT_EQ(job->Candidates().size(), 1u);
    ReleaseLoader(job);
    WriteTestFile(m_dir + L"\\c.mp3.tags", "title=C\nlyrics=changed\n");
    s_player->tracks().forget_cached_info(t);
    job = NewJob();
    ASSERT_TRUE(job->SearchTrack(t, false, false));
    EXPECT_TRUE(job->IsDone());  // no thread needed
    EXPECT_EQ(job->Stage(), search_stage_cache);
    ASSERT_EQ(job->Candidates().size(), 1u);
    EXPECT_EQ(job->Candidates()[0].text, L"one");
    EXPECT_EQ(job->Candidates()[0].settings, &job->Settings());

    // Past the last cached candidate the search runs again, without the cache and without forcing online
    // (forced, the unchecked sources would be asked).
    EXPECT_TRUE(NextAndWait(t));
    EXPECT_FALSE(NextAndWait(t));
    ASSERT_TRUE(PumpUntil([&] { return job->IsDone() && !job->IsBusy(); }));
    EXPECT_EQ(job->Stage(), search_stage_local);
    ASSERT_EQ(job->Candidates().size(), 2u);
    EXPECT_EQ(job->Candidates()[1].text, L"changed");
    EXPECT_EQ(g_sources[0].searches, 0);
}

// Copies that outlive the job (in the cache, in the owner's holder) point at no settings of the job, which
// are freed with it: ranking such a copy must not read them.
TEST_F(JobTest, CopiesOutlivingTheJobKeepNoPointerIntoIt) {
    lyric_config owner_settings;
    lyric_result_holder owned(&owner_settings);
    auto t = Track(L"d.mp3", "title=D\nlyrics=one\nunsynced lyrics=two\n");
    job = new lyric_loader(s_owner, settings, &m_request, &owned, false);
    owned.SetRequest(m_request);
    ASSERT_TRUE(job->SearchTrack(t, false, false));
    ASSERT_TRUE(PumpUntil([&] { return job->IsDone() && !job->IsBusy(); }));
    const lyric_config* job_settings = &job->Settings();
    ASSERT_EQ(job->Candidates().size(), 2u);
    EXPECT_EQ(job->Candidates()[0].settings, job_settings);  // the job's own list ranks by its copy
    ASSERT_TRUE(job->NextResult(t, true));
    ASSERT_TRUE(PumpUntil([&] { return owned.GetResult().loaded; }));
    ReleaseLoader(job);

    EXPECT_EQ(owned.GetResult().settings, &owner_settings);
    lyric_data_list cached;
    ASSERT_TRUE(lyric_cache::CacheLookup(t->get_path(), 0, nullptr, nullptr, cached));
    ASSERT_EQ(cached.size(), 2u);
    for (const lyric_data& c : cached) EXPECT_EQ(c.settings, nullptr);
    EXPECT_TRUE(cached[0].RanksBefore(cached[1]) || !cached[1].RanksBefore(cached[0]));

    // A lyric chosen elsewhere replaces the holder's whatever its request, pointed at the owner's settings.
    lyric_data chosen = cached[1];
    chosen.settings = job_settings;
    owned.SetRequest(m_request + 1);
    owned.Replace(chosen);
    EXPECT_EQ(owned.GetResult().text, L"two");
    EXPECT_EQ(owned.GetResult().settings, &owner_settings);
}

TEST_F(JobTest, StreamQueryKeyKeepsSongsApart) {
    settings.auto_download_save = true;
    g_sources[0].adds = 1;
    settings.use_viewlyrics = true;
    auto t = Track(L"stream.mp3", "artist=One\ntitle=First\n");
    job = NewJob(true);
    SearchAndWait(t);
    ASSERT_EQ(job->Candidates().size(), 1u);
    ReleaseLoader(job);
    WriteTestFile(m_dir + L"\\stream.mp3.tags", "artist=Two\ntitle=Second\n");
    s_player->tracks().forget_cached_info(t);
    job = NewJob(true);
    ASSERT_TRUE(job->SearchTrack(t, false, false));
    PumpUntil([&] { return job->IsDone() && !job->IsBusy(); });
    EXPECT_NE(job->Stage(), search_stage_cache);  // another song: not in the cache
    EXPECT_EQ(job->Candidates()[0].title, L"Second");
}

TEST_F(JobTest, OnlineGate) {
    struct { bool force, autodl, list_empty, synced_wanted; search_stage stage; bool asked; } cases[] = {
        {true, false, true, false, search_stage_online, true},   {true, true, false, false, search_stage_online, true},
        {false, true, true, false, search_stage_online, true},   {false, true, false, true, search_stage_online, true},
        {false, true, false, false, search_stage_local, false},  {false, false, true, true, search_stage_online, false},
        {false, false, false, true, search_stage_online, false}, {false, false, true, false, search_stage_local, false},
    };
    int n = 0;
    for (auto& c : cases) {
        ResetSources();
        lyric_cache::CacheClear();
        settings.use_viewlyrics = true;
        settings.auto_download_save = c.autodl;
        settings.replace_unsynced = c.synced_wanted;
        g_sources[0].adds = 1;
        auto t = Track(L"gate" + std::to_wstring(n++) + L".mp3", c.list_empty ? "title=G\n" : "title=G\nlyrics=plain\n");
        ReleaseLoader(job);
        job = NewJob();
        SearchAndWait(t, false, c.force);
        EXPECT_EQ(job->Stage(), c.stage) << n;
        EXPECT_EQ(g_sources[0].searches > 0, c.asked) << n;
        EXPECT_EQ(job->FoundOnline(), c.asked) << n;
    }
}

TEST_F(JobTest, UncheckedSourcesOnlyWhenTheCheckedOnesFindNothing) {
    settings.auto_download_save = true;
    settings.use_viewlyrics = true;
    settings.use_ailrc = true;
    auto t = Track(L"u.mp3", "title=U\n");
    SearchAndWait(t);
    EXPECT_EQ(Asked(), (std::vector<int>{1, 5, 2, 3, 4, 6}));  // checked in order, then the others in order
    EXPECT_TRUE(job->Candidates().empty());

    ResetSources();
    lyric_cache::CacheClear();
    g_sources[4].adds = 1;
    ReleaseLoader(job);
    SearchAndWait(t);
    EXPECT_EQ(Asked(), (std::vector<int>{1, 5}));
    EXPECT_EQ(job->Candidates().size(), 1u);

    ResetSources();
    lyric_cache::CacheClear();
    settings.query_unchecked = false;
    ReleaseLoader(job);
    SearchAndWait(t);
    EXPECT_EQ(Asked(), (std::vector<int>{1, 5}));
}

TEST_F(JobTest, NextResultDeliversDownloadsContinuesAndWraps) {
    settings.use_viewlyrics = true;
    g_sources[0].adds = 2;
    auto t = Track(L"n.mp3", "title=N\nlyrics=tag lyric\n");
    SearchAndWait(t);
    ASSERT_EQ(job->Stage(), search_stage_local);  // nothing asked online yet
    ASSERT_EQ(job->Candidates().size(), 1u);

    EXPECT_TRUE(NextAndWait(t));
    EXPECT_EQ(holder.GetResult().text, L"tag lyric");
    // After the last candidate of stage 4 the search goes on online.
    EXPECT_FALSE(NextAndWait(t));
    ASSERT_TRUE(PumpUntil([&] { return job->IsDone() && !job->IsBusy(); }));
    EXPECT_EQ(job->Stage(), search_stage_online);
    EXPECT_EQ(g_sources[0].searches, 1);
    // The continued search skipped the stages passed and added the two online results; next stays at 1.
    ASSERT_EQ(job->Candidates().size(), 3u);
    EXPECT_EQ(job->Next(), 1u);
    EXPECT_TRUE(NextAndWait(t));  // an online candidate: downloaded on a thread of its own
    lyric_data got = holder.GetResult();
    EXPECT_EQ(got.kind, lyric_kind_online);
    EXPECT_TRUE(got.loaded);
    EXPECT_EQ(got.text, L"[00:01.00]downloaded online://1/0");
    EXPECT_EQ(g_sources[0].downloads, 1);

    g_sources[0].download_ok = false;  // a failed download still reaches the owner, without text
    EXPECT_TRUE(NextAndWait(t));
    EXPECT_FALSE(holder.GetResult().loaded);
    EXPECT_EQ(holder.GetResult().path, L"online://1/1");
    // Stage 6: without wrap nothing more; with wrap the first again.
    EXPECT_FALSE(NextAndWait(t, false));
    EXPECT_TRUE(NextAndWait(t, true));
    EXPECT_EQ(job->Next(), 1u);
    EXPECT_EQ(holder.GetResult().text, L"tag lyric");
    EXPECT_TRUE(job->GetResult(1));
    EXPECT_EQ(holder.GetResult().path, L"online://1/0");
    EXPECT_FALSE(job->GetResult(2));  // not loaded
    EXPECT_FALSE(job->GetResult(9));
}

// A text of blanks, tabs and line breaks alone is no lyric: no stage keeps it, a download of one leaves
// its candidate unloaded, and it is not saved.
TEST_F(JobTest, ABlankLyricIsNoLyric) {
    auto t = Track(L"e.mp3", "title=E\nlyrics=\nunsynced lyrics= \\t\\r\\n \n");
    WriteTestFile(m_dir + L"\\e.lrc", "[00:01.00]beside the track");
    SearchAndWait(t);
    ASSERT_EQ(job->Candidates().size(), 1u);  // the empty tags hide nothing
    EXPECT_EQ(job->Candidates()[0].kind, lyric_kind_local_file);
    EXPECT_FALSE(job->FoundTag());

    ReleaseLoader(job);
    auto bom = Track(L"f.mp3", "title=F\n");
    WriteTestFile(m_dir + L"\\f.lrc", "\xEF\xBB\xBF");  // a byte-order mark and nothing else
    SearchAndWait(bom);
    EXPECT_TRUE(job->Candidates().empty());
    EXPECT_FALSE(job->FoundLocal());

    // Online: the download yields blanks.
    ReleaseLoader(job);
    settings.use_viewlyrics = true;
    g_sources[0].adds = 1;
    g_sources[0].blank = true;
    auto online = Track(L"g.mp3", "title=G\n");
    SearchAndWait(online, true, true);
    ASSERT_EQ(job->Candidates().size(), 1u);
    EXPECT_TRUE(NextAndWait(online));
    EXPECT_EQ(g_sources[0].downloads, 1);
    EXPECT_FALSE(holder.GetResult().loaded);
    EXPECT_TRUE(holder.GetResult().text.empty());
    EXPECT_FALSE(job->Candidates()[0].loaded);
    EXPECT_FALSE(job->SaveCurrent(lyric_save_none, online));

    // A text the owner made blank is not saved, in any mode, and marks nothing.
    ASSERT_TRUE(job->SetResultText(L"\r\n  \t"));
    for (lyric_save_mode mode : {lyric_save_none, lyric_save_tag, lyric_save_profile_folder}) {
        EXPECT_FALSE(job->SaveCurrent(mode, online)) << mode;
        EXPECT_EQ(job->Candidates()[0].save_tick, 0u);
    }
}

TEST_F(JobTest, BusyJobRefusesTheOwner) {
    settings.use_viewlyrics = true;
    g_sources[0].adds = 1;
    g_sources[0].delay_ms = 300;
    auto t = Track(L"b.mp3", "title=B\n");
    job = NewJob();
    ASSERT_TRUE(job->SearchTrack(t, false, true));
    EXPECT_FALSE(job->SearchTrack(t, false, true));
    EXPECT_FALSE(job->NextResult(t, true));
    EXPECT_FALSE(job->SetResultText(L"x"));
    ASSERT_TRUE(PumpUntil([&] { return job->IsDone() && !job->IsBusy(); }));
    ASSERT_TRUE(job->NextResult(t, true));  // starts the download
    EXPECT_TRUE(job->IsBusy());
    EXPECT_FALSE(job->SetResultText(L"edited"));
    ASSERT_TRUE(PumpUntil([&] { return !job->IsBusy(); }));
    EXPECT_TRUE(job->SetResultText(L"edited"));
    EXPECT_EQ(job->Candidates()[0].text, L"edited");
}

TEST_F(JobTest, RequestNumbersNeverRepeat) {
    std::set<uint32_t> seen;
    lyric_loader* jobs[200];
    for (auto& j : jobs) {
        j = NewJob();
        EXPECT_TRUE(seen.insert(j->Request()).second);
        EXPECT_NE(j->Request(), 0u);
    }
    for (auto& j : jobs) ReleaseLoader(j);

    // Two jobs made back to back: the newer one's holder takes nothing of the older one's.
    auto t = Track(L"r.mp3", "title=R\nlyrics=old track\n");
    lyric_loader* old_job = NewJob();
    uint32_t old_request = m_request;
    ASSERT_TRUE(old_job->SearchTrack(t, false, false));
    job = NewJob();
    ASSERT_NE(m_request, old_request);
    ASSERT_TRUE(PumpUntil([&] { return old_job->IsDone() && !old_job->IsBusy(); }));
    ASSERT_TRUE(old_job->NextResult(t, true));
    Pump();
    EXPECT_EQ(holder.GetResult().text, L"");  // stored only for its own number
    EXPECT_EQ(CountFor(WM_LYRIC_RESULT_READY, m_request), 0u);
    ReleaseLoader(old_job);
}

namespace {
HANDLE FailToStart(LPTHREAD_START_ROUTINE, void*) { return nullptr; }
}  // namespace

TEST_F(JobTest, ThreadThatCannotStartIsNotReportedAsSuccess) {
    settings.use_viewlyrics = true;
    g_sources[0].adds = 1;
    auto t = Track(L"f.mp3", "title=F\nlyrics=tag only\n");
    // A search whose thread cannot start: refused, idle, not done, nothing posted, whether it is a new
    // automatic search, a query or a search continued past the last candidate.
    auto refused = [&](const char* what) {
        EXPECT_FALSE(job->IsDone()) << what;
        EXPECT_FALSE(job->IsBusy()) << what;
        Pump();
        EXPECT_EQ(CountFor(WM_LYRIC_SEARCH_DONE, m_request), 0u) << what;
        EXPECT_FALSE(job->NextResult(t, true)) << what;
    };
    job = NewJob();
    lyric_loader::SetThreadStarter(FailToStart);
    EXPECT_FALSE(job->SearchTrack(t, false, false));
    refused("automatic search");
    EXPECT_FALSE(job->SearchQuery(t, true, L"F", L"", L""));
    refused("query");
    lyric_loader::SetThreadStarter(nullptr);

    // The same job searches once threads start again.
    ReleaseLoader(job);
    SearchAndWait(t);
    ASSERT_EQ(job->Candidates().size(), 1u);
    EXPECT_TRUE(NextAndWait(t));
    g_received.clear();
    lyric_loader::SetThreadStarter(FailToStart);
    bool delivered = true;
    EXPECT_FALSE(job->NextResult(t, true, &delivered));  // would go on online
    EXPECT_FALSE(delivered);
    refused("continued search");
    lyric_loader::SetThreadStarter(nullptr);
    EXPECT_EQ(g_sources[0].searches, 0);

    // A download whose thread cannot start reaches the owner as a failed download: the candidate without
    // its text.
    ReleaseLoader(job);
    lyric_cache::CacheClear();
    SearchAndWait(t, true, true);
    ASSERT_EQ(job->Candidates().size(), 2u);
    EXPECT_TRUE(NextAndWait(t));
    lyric_loader::SetThreadStarter(FailToStart);
    size_t before = CountFor(WM_LYRIC_RESULT_READY, m_request);
    delivered = false;
    EXPECT_TRUE(job->NextResult(t, true, &delivered));
    lyric_loader::SetThreadStarter(nullptr);
    EXPECT_TRUE(delivered);
    EXPECT_FALSE(job->IsBusy());
    Pump();
    EXPECT_EQ(CountFor(WM_LYRIC_RESULT_READY, m_request), before + 1);
    EXPECT_FALSE(holder.GetResult().loaded);
    EXPECT_EQ(g_sources[0].downloads, 0);
}

TEST_F(JobTest, ReleasedDuringSearchPostsNothingAndWritesNothing) {
    settings.use_viewlyrics = true;
    g_sources[0].adds = 1;
    g_sources[0].delay_ms = 200;
    auto t = Track(L"d.mp3", "title=D\n");
    job = NewJob();
    uint32_t request = m_request;
    ASSERT_TRUE(job->SearchTrack(t, false, true));
    ReleaseLoader(job);
    EXPECT_EQ(job, nullptr);
    EXPECT_EQ(lyric_loader::LiveJobs(), 1);  // the thread still has it
    ASSERT_TRUE(PumpUntil([] { return lyric_loader::LiveJobs() == 0; }));
    Sleep(50);
    Pump();
    EXPECT_EQ(CountFor(WM_LYRIC_SEARCH_DONE, request), 0u);

    // Released while downloading: the holder is never written.
    g_sources[0].delay_ms = 0;
    job = NewJob();
    request = m_request;
    SearchAndWait(t, true, true);
    g_sources[0].delay_ms = 200;
    ASSERT_TRUE(job->NextResult(t, true));
    ReleaseLoader(job);
    ASSERT_TRUE(PumpUntil([] { return lyric_loader::LiveJobs() == 0; }));
    Pump();
    EXPECT_EQ(holder.GetResult().path, L"");
    EXPECT_EQ(CountFor(WM_LYRIC_RESULT_READY, request), 0u);
    EXPECT_EQ(g_sources[0].downloads, 1);
}

// Thousands of jobs let go at random moments: while searching, while downloading, right after the thread's
// end-of-thread step, or when idle. Every job is destroyed exactly once (the live count returns to zero and
// never goes below), no message of a job is posted after it was let go, and no holder is written after.
TEST_F(JobTest, StressReleaseAtRandomMoments) {
    settings.use_viewlyrics = true;
    settings.preferred_source = 3;  // online candidates first, so that deliveries download
    g_sources[0].adds = 2;
    auto t = Track(L"s.mp3", "title=S\nlyrics=plain\n");
    WriteTestFile(m_dir + L"\\s.lrc", "[00:01.00]local");
    std::mt19937 rng(12345);
    struct job_record {
        std::unique_ptr<lyric_result_holder> holder;
        lyric_data at_release;
    };
    std::map<uint32_t, job_record> records;
    const int kJobs = 3000;
    long max_live = 0;
    for (int i = 0; i < kJobs; i++) {
        auto h = std::make_unique<lyric_result_holder>();
        uint32_t request = 0;
        lyric_loader* j = new lyric_loader(s_owner, settings, &request, h.get(), false);
        h->SetRequest(request);
        int mode = rng() % 5;
        g_sources[0].delay_ms = (rng() % 3 == 0) ? (int)(rng() % 3) : 0;
        j->SearchTrack(t, rng() % 2, rng() % 2);
        switch (mode) {
        case 0: break;  // at once, while the thread is likely running
        case 1:  // a few moments later
            for (unsigned k = rng() % 2000; k; k--) YieldProcessor();
            break;
        case 2:  // right after the thread's end-of-thread step
            while (!j->HasThreadEnded() && j->IsBusy()) YieldProcessor();
            break;
        case 3:  // during a delivery
            PumpUntil([&] { return j->IsDone() && !j->IsBusy(); }, 5);
            j->NextResult(t, true);
            if (rng() % 2) while (!j->HasThreadEnded() && j->IsBusy()) YieldProcessor();
            break;
        case 4:  // idle, after everything
            PumpUntil([&] { return j->IsDone() && !j->IsBusy(); }, 5);
            j->NextResult(t, true);
            PumpUntil([&] { return !j->IsBusy(); }, 5);
            break;
        }
        ReleaseLoader(j);
        // Everything of this job in the queue now was posted before it was let go.
        PostMessageW(s_owner, kMarker, 0, (LPARAM)request);
        records[request] = {std::move(h), lyric_data()};
        records[request].at_release = records[request].holder->GetResult();
        max_live = std::max(max_live, lyric_loader::LiveJobs());
        if (i % 50 == 0) Pump();
    }
    ASSERT_TRUE(PumpUntil([] { return lyric_loader::LiveJobs() == 0; }, 60));
    Sleep(100);
    Pump();
    EXPECT_EQ(lyric_loader::LiveJobs(), 0);

    std::set<uint32_t> released;
    size_t late = 0;
    for (const received& r : g_received) {
        uint32_t request = (uint32_t)r.lparam;
        if (r.message == kMarker) released.insert(request);
        else if (released.count(request)) late++;
    }
    EXPECT_EQ(released.size(), (size_t)kJobs);
    EXPECT_EQ(late, 0u) << "messages posted after their job was let go";
    size_t rewritten = 0;
    for (auto& [request, rec] : records) {
        lyric_data now = rec.holder->GetResult();
        if (now.path != rec.at_release.path || now.loaded != rec.at_release.loaded || now.text != rec.at_release.text) rewritten++;
    }
    EXPECT_EQ(rewritten, 0u) << "holders written after their job was let go";
    EXPECT_GT(max_live, 0);
}
