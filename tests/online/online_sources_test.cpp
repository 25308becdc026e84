// The six online sources over real WinINet against one fake service that checks every request; through
// the search job too. The query title picks the fake's scenario.
#include <gtest/gtest.h>
#include "host.h"
#include "host_tracks.h"
#include "config/verbose_log.h"
#include "online/db_viewlyrics.h"
#include "online/lyrics_db.h"
#include "online/online_sources.h"
#include "online/online_text.h"
#include "online/service_hosts.h"
#include "search/lyric_loader.h"
#include "sources/http_text.h"
#include "test_files.h"
#include "test_paths.h"
#include <chrono>

// Runs the six lyric sources against a local fake HTTP service, first by calling SearchLyrics and
// DownloadLyrics on the registered objects, then through lyric_loader. One player host serves the
// whole suite, while SetUp points the services at the fake and clears its log before each test,
// and again between the rows of some tests. Search and Candidate supply the candidates, Check
// compares them field by field, and Asked reads back which sources sent a search. The job tests
// must pump window messages while they wait, and release the job before the window and the locals
// it was given go away.
extern "C" foobar2000_client* foobar2000_get_interface(foobar2000_api* api, HINSTANCE module);

namespace {

// Uses the steady clock, so a change of the system time during a test cannot upset the time
// bounds.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// What a test expects of one candidate; a null text is not compared.
struct expected {
    std::wstring path, title, artist, album;
    bool synced;
    int quality;
    // Null also states that the candidate must still be unloaded after the search. Only the
    // Lyricsfly search sets a text, since its reply already brings the lyric.
    const wchar_t* text = nullptr;
};

// gtest builds a new fixture object for each test, so settings starts from its defaults every
// time, while the player is static and shared. Candidates keep a pointer to this settings member
// and so must not outlive the test.
class OnlineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        host::player_host::settings s;
        s.profile_dir = test_scratch_path(L"online_profile");
        s_player = new host::player_host(s);
        // The component code is linked into the test program itself, so the module handed over is
        // the executable's own, under the DLL's name. It is added before the player starts.
        s_player->add_component(&foobar2000_get_interface, GetModuleHandleW(nullptr), "brisquel.dll");
        s_player->start();
        InstallOnlineSources();
    }
    static void TearDownTestSuite() {
        delete s_player;
        s_player = nullptr;
    }
    // Also called by hand between table rows, to give each row an empty request log. It does not
    // put back the source switches that a row has changed.
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so nothing runs without the fake.
        ASSERT_NE(test_server_port(), 0) << "run through scripts/with-server";
        for (int i = 0; i < kLyricServiceCount; i++) SetServiceHost((lyric_service)i, Host());
        // Must follow the loop, which has just set this entry to the fake's address like all the
        // others.
        SetServiceHost(lyric_service::ailrc_domain, L"ailrc.test");
        settings.timeout_ms = 700;
        // Only the effect of the reset request matters; its reply is thrown away.
        std::wstring ignored;
        ReadInternetTextFromUrl(ignored, L"test", Url(L"/_reset"), 2000, settings);
    }
    // A local track in the scratch folder described by tags.
    metadb_handle_ptr Track(const std::wstring& name, const std::string& tags) {
        std::wstring path = test_scratch_path(L"online_tracks") + L"\\" + name;
        WriteTestFile(path, "audio");
        // The tags lie in a file beside the track: Waterloo.mp3 gets Waterloo.mp3.tags. Both files
        // are written before the handle is asked for.
        WriteTestFile(path + L".tags", tags);
        return s_player->tracks().handle(fb_utf8(path).c_str());
    }
    std::wstring Host() const { return L"127.0.0.1:" + std::to_wstring(test_server_port()); }
    std::wstring Url(const std::wstring& path) const { return L"http://" + Host() + path; }
    // The sources the fake was asked since the last reset, one name a line.
    std::string Asked() {
        // Reading the log leaves no line in it: LrcdbDownloadsOnly expects an empty log here
        // although this request itself goes to the fake.
        std::wstring log;
        ReadInternetTextFromUrl(log, L"test", Url(L"/_log"), 2000, settings);
        return fb_utf8(log).c_str();
    }
    lyric_data_list Search(const lyrics_db& db, const std::wstring& title, const std::wstring& artist,
                           const std::wstring& album = L"Alb") {
        lyric_data_list list;
        db.SearchLyrics(&settings, &list, title, artist, album);
        return list;
    }
    void Check(const lyric_data_list& got, const std::vector<expected>& want, const lyrics_db& db) {
        // Stops only Check, not the calling test, and keeps want[i] below within its bounds.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); i++) {
            SCOPED_TRACE(i);
            const lyric_data& c = got[i];
            EXPECT_EQ(c.kind, lyric_kind_online);
            EXPECT_EQ(c.source, &db);
            // The id is stored as a character code, not as a digit: Viewlyrics has id 1, so its
            // source_id is the single character U+0001 and not "1".
            EXPECT_EQ(c.source_id, std::wstring(1, (wchar_t)db.GetId()));
            EXPECT_EQ(c.settings, &settings);
            EXPECT_EQ(c.save_tick, 0u);
            EXPECT_EQ(c.path, want[i].path);
            EXPECT_EQ(c.title, want[i].title);
            EXPECT_EQ(c.artist, want[i].artist);
            EXPECT_EQ(c.album, want[i].album);
            EXPECT_EQ(c.synced, want[i].synced);
            EXPECT_EQ(c.quality, want[i].quality);
            if (want[i].text) {
                EXPECT_TRUE(c.loaded);
                EXPECT_EQ(c.text, want[i].text);
            } else {
                EXPECT_FALSE(c.loaded);
            }
        }
    }
    // A hand-made candidate of db for address.
    lyric_data Candidate(const lyrics_db& db, const std::wstring& address, bool synced = false) {
        // Stands in for a search result, so that a download can be tested alone, also with
        // addresses no search would give. Fields not set here, loaded among them, keep their
        // defaults.
        lyric_data c(&settings);
        c.kind = lyric_kind_online;
        c.source = &db;
        c.path = address;
        c.synced = synced;
        return c;
    }

    // Every hostile reply ends a search with nothing added, in bounded time.
    void ExpectHostileRepliesAddNothing(const lyrics_db& db, double most_seconds) {
        for (const wchar_t* title : {L"Malformed", L"Empty", L"Not OK", L"Stall", L"Huge", L"Unexpected"}) {
            SCOPED_TRACE(fb_utf8(title).c_str());
            // The clock starts anew for each title, so most_seconds bounds one search and not the
            // six together.
            auto t0 = std::chrono::steady_clock::now();
            EXPECT_TRUE(Search(db, title, L"Band").empty());
            EXPECT_LT(Seconds(t0), most_seconds);
        }
    }

    static host::player_host* s_player;
    lyric_config settings;
};
host::player_host* OnlineTest::s_player = nullptr;

// The registered objects, in the order the job asks them.
const lyrics_db& kViewlyrics = *OnlineSources()[0];
// These references are bound during static initialization, before main and so before
// InstallOnlineSources runs. OnlineSources() must therefore already hold all six objects by then,
// and they must stay where they are until the tests end.
const lyrics_db& kLrcdb = *OnlineSources()[1];
const lyrics_db& kLyrdb = *OnlineSources()[2];
const lyrics_db& kLeos = *OnlineSources()[3];
const lyrics_db& kAilrc = *OnlineSources()[4];
const lyrics_db& kLyricsfly = *OnlineSources()[5];

}  // namespace

TEST(OnlineText, PrologueAndQueryValues) {
    // An ampersand becomes "and", and "pt." becomes "part" only in lower case: "Pt. 2 & 3" keeps
    // its "Pt.".
    struct { const wchar_t *title, *artist, *title_after, *artist_after; } rows[] = {
        {L"Pt. 2 & 3", L"A & B", L"Pt. 2 and 3", L"A and B"},
        {L"Song pt. 2", L"pt.", L"Song part 2", L"part"},
    };
    for (auto& r : rows) {
        std::wstring t = r.title, a = r.artist;
        ApplyQueryPrologue(t, a);
        EXPECT_EQ(t, r.title_after);
        EXPECT_EQ(a, r.artist_after);
    }
    // The characters that would split or change a query are escaped, plus and space included,
    // while slash and question mark pass unchanged.
    EXPECT_EQ(QueryValue(L"C++ a=b & c/d?"), L"C%2B%2B%20a%3Db%20%26%20c/d?");
    EXPECT_EQ(AddressValue(L"a&x=1"), L"a%26x%3D1");
    for (const wchar_t* bad : {L"ftp://h/x", L"https://h/x", L"file:///C:/x", L"http://u:p@h/x", L"http://h/a b",
                               L"http://h/a\nb", L"http://", L"http:///x", L"http://h\\x"})
        EXPECT_FALSE(IsPlainHttpAddress(bad)) << fb_utf8(bad).c_str();
    // The scheme may be in any case and a port is allowed. An @ is refused only before the path,
    // where it would mark a user name; in the query it is fine.
    for (const wchar_t* good : {L"http://h/x.lrc", L"HTTP://127.0.0.1:80/a?b=c@d", L"http://h"})
        EXPECT_TRUE(IsPlainHttpAddress(good)) << fb_utf8(good).c_str();
}

TEST(OnlineText, NamesIdsAndOrder) {
    const std::vector<const lyrics_db*>& all = OnlineSources();
    const wchar_t* names[] = {L"Viewlyrics", L"LrcDB", L"LyrDB", L"LeosLyrics", L"ailrc", L"Lyricsfly"};
    ASSERT_EQ(all.size(), 6u);
    // Ids count from 1 in list order, which leaves 0 to the plain base object checked below.
    for (int i = 0; i < 6; i++) {
        EXPECT_STREQ(all[i]->GetName(), names[i]);
        EXPECT_EQ(all[i]->GetId(), i + 1);
    }
    lyrics_db none;
    EXPECT_STREQ(none.GetName(), L"NULL");
    EXPECT_EQ(none.GetId(), 0);
}

// Reads the hosts as the process has them. OnlineTest's SetUp replaces them and does not put them
// back, so this test has to run before that fixture does.
TEST(OnlineText, DefaultHostsResolveNowhere) {
    if (getenv("BRISQUEL_LYRIC_HOST")) GTEST_SKIP();
    for (int i = 0; i < kLyricServiceCount; i++) {
        std::wstring h = ServiceHost((lyric_service)i);
        // The suffix is eight characters long. The .invalid domain is reserved, so a run that
        // forgets to set the hosts reaches no real service.
        EXPECT_EQ(h.substr(h.size() - 8), L".invalid") << fb_utf8(h).c_str();
    }
    EXPECT_EQ(LyricsflyKey(), L"80417391720-qzvtk.invalid/jotpage/songtxt-via-webtune-pg");
}

TEST_F(OnlineTest, Viewlyrics) {
    std::wstring h = L"http://" + Host();
    // The extension decides synced, whatever its case: .LRC gives true, .txt and a name without
    // extension give false. The artist is shown as the reply spells it, "ABBA", though the search
    // asked for "Abba".
    Check(Search(kViewlyrics, L"Waterloo", L"Abba"),
          {{h + L"/dl/waterloo.LRC", L"Waterloo", L"ABBA", L"Arrival", true, 1},
           {h + L"/dl/waterloo.txt", L"Waterloo", L"Abba", L"Arrival", false, 0},
           {h + L"/dl/noext", L"Waterloo", L"Abba", L"Arrival", false, 0}},
          kViewlyrics);
    EXPECT_EQ(Search(kViewlyrics, L"Twenty", L"Abba").size(), 15u);
    EXPECT_EQ(Search(kViewlyrics, L"Anyone", L"").size(), 1u);  // no artist: every artist counts
    // Characters the query prologue rewrites, and quotes, must still bring the one candidate.
    for (const wchar_t* t : {L"Pt. 2 & 3", L"Song pt. 2", L"Say \"Hi\""}) EXPECT_EQ(Search(kViewlyrics, t, L"A&B").size(), 1u);

    lyric_data c = Candidate(kViewlyrics, h + L"/dl/waterloo.LRC", true);
    kViewlyrics.DownloadLyrics(&settings, &c);
    EXPECT_TRUE(c.loaded);
    EXPECT_TRUE(c.synced);
    EXPECT_EQ(c.text, L"[00:01.00]line one\r\n[00:02.00]line two\r\n");
    lyric_data unsynced = Candidate(kViewlyrics, h + L"/dl/waterloo.txt", false);
    kViewlyrics.DownloadLyrics(&settings, &unsynced);
    EXPECT_EQ(unsynced.text, L"plain\r\nwords");
    EXPECT_FALSE(unsynced.synced);
    for (const std::wstring& bad : {h + L"/dl/gone", L"ftp://" + Host() + L"/dl/waterloo.LRC"}) {
        lyric_data d = Candidate(kViewlyrics, bad);
        // Old text is planted to tell cleared from untouched: a failed Viewlyrics download must
        // empty it, whether the page is missing or the address is not plain HTTP.
        d.text = L"old";
        kViewlyrics.DownloadLyrics(&settings, &d);
        EXPECT_FALSE(d.loaded);
        EXPECT_TRUE(d.text.empty());
    }
    ExpectHostileRepliesAddNothing(kViewlyrics, 5);
}

// Viewlyrics replies read as the service means them: the artist compared with each unit upper-cased by the
// system (not only A-Z), the rate only when it is a plain decimal.
TEST_F(OnlineTest, ViewlyricsArtistAndRate) {
    // The values are pasted in without XML escaping, so a row must not hold quotes, ampersands or
    // angle brackets.
    auto entry = [](const wchar_t* artist, const wchar_t* rate) {
        return std::wstring(L"<fileinfo filename=\"a.lrc\" artist=\"") + artist + L"\" link=\"http://h/a.lrc\" rate=\"" +
               rate + L"\"/>";
    };
    // Quality is 1 from a rate of 3 upwards: "3." gives 1 and "2.99" gives 0. Spaces around the
    // number are ignored, but a sign, an exponent, a hex prefix or trailing words make it 0. An
    // unreadable rate lowers the quality only; the candidate stays listed. For a row that is not
    // listed, the quality column is unused.
    struct { const wchar_t *artist, *rate; bool listed; int quality; } rows[] = {
        {L"M\u00C5NE \u00C9T\u00C9", L"3", true, 1},  // against "Måne Été"
        {L"m\u00E5ne \u00E9t\u00E9", L" 4.5 ", true, 1},
        {L"Mane Ete", L"3", false, 0},  // no normalisation: other letters
        {L"Måne Été", L"3.", true, 1},
        {L"Måne Été", L"2.99", true, 0},
        {L"Måne Été", L"0x3", true, 0},
        {L"Måne Été", L"inf", true, 0},
        {L"Måne Été", L"1e1", true, 0},
        {L"Måne Été", L"+3", true, 0},
        {L"Måne Été", L"3.0.1", true, 0},
        {L"Måne Été", L"3 stars", true, 0},
        {L"Måne Été", L".5", true, 0},
        {L"Måne Été", L"", true, 0},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(fb_utf8(std::wstring(r.artist) + L" / " + r.rate).c_str());
        lyric_data_list list;
        // Parses without any HTTP. The cast is needed because ParseReply is not reached through
        // the base type, and it holds because the first source is Viewlyrics. The result must be
        // true even for the row whose artist does not match: a well-formed reply with no candidate
        // is no failure.
        ASSERT_TRUE(static_cast<const db_viewlyrics&>(kViewlyrics)
                        .ParseReply(L"<return>" + entry(r.artist, r.rate) + L"</return>", &settings, &list, L"T",
                                    L"M\u00E5ne \u00C9t\u00E9"));
        ASSERT_EQ(list.size(), r.listed ? 1u : 0u);
        if (r.listed) {
            EXPECT_EQ(list[0].quality, r.quality);
        }
    }
}

TEST_F(OnlineTest, LrcdbDownloadsOnly) {
    EXPECT_TRUE(Search(kLrcdb, L"Song", L"Band").empty());
    EXPECT_EQ(Asked(), "");  // nothing was sent
    // The candidate starts unsynced, so the true expected below was set by the download.
    lyric_data c = Candidate(kLrcdb, Url(L"/lrcdb/1"));
    kLrcdb.DownloadLyrics(&settings, &c);
    EXPECT_TRUE(c.loaded);
    EXPECT_TRUE(c.synced);
    EXPECT_EQ(c.text, L"[00:01.00]x\r\ny");
    lyric_data gone = Candidate(kLrcdb, Url(L"/lrcdb/2"));
    kLrcdb.DownloadLyrics(&settings, &gone);
    EXPECT_FALSE(gone.loaded);
}

TEST_F(OnlineTest, Lyrdb) {
    std::wstring h = Url(L"/getlyr.php?q=");
    // The id "&x=1" from the reply must reach the address as %26x%3D1, or it would add a parameter
    // of its own to the lyric request. An empty id is still listed, with an address that ends at
    // "q=".
    Check(Search(kLyrdb, L"Song", L"Band"),
          {{h + L"123", L"Song", L"Band", L"", false, 1},
           {h + L"124", L"Other", L"", L"", false, 1},
           {h + L"%26x%3D1", L"Inj", L"Band", L"", false, 1},
           {h, L"Empty id", L"", L"", false, 1}},
          kLyrdb);
    Check(Search(kLyrdb, L"One line", L""), {{h + L"9", L"One line", L"A", L"", false, 1}}, kLyrdb);

    // A reply of two lines whose ids are 800,000 spaces each (1.6 MB): encoding the ids into the addresses
    // takes no time beside the fetch (bench_online_parsers times it; quadratic encoding took 7 s an id).
    auto t0 = std::chrono::steady_clock::now();
    std::wstring spaces;
    // Each space grows to three characters, so one expected address holds 2,400,000 characters
    // after "q=".
    for (int i = 0; i < 800000; i++) spaces += L"%20";
    Check(Search(kLyrdb, L"Spaces", L"Band"),
          {{h + spaces, L"Spaces", L"Band", L"", false, 1}, {h + spaces, L"Spaces", L"Band", L"", false, 1}}, kLyrdb);
    // The time also covers building the expected addresses and comparing them, hence a bound in
    // seconds; the finer target belongs to the benchmark.
    EXPECT_LT(Seconds(t0), 5);

    lyric_data c = Candidate(kLyrdb, h + L"123");
    kLyrdb.DownloadLyrics(&settings, &c);
    EXPECT_TRUE(c.loaded);
    EXPECT_EQ(c.text, L"line\r\nnext");
    EXPECT_FALSE(c.synced);
    lyric_data injected = Candidate(kLyrdb, h + L"%26x%3D1");
    kLyrdb.DownloadLyrics(&settings, &injected);
    EXPECT_EQ(injected.text, L"injected id arrived encoded");
    ExpectHostileRepliesAddNothing(kLyrdb, 5);
}

TEST_F(OnlineTest, Leos) {
    std::wstring h = Url(L"/api_lyrics.php?auth=brisquel&hid=");
    Check(Search(kLeos, L"Song", L"Band"),
          {{h + L"H1", L"Song", L"", L"", false, 1}, {h + L"a%26x%3D1", L"Song", L"", L"", false, 1}, {h + L"H5", L"Song", L"", L"", false, 1}},
          kLeos);
    lyric_data c = Candidate(kLeos, h + L"H1");
    kLeos.DownloadLyrics(&settings, &c);
    EXPECT_TRUE(c.loaded);
    EXPECT_TRUE(c.synced);
    EXPECT_EQ(c.text, L"l1\r\nl2 [x]");
    lyric_data malformed = Candidate(kLeos, h + L"a%26x%3D1");
    kLeos.DownloadLyrics(&settings, &malformed);
    EXPECT_FALSE(malformed.loaded);
    // An empty lyric in a well-formed reply counts as loaded, unlike the malformed reply above,
    // which must leave loaded false.
    lyric_data empty = Candidate(kLeos, h + L"H5");
    kLeos.DownloadLyrics(&settings, &empty);
    EXPECT_TRUE(empty.loaded);
    EXPECT_EQ(empty.text, L"");
    ExpectHostileRepliesAddNothing(kLeos, 5);
}

TEST_F(OnlineTest, Ailrc) {
    std::wstring h = Url(L"/lyrics/");
    // The candidates take title, artist and album from the query; only the address comes from the
    // result page.
    Check(Search(kAilrc, L"Song", L"Band", L"Alb"),
          {{h + L"song-1.html", L"Song", L"Band", L"Alb", false, 1}, {h + L"song-2.html", L"Song", L"Band", L"Alb", false, 1}},
          kAilrc);
    EXPECT_EQ(Search(kAilrc, L"Song", L"").size(), 2u);  // intitle%3A"" for the empty artist

    lyric_data c = Candidate(kAilrc, h + L"song-1.html");
    kAilrc.DownloadLyrics(&settings, &c);
    EXPECT_TRUE(c.loaded);
    EXPECT_EQ(c.text, L"line1\r\nline2");
    lyric_data none = Candidate(kAilrc, h + L"song-2.html");
    none.text = L"kept";
    kAilrc.DownloadLyrics(&settings, &none);
    EXPECT_FALSE(none.loaded);
    EXPECT_EQ(none.text, L"kept");  // untouched when the page holds no lyric
    ExpectHostileRepliesAddNothing(kAilrc, 5 * 4);
}

TEST_F(OnlineTest, Lyricsfly) {
    // The path is a fixed word and not an address, since the text has already arrived with the
    // search.
    Check(Search(kLyricsfly, L"Two", L"Band"), {{L"lyricsfly", L"Song", L"Band", L"Alb", true, 1, L"line1\r\nline2\r\n[x]"}},
          kLyricsfly);
    // requests counts the first request too, so 2 means one retry. The lower bound of 0.45 s
    // leaves a little slack under the 500 ms wait, and a least of 0 checks nothing.
    struct {
        const wchar_t* title;
        size_t candidates;
        int requests;
        double least_seconds, most_seconds;
    } rows[] = {
        {L"Wait", 1, 2, 0.45, 4},        // 402 with a delay of 500 ms, then the lyric
        {L"No status", 1, 2, 0, 3},      // asked again at once
        {L"Forever", 0, 3, 0, 3},        // three requests, then nothing
        {L"Last wait", 0, 3, 0, 3},      // no wait after the last request, however long it asks
        {L"Huge delay", 0, 1, 0, 2},     // a wait over 5 s is not taken, nor shortened
        {L"Bad delay", 0, 1, 0, 2},
        {L"Forbidden", 0, 1, 0, 2},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(fb_utf8(r.title).c_str());
        // Empties the fake's log, so that the count below holds this row's requests only.
        SetUp();
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(Search(kLyricsfly, r.title, L"").size(), r.candidates);
        double s = Seconds(t0);
        EXPECT_GE(s, r.least_seconds);
        EXPECT_LT(s, r.most_seconds);
        std::string asked = Asked();
        // The log has one line per request: the "Wait" row reads "lyricsfly\nlyricsfly\n" and
        // counts 2.
        EXPECT_EQ(std::count(asked.begin(), asked.end(), '\n'), r.requests) << asked;
    }
    // There is no address to fetch here, yet the download must still report the candidate as
    // loaded.
    lyric_data c = Candidate(kLyricsfly, L"lyricsfly");
    kLyricsfly.DownloadLyrics(&settings, &c);
    EXPECT_TRUE(c.loaded);
    ExpectHostileRepliesAddNothing(kLyricsfly, 5);
}

TEST_F(OnlineTest, AWaitEndsWhenTheComponentStops) {
    StopOnlineWaits();
    EXPECT_TRUE(Search(kLyricsfly, L"Wait", L"").empty());
    EXPECT_EQ(Asked(), "lyricsfly\n");  // the wait ended the search: no second request
    // The stop is process-wide and would end the waits of later tests as well. The checks above
    // are EXPECTs, so a failure still gets here.
    StartOnlineWaits();
}

TEST_F(OnlineTest, TheAccessKeyStaysOffTheConsole) {
    cfg_verbose_log = 1;
    size_t seen = 0;
    // Called only to move seen past the lines already printed; the second call then returns just
    // those of this search.
    s_player->console_out().lines_since(seen);
    SetServiceHost(lyric_service::lyricsfly_api, L"127.0.0.1:1");  // nothing listens there
    Search(kLyricsfly, L"Two", L"Band");
    // The switch is global, so it is turned off before any check can fail.
    cfg_verbose_log = 0;
    std::vector<string8> lines = s_player->console_out().lines_since(seen);
    // Without this, a search that logged nothing would pass the loop below without testing
    // anything.
    EXPECT_FALSE(lines.empty());
    for (const auto& l : lines) EXPECT_EQ(l.find("80417391720"), std::string::npos) << l.c_str();
}

// ---------------------------------------------------------------------------------------------------------
// Through the search job

namespace {
HWND MakeOwner() {
    // A message-only window is never shown but can receive messages. STATIC is a system class, so
    // none has to be registered.
    return CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}
template <class P>
bool WaitFor(P pred, double seconds = 15) {
    // The condition is tested before the first sleep, so one that already holds returns at once.
    // Between tests, messages for every window of this thread are dispatched; the job's progress
    // may depend on them, so a plain sleep would not do.
    auto t0 = std::chrono::steady_clock::now();
    while (!pred()) {
        if (Seconds(t0) > seconds) return false;
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        Sleep(5);
    }
    return true;
}
}  // namespace

TEST_F(OnlineTest, TheJobFindsALyricOnlineAndDeliversTheDownload) {
    metadb_handle_ptr track = Track(L"Waterloo.mp3", "artist=Abba\ntitle=Waterloo\n");
    // A cached result for this track could answer the search and keep it from going online.
    lyric_cache::CacheClear();
    HWND owner = MakeOwner();
    lyric_result_holder holder;
    uint32_t request = 0;
    settings.auto_download_save = true;  // nothing local: online
    lyric_loader* job = new lyric_loader(owner, settings, &request, &holder, false);
    // Comes after the job is built, because the constructor is handed the address of request, and
    // before the search that could deliver to holder.
    holder.SetRequest(request);
    ASSERT_TRUE(job->SearchTrack(track, false, false));
    ASSERT_TRUE(WaitFor([&] { return job->IsDone() && !job->IsBusy(); }));
    ASSERT_EQ(job->Candidates().size(), 3u);
    EXPECT_EQ(job->Candidates()[0].source, OnlineSources()[0]);
    EXPECT_TRUE(job->FoundOnline());
    bool delivered = false;
    ASSERT_TRUE(job->NextResult(track, true, &delivered));
    EXPECT_TRUE(delivered);
    // NextResult reports the delivery before the lyric is there; the text follows once the
    // download ends.
    ASSERT_TRUE(WaitFor([&] { return holder.GetResult().loaded; }));
    EXPECT_EQ(holder.GetResult().text, L"[00:01.00]line one\r\n[00:02.00]line two\r\n");
    // One line proves that the search stopped at the first source with candidates. The lyric
    // download has gone out as well but adds no line.
    EXPECT_EQ(std::string(Asked()), "viewlyrics\n");
    lyric_data_list cached;
    ASSERT_TRUE(lyric_cache::CacheLookup(track->get_path(), 0, nullptr, nullptr, cached));
    ASSERT_FALSE(cached.empty());
    EXPECT_TRUE(cached[0].loaded);  // the download too
    EXPECT_EQ(cached[0].text, holder.GetResult().text);
    // The job holds the window handle and pointers to holder and request, so it goes first.
    ReleaseLoader(job);
    DestroyWindow(owner);
}

TEST_F(OnlineTest, SourcesAreAskedInOrderWithTheirSwitches) {
    metadb_handle_ptr track = Track(L"Nobody.mp3", "artist=Band\ntitle=Nobody\n");
    HWND owner = MakeOwner();
    lyric_result_holder holder;
    uint32_t request = 0;
    // The switches of LeosLyrics and ailrc are left alone and are off by default, as the last row
    // shows by asking nobody. With unchecked set, the sources that are on go first and the rest
    // follow in list order. LrcDB appears in no row, since its search sends nothing.
    struct {
        bool viewlyrics, lyrdb, lyricsfly, unchecked;
        const char* asked;
    } rows[] = {
        {false, false, false, true, "viewlyrics\nlyrdb\nleos\nailrc\nlyricsfly\n"},  // none on: every one, in order
        {false, true, true, false, "lyrdb\nlyricsfly\n"},
        {false, true, false, true, "lyrdb\nviewlyrics\nleos\nailrc\nlyricsfly\n"},  // the checked ones found nothing
        {false, false, false, false, ""},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.asked);
        SetUp();
        // Every row searches the same track, so a result cached by the row before could stand in
        // for the requests counted here.
        lyric_cache::CacheClear();
        settings.use_viewlyrics = r.viewlyrics;
        settings.use_lyrdb = r.lyrdb;
        settings.use_lyricsfly = r.lyricsfly;
        settings.query_unchecked = r.unchecked;
        // Each row builds a new job, after the switches are set, so that it starts with this row's
        // settings.
        lyric_loader* job = new lyric_loader(owner, settings, &request, &holder, false);
        ASSERT_TRUE(job->SearchTrack(track, true, true));
        ASSERT_TRUE(WaitFor([&] { return job->IsDone() && !job->IsBusy(); }));
        EXPECT_TRUE(job->Candidates().empty());
        EXPECT_EQ(Asked(), r.asked);
        ReleaseLoader(job);
    }
    DestroyWindow(owner);
}
