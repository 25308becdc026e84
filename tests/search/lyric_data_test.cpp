// Candidate ranking, the result holder and the result cache.
#include <gtest/gtest.h>
#include <algorithm>
#include <thread>
#include "config/lyric_config.h"
#include "search/lyric_data.h"

namespace {
// Builds a candidate from just the properties a test cares about. A save tick of 0 stands for
// unsaved, and online candidates alone start as not loaded.
lyric_data Candidate(const lyric_config* cfg, int32_t kind, bool synced = false, int32_t quality = 0, uint32_t saved = 0,
                     const wchar_t* text = L"") {
    lyric_data d(cfg);
    d.kind = kind;
    d.synced = synced;
    d.quality = quality;
    d.save_tick = saved;
    d.text = text;
    d.loaded = kind != lyric_kind_online;
    return d;
}
}  // namespace

TEST(LyricData, NewRecord) {
    lyric_config cfg;
    lyric_data d(&cfg);
    EXPECT_EQ(d.kind, lyric_kind_none);
    EXPECT_FALSE(d.synced || d.loaded);
    EXPECT_EQ(d.settings, &cfg);
    EXPECT_EQ(d.source, nullptr);
    EXPECT_EQ(d.save_tick, 0u);
}

// Each case: a before b, b before a.
TEST(LyricData, RankingRules) {
    struct rule_case {
        const char* what;
        bool prefer_synced;
        int preferred;
        lyric_data a, b;
        bool a_first, b_first;
    };
    // One configuration for each pair of switch and preferred source. The candidates hold pointers
    // to them, so they have to outlive the list of cases.
    lyric_config cfgs[2][4];
    for (int s = 0; s < 2; s++)
        for (int p = 0; p < 4; p++) {
            cfgs[s][p].prefer_synced = s != 0;
            cfgs[s][p].preferred_source = p;
        }
    auto C = [&](bool s, int p) { return &cfgs[s][p]; };
    const int TAG = lyric_kind_tag, ASSOC = lyric_kind_association, LOCAL = lyric_kind_local_file, ONLINE = lyric_kind_online;
    std::vector<rule_case> cases;
    auto add = [&](const char* what, bool s, int p, lyric_data a, lyric_data b, bool af, bool bf) {
        // Both sides get the same configuration, since the ranking reads its switches from there;
        // the null given to the helper is replaced here. The parameters are copies, so nothing
        // else changes.
        a.settings = b.settings = C(s, p);
        cases.push_back({what, s, p, a, b, af, bf});
    };
    add("saved later first, whatever the kind", false, 0, Candidate(nullptr, ONLINE, false, 0, 2000),
        Candidate(nullptr, TAG, true, 0, 1000), true, false);
    add("saved before unsaved", true, 0, Candidate(nullptr, LOCAL, false, 0, 5), Candidate(nullptr, TAG, true), true, false);
    add("unsaved after saved", false, 0, Candidate(nullptr, TAG), Candidate(nullptr, ONLINE, false, 0, 1), false, true);
    // Equal ticks of 7 settle it as a tie, and neither the quality of 2 against 0 nor the kind is
    // looked at.
    add("same save tick ranks equal", false, 0, Candidate(nullptr, ONLINE, false, 2, 7), Candidate(nullptr, TAG, false, 0, 7),
        false, false);
    add("synced switch off: preferred source decides", false, 0, Candidate(nullptr, LOCAL, true), Candidate(nullptr, TAG),
        false, true);
    add("synced switch on: synced first", true, 0, Candidate(nullptr, LOCAL, true), Candidate(nullptr, TAG), true, false);
    add("online quality", false, 0, Candidate(nullptr, ONLINE, false, 1), Candidate(nullptr, ONLINE, false, 0), true, false);
    // With the synced switch off, being synced does not break the tie between two online results
    // of equal quality.
    add("online equal quality ranks equal", false, 3, Candidate(nullptr, ONLINE, true, 1), Candidate(nullptr, ONLINE, false, 1),
        false, false);
    add("preferred online before tag", false, 3, Candidate(nullptr, ONLINE), Candidate(nullptr, TAG), true, false);
    add("preferred online before local file", false, 3, Candidate(nullptr, LOCAL), Candidate(nullptr, ONLINE, false, 0),
        false, true);
    // Quality only counts between online results, so the higher value does not lift this one above
    // the local file.
    add("local file before online, preferred tag", false, 0, Candidate(nullptr, LOCAL), Candidate(nullptr, ONLINE, false, 1),
        true, false);
    add("preferred association", false, 1, Candidate(nullptr, TAG), Candidate(nullptr, ASSOC), false, true);
    // The preferred source, online, matches neither side, so the order of the kinds decides.
    add("smaller kind", false, 3, Candidate(nullptr, TAG), Candidate(nullptr, LOCAL), true, false);
    add("equal kinds equal", false, 0, Candidate(nullptr, LOCAL, false), Candidate(nullptr, LOCAL, false), false, false);
    for (auto& c : cases) {
        // Both directions are checked because sorting needs a strict order: two equal candidates
        // must answer false both ways, and two different ones must not both answer true.
        EXPECT_EQ(c.a.RanksBefore(c.b), c.a_first) << c.what;
        EXPECT_EQ(c.b.RanksBefore(c.a), c.b_first) << c.what;
    }
}

TEST(LyricData, StableSortKeepsFoundOrderOfEquals) {
    lyric_config cfg;
    cfg.preferred_source = lyric_kind_online;
    std::vector<lyric_data> found = {
        Candidate(&cfg, lyric_kind_tag, false, 0, 0, L"tag1"),
        Candidate(&cfg, lyric_kind_tag, true, 0, 0, L"tag2"),
        Candidate(&cfg, lyric_kind_local_file, true, 0, 0, L"local"),
        Candidate(&cfg, lyric_kind_online, false, 0, 0, L"online q0 first"),
        Candidate(&cfg, lyric_kind_online, false, 2, 0, L"online q2"),
        Candidate(&cfg, lyric_kind_online, false, 0, 0, L"online q0 second"),
        Candidate(&cfg, lyric_kind_association, false, 0, 0, L"assoc"),
    };
    // A stable sort is needed here, as the ranking leaves ties and those have to keep the order in
    // which they were found.
    std::stable_sort(found.begin(), found.end(), [](const lyric_data& a, const lyric_data& b) { return a.RanksBefore(b); });
    std::vector<std::wstring> order;
    for (auto& d : found) order.push_back(d.text);
    // Online comes first as the preferred source, by quality, and the two of quality 0 stay in
    // found order. The rest follows by kind. tag1 stays ahead of the synced tag2, which relies on
    // the synced switch being off by default.
    std::vector<std::wstring> expected = {L"online q2", L"online q0 first", L"online q0 second", L"tag1", L"tag2", L"assoc",
                                          L"local"};
    EXPECT_EQ(order, expected);
}

TEST(LyricData, HolderTakesOnlyItsRequest) {
    lyric_config cfg;
    lyric_result_holder h(&cfg);
    h.SetRequest(42);
    // Comes from request 41 while 42 is current, so it is dropped and the holder keeps its blank
    // record.
    h.StoreIfCurrent(Candidate(&cfg, lyric_kind_tag, false, 0, 0, L"old job"), 41);
    EXPECT_EQ(h.GetResult().kind, lyric_kind_none);
    h.StoreIfCurrent(Candidate(&cfg, lyric_kind_tag, false, 0, 0, L"current"), 42);
    EXPECT_EQ(h.GetResult().text, L"current");
    EXPECT_EQ(h.GetRequest(), 42u);
}

// ---------------------------------------------------------------------------------------------------------

namespace {
lyric_data_list ListOf(const wchar_t* text) {
    return {Candidate(nullptr, lyric_kind_tag, false, 0, 0, text)};
}
std::wstring Lookup(const char* path, uint32_t subsong, const wchar_t* artist = nullptr, const wchar_t* title = nullptr) {
    lyric_data_list out;
    if (!lyric_cache::CacheLookup(path, subsong, artist, title, out)) return L"<none>";
    return out.empty() ? L"<empty>" : out[0].text;
}
class LyricCache : public ::testing::Test {
protected:
    // The cache is shared by the whole process, so it is emptied before each test; entries of one
    // test would otherwise be found by the next.
    void SetUp() override { lyric_cache::CacheInitLock(); lyric_cache::CacheClear(); }
    void TearDown() override { lyric_cache::CacheShutdown(); }
};
}  // namespace

TEST_F(LyricCache, LookupGivesACopyAndMissLeavesOutAlone) {
    lyric_cache::CacheStore("file://C:\\a.mp3", 0, nullptr, nullptr, ListOf(L"A"));
    lyric_data_list out;
    ASSERT_TRUE(lyric_cache::CacheLookup("file://C:\\a.mp3", 0, nullptr, nullptr, out));
    // Changing and extending the returned list must leave the stored one as it was, which the
    // second lookup confirms.
    out[0].text = L"changed";
    out.push_back(out[0]);
    EXPECT_EQ(Lookup("file://C:\\a.mp3", 0), L"A");

    // Filled beforehand, so that a miss which cleared or replaced the list would be noticed.
    lyric_data_list keep = ListOf(L"untouched");
    EXPECT_FALSE(lyric_cache::CacheLookup("file://C:\\b.mp3", 0, nullptr, nullptr, keep));
    EXPECT_EQ(keep[0].text, L"untouched");
}

TEST_F(LyricCache, KeysKeepTracksApart) {
    // Path and subsong simply joined would give "x10" for both this entry and the next, and one
    // would overwrite the other.
    lyric_cache::CacheStore("x1", 0, nullptr, nullptr, ListOf(L"x1 subsong 0"));
    lyric_cache::CacheStore("x", 10, nullptr, nullptr, ListOf(L"x subsong 10"));
    lyric_cache::CacheStore("X1", 0, nullptr, nullptr, ListOf(L"upper"));
    lyric_cache::CacheStore("t", 0, L"Art", L"Title", ListOf(L"with query"));
    // The same trap for artist and title: joined with a bar, this pair and the next would both
    // read "a|b|c".
    lyric_cache::CacheStore("q", 0, L"a|b", L"c", ListOf(L"a|b + c"));
    lyric_cache::CacheStore("q", 0, L"a", L"b|c", ListOf(L"a + b|c"));
    EXPECT_EQ(Lookup("x1", 0), L"x1 subsong 0");
    EXPECT_EQ(Lookup("x", 10), L"x subsong 10");
    EXPECT_EQ(Lookup("X1", 0), L"upper");
    // The query is part of the key, so an entry stored with artist and title is not found without
    // them.
    EXPECT_EQ(Lookup("t", 0), L"<none>");
    EXPECT_EQ(Lookup("t", 0, L"Art", L"Title"), L"with query");
    // Empty strings are a different key from null ones.
    EXPECT_EQ(Lookup("x1", 0, L"", L""), L"<none>");
    EXPECT_EQ(Lookup("q", 0, L"a|b", L"c"), L"a|b + c");
    EXPECT_EQ(Lookup("q", 0, L"a", L"b|c"), L"a + b|c");
    EXPECT_EQ(Lookup("t", 0, L"\u00c9t\u00e9", L"Title"), L"<none>");
    lyric_cache::CacheRemove("x1", 0, nullptr, nullptr);
    EXPECT_EQ(Lookup("x1", 0), L"<none>");
    EXPECT_EQ(Lookup("x", 10), L"x subsong 10");
}

TEST_F(LyricCache, FiftyTracksAtMostOldestLeavesFirst) {
    for (int i = 0; i < 50; i++) lyric_cache::CacheStore(("track" + std::to_string(i)).c_str(), 0, nullptr, nullptr, ListOf(L"t"));
    EXPECT_EQ(lyric_cache::CacheSize(), 50u);
    // Re-storing a held key evicts nothing and makes it the newest.
    lyric_cache::CacheStore("track0", 0, nullptr, nullptr, ListOf(L"again"));
    EXPECT_EQ(lyric_cache::CacheSize(), 50u);
    EXPECT_EQ(Lookup("track0", 0), L"again");
    // The 51st key pushes out one entry, track1, and the size stays at 50.
    lyric_cache::CacheStore("track50", 0, nullptr, nullptr, ListOf(L"new"));
    EXPECT_EQ(lyric_cache::CacheSize(), 50u);
    EXPECT_EQ(Lookup("track50", 0), L"new");
    EXPECT_EQ(Lookup("track1", 0), L"<none>");  // stored longest ago
    EXPECT_EQ(Lookup("track0", 0), L"again");
    EXPECT_EQ(Lookup("track2", 0), L"t");
}

TEST_F(LyricCache, ShutdownEmptiesAndLaterUseRecreatesTheLock) {
    lyric_cache::CacheStore("a", 0, nullptr, nullptr, ListOf(L"A"));
    lyric_cache::CacheShutdown();
    lyric_cache::CacheShutdown();  // twice is harmless
    // Several threads race to be the first user after the lock was deleted.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; i++) {
                // The threads start at keys 0, 40, 0 and 40 and each runs through all 80 more than
                // twice, so they often store and look up the same keys at once.
                std::string key = "k" + std::to_string((t * 200 + i) % 80);
                lyric_cache::CacheStore(key.c_str(), 0, nullptr, nullptr, ListOf(L"v"));
                lyric_data_list out;
                // The result is not checked, because other threads may have pushed the key out
                // since it was stored.
                lyric_cache::CacheLookup(key.c_str(), 0, nullptr, nullptr, out);
            }
        });
    for (auto& th : threads) th.join();
    // 80 different keys were stored, more than the cache holds, so it has to be exactly full
    // whichever thread came last.
    EXPECT_EQ(lyric_cache::CacheSize(), 50u);
    // Stored before the shutdown, so its absence shows that the shutdown emptied the cache.
    EXPECT_EQ(Lookup("a", 0), L"<none>");
}
