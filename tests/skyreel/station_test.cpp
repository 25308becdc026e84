// Station playlists, the track input, the lastfm:// filesystem and the playback hooks, in the stand-in
// player against the fake radio service.
#include "radio_test_host.h"
#include "fake_radio.h"
#include "fb/config_object.h"
#include "fb/input.h"
#include "host_menus.h"
#include "host_playback.h"
#include "host_tracks.h"
#include "lastfm_filesystem.h"
#include "playlists.h"
#include "progress_dialog.h"
#include "radio_client.h"
#include "radio_input.h"
#include "radio_settings.h"
#include "station_playlist.h"
#include "station_refill.h"
#include "track_info.h"
#include <functional>

namespace {

const char kDigest[] = "d41d8c98f00b204e9800998ecf8427e1";
const char kStation[] = "lastfm://artist/Cher/similarartists";
const GUID kFollowCursor = standard_config_objects::bool_playback_follows_cursor;

bool follows_cursor() {
    bool v = false;
    config_object::g_get_data_bool(kFollowCursor, v);
    return v;
}

size_t count_containing(const std::vector<string8>& lines, const string8& text) {
    size_t n = 0;
    for (auto& l : lines)
        if (l.find(text) != string8::npos) n++;
    return n;
}

// A radio entry known to the track store, as the loader makes them.
metadb_handle_ptr radio_entry(const string8& tail) {
    static int n = 0;
    // On the fake service, so that playing it never reaches beyond this machine.
    string8 location = "SKYREEL://" + server() + "/stream/" + tail + std::to_string(++n) + ".mp3LASTFM";
    InsertTrackInfo(std::make_unique<lastfm_radio_track_info>("A", "", "T", nullptr, location.c_str(), nullptr, nullptr, nullptr,
                                                              nullptr, nullptr, 1.0));
    metadb_handle_ptr h;
    standard_api_create_t<metadb>()->handle_create(h, location.c_str(), 0);
    return h;
}

// What the stream's decoder reported while it played.
std::mutex g_dynamic_lock;
std::vector<string8> g_dynamic_bitrates;
class dynamic_info_probe : public play_callback_static {
public:
    unsigned get_flags() override { return flag_on_playback_dynamic_info; }
    void on_playback_dynamic_info(const file_info& info) override {
        std::lock_guard<std::mutex> l(g_dynamic_lock);
        const char* b = info.info_get("bitrate");
        g_dynamic_bitrates.push_back(b ? b : "");
    }
};
service_factory_single_t<dynamic_info_probe> g_dynamic_probe;

}  // namespace

class Stations : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(test_server_port(), 0) << "run through scripts/with-server";
        m_profile = test_scratch_path(L"stations");
        DeleteFileW((m_profile + L"\\playlists.dat").c_str());
        start();
        control("reset=1");
    }
    void TearDown() override {
        control("release=1");
        stop_host();
    }
    void start() {
        host::player_host::settings s;
        s.profile_dir = m_profile;
        h = std::make_unique<host::player_host>(s);
        h->add_component(&foobar2000_get_interface, GetModuleHandleW(nullptr), "skyreel.dll");
        SetHandshakeHost(server());
        SetAccountSettings("listener", kDigest);
        h->start();
        pm = standard_api_create_t<playlist_manager>();
        out = std::make_unique<output_watch>(*h);
    }
    void stop_host() {
        pm.release();
        out.reset();
        h.reset();
    }
    void restart() {
        stop_host();
        start();
    }
    // Pumps messages in real time (moving the clock with it when asked) until cond holds.
    bool wait_until(const std::function<bool()>& cond, DWORD ms = 15000, double clock_step = 0) {
        ULONGLONG deadline = GetTickCount64() + ms;
        while (!cond()) {
            if (GetTickCount64() > deadline) return false;
            if (clock_step > 0) h->advance(clock_step);
            else h->settle(10);
        }
        return true;
    }
    size_t count(size_t p) { return pm->playlist_get_item_count(p); }
    bool marked(size_t p) { return pm->playlist_have_runtime_property(p, update_in_progress_marker); }
    string8 playing(const char* pattern) {
        string8 s;
        h->playback().format_title(nullptr, s, host::compile_title_format(pattern), nullptr);
        return s;
    }
    size_t open_lastfm_address(const string8& uri) {
        abort_callback_dummy abort;
        file_ptr f;
        try {
            filesystem::g_open_read(f, uri.c_str(), abort);
            ADD_FAILURE() << "opened";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "C'est ne pas une hack.");
        }
        size_t before = pm->get_playlist_count();
        EXPECT_TRUE(wait_until([&] { return pm->get_playlist_count() > before && count(pm->get_playlist_count() - 1) > 0; }));
        return pm->get_playlist_count() - 1;
    }
    // A station playlist with these radio entries, locked and watched for refills as a station request
    // leaves it.
    size_t station_playlist(const char* name, size_t entries, const string8& uri = kStation) {
        EnsureStationCallback();
        metadb_handle_list items;
        for (size_t i = 0; i < entries; i++) items.push_back(radio_entry(name));
        size_t before = pm->get_playlist_count();
        FillStationPlaylist(no_playlist, uri, name, false, false, false, items);
        EXPECT_EQ(pm->get_playlist_count(), before + 1);
        return pm->get_playlist_count() - 1;
    }

    std::wstring m_profile;
    std::unique_ptr<host::player_host> h;
    service_ptr_t<playlist_manager> pm;
    std::unique_ptr<output_watch> out;
};

TEST_F(Stations, MainRoadFromALastfmAddressToPlaybackRefillAndRestart) {
    size_t p = open_lastfm_address(kStation);
    string8 name, uri, lock;
    pm->playlist_get_name(p, name);
    EXPECT_EQ(name, kStation);
    EXPECT_TRUE(pm->playlist_get_property_string(p, station_uri_property, uri));
    EXPECT_EQ(uri, kStation);
    EXPECT_TRUE(pm->playlist_lock_query_name(p, lock));
    EXPECT_EQ(lock, "Skyreel Radio playlist lock");
    ASSERT_EQ(count(p), 5u);
    for (size_t i = 0; i < 5; i++) EXPECT_FALSE(pm->playlist_is_item_selected(p, i));
    EXPECT_EQ(pm->get_active_playlist(), p);
    ASSERT_TRUE(wait_until([&] { return h->playback().decoded_bytes() > 0; }));
    EXPECT_EQ(pm->get_playing_playlist(), p);
    EXPECT_EQ(playing("%artist% - %title%"), "Artist 1 - Track 1");
    EXPECT_EQ(playing("%__lastfm:trackauth%"), "auth1");
    EXPECT_FALSE(marked(p));
    ASSERT_TRUE(wait_until([&] {
        std::lock_guard<std::mutex> l(g_dynamic_lock);
        return !g_dynamic_bitrates.empty();
    }));
    EXPECT_EQ(g_dynamic_bitrates.front(), "128");  // the stream's information once its first bytes came

    // Each track plays as long as its stream lasts; a new station track drops the entries before it.
    ASSERT_TRUE(wait_until([&] { return playing("%title%") == "Track 2"; }, 15000, 50));
    ASSERT_TRUE(wait_until([&] { return count(p) == 4; }));
    out->skip();
    ASSERT_TRUE(wait_until([&] { return playing("%title%") == "Track 3"; }, 15000, 50));
    // Three left: refilled silently, while it plays.
    ASSERT_TRUE(wait_until([&] { return count(p) == 8; }));
    EXPECT_EQ(count_containing(out->console(), "Skyreel Radio: Updating playlist \"lastfm://artist/Cher/similarartists\""), 1u);
    EXPECT_TRUE(out->popups().empty());

    // After a restart the station playlist comes back empty of the old tracks and refills itself.
    restart();
    ASSERT_EQ(pm->get_playlist_count(), 1u);
    EXPECT_TRUE(pm->playlist_lock_is_present(0));
    ASSERT_TRUE(wait_until([&] { return count(0) == 5; }));
    EXPECT_FALSE(h->playback().is_playing());
}

TEST_F(Stations, ARefillThatArrivesAfterPlaybackRanOutStartsItAgain) {
    control("tracks=4&stream_bytes=400");
    size_t p = open_lastfm_address("lastfm://artist/Short");
    ASSERT_TRUE(wait_until([&] { return h->playback().decoded_bytes() > 0; }));
    control("xspf=hold");  // the refill that track 2 causes waits until the playlist has run out
    ASSERT_TRUE(wait_until([&] { return marked(p); }, 15000, 20));
    ASSERT_TRUE(wait_until([&] { return !h->playback().is_playing(); }, 15000, 20));
    control("xspf=normal");
    control("release=1");
    ASSERT_TRUE(wait_until([&] { return h->playback().is_playing(); }));
    size_t pp, item;
    ASSERT_TRUE(pm->get_playing_item_location(pp, item));
    EXPECT_EQ(pp, p);
    EXPECT_EQ(item, 0u);
    h->playback().stop();
}

TEST_F(Stations, TheProgressDialogAppearsLateAndItsAbortFillsNothing) {
    control("xspf=stall");
    OpenStation(kStation, no_playlist, false, true, false, false, 0, "Cher");
    ASSERT_TRUE(wait_until([&] {
        for (auto& p : host::running_progress(*h))
            if (p.shown) return true;
        return false;
    }));
    auto shown = host::running_progress(*h);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Retrieving Last.fm radio playlist...");
    EXPECT_EQ(shown[0].item, "Retrieving playlist from Last.fm...");
    ASSERT_TRUE(host::abort_progress(*h));
    ASSERT_TRUE(wait_until([&] { return host::running_progress(*h).empty(); }));
    control("release=1");
    h->settle(300);
    EXPECT_EQ(pm->get_playlist_count(), 0u);
    EXPECT_TRUE(out->popups().empty());
}

TEST_F(Stations, TargetChoice) {
    // Found by its stored address, whatever the listener renamed it to; the new tracks are appended.
    size_t a = station_playlist("Cher", 2);
    pm->playlist_rename(a, "my radio");
    FillStationPlaylist(no_playlist, kStation, "Cher", false, false, false, {radio_entry("more")});
    EXPECT_EQ(pm->get_playlist_count(), 1u);
    EXPECT_EQ(count(a), 3u);

    // A playlist of the listener's named like the station stays theirs: a new one is made.
    size_t mine = pm->create_playlist("Other station", SIZE_MAX);
    pm->playlist_add_items(mine, {h->tracks().handle("file://C:\\music\\song.mp3")}, false);
    size_t made = station_playlist("Other station", 1, "lastfm://artist/Other");
    EXPECT_NE(made, mine);
    EXPECT_FALSE(pm->playlist_have_property(mine, station_uri_property));
    EXPECT_FALSE(pm->playlist_lock_is_present(mine));
    // An empty one of that name is taken over.
    size_t empty = pm->create_playlist("Third", SIZE_MAX);
    FillStationPlaylist(no_playlist, "lastfm://artist/Third", "third", false, false, false, {radio_entry("t")});
    EXPECT_EQ(count(empty), 1u);
    EXPECT_TRUE(pm->playlist_lock_is_present(empty));

    // One playlist for every station: the first station playlist, renamed, with the new address.
    cfg_same_playlist = true;
    FillStationPlaylist(no_playlist, "lastfm://artist/Fourth", "Fourth", false, true, false, {radio_entry("f")});
    cfg_same_playlist = false;
    string8 name, uri;
    pm->playlist_get_name(a, name);
    pm->playlist_get_property_string(a, station_uri_property, uri);
    EXPECT_EQ(name, "Fourth");
    EXPECT_EQ(uri, "lastfm://artist/Fourth");
    EXPECT_EQ(count(a), 4u);
    EXPECT_EQ(pm->get_active_playlist(), a);
}

TEST_F(Stations, TheLockAllowsRadioEntriesAndRemovalOnly) {
    size_t p = station_playlist("Locked", 3);
    EXPECT_EQ(pm->playlist_add_items(p, {h->tracks().handle("file://C:\\music\\song.mp3")}, false), SIZE_MAX);
    EXPECT_NE(pm->playlist_add_items(p, {radio_entry("ok")}, false), SIZE_MAX);
    EXPECT_FALSE(pm->playlist_reorder_items(p, {3, 2, 1, 0}));
    EXPECT_TRUE(pm->playlist_rename(p, "renamed"));
    EXPECT_TRUE(pm->playlist_remove_items(p, {true}));
    EXPECT_EQ(count(p), 3u);
}

TEST_F(Stations, RefillRules) {
    control("tracks=0");  // every refill gets an empty playlist: the request shows only on the console
    struct {
        const char* what;
        bool active;
        size_t remove;  // of 5
        bool refill;
    } removal[] = {
        {"active, 4 left", true, 1, false},
        {"active, 3 left", true, 2, true},
        {"active, none left", true, 5, true},
        {"neither active nor playing, 3 left", false, 2, false},
    };
    for (auto& c : removal) {
        SCOPED_TRACE(c.what);
        size_t other = pm->create_playlist("other", SIZE_MAX);
        size_t p = station_playlist("Refill", 5);
        pm->set_active_playlist(c.active ? p : other);
        out->skip();
        std::vector<bool> mask(5, false);
        for (size_t i = 0; i < c.remove; i++) mask[i] = true;
        pm->playlist_remove_items(p, mask);
        EXPECT_EQ(marked(p), c.refill);
        if (c.refill) {
            ASSERT_TRUE(wait_until([&] { return !marked(p); }));
            auto console = out->console();
            EXPECT_EQ(count_containing(console, "Updating playlist"), 1u);
            // The entries left are the request's quiet value: none left reports in a popup.
            size_t left = 5 - c.remove;
            EXPECT_EQ(count_containing(console, "Problem retrieving Last.fm radio playlist: Empty playlist."), left ? 1u : 0u);
            EXPECT_EQ(out->popups().size(), left ? 0u : 1u);
        }
        pm->remove_playlist(p);
        pm->remove_playlist(other);
    }

    // Activation: empty opens with the progress dialog (a popup for the empty reply), 1-3 silently,
    // more does nothing.
    struct {
        size_t entries;
        bool refill, silent;
    } activation[] = {{0, true, false}, {2, true, true}, {5, false, false}};
    for (auto& c : activation) {
        SCOPED_TRACE(c.entries);
        size_t p = station_playlist("Activated", 5);
        std::vector<bool> mask(5, false);
        for (size_t i = c.entries; i < 5; i++) mask[i] = true;
        size_t other = pm->create_playlist("other", 0);
        pm->set_active_playlist(other);
        pm->playlist_remove_items(p + 1, mask);
        p = p + 1;
        out->skip();
        pm->set_active_playlist(p);
        EXPECT_EQ(marked(p), c.refill);
        if (c.refill) {
            ASSERT_TRUE(wait_until([&] { return !marked(p); }));
            EXPECT_EQ(count_containing(out->console(), "Updating playlist"), c.silent ? 1u : 0u);
            EXPECT_EQ(out->popups().size(), c.silent ? 0u : 1u);
        }
        pm->remove_playlist(p);
        pm->remove_playlist(other);
    }
}

TEST_F(Stations, WithOnePlaylistALateRefillOfTheOldStationIsDropped) {
    // The second favourite takes the one playlist while a refill of the first waits behind it; that
    // refill arrives last and must not bring the first station back.
    cfg_same_playlist = true;
    cfg_favourites.ResetFavourites();
    control("stream_bytes=800000&xspf_delay_ms=3000");
    const string8 first = "lastfm://user/listener/personal", second = "lastfm://user/listener/recommended/100";
    string8 error;
    ASSERT_TRUE(host::run_main_menu_command(*h, "Open Skyreel Radio Station/Your personal Last.fm radio", error)) << error;
    ASSERT_TRUE(wait_until([&] { return pm->get_playlist_count() == 1 && count(0) == 5; }));
    const size_t p = 0;
    pm->playlist_execute_default_action(p, 0);
    ASSERT_TRUE(host::run_main_menu_command(*h, "Open Skyreel Radio Station/Your recommended Last.fm radio", error)) << error;
    h->settle(300);
    out->skip();
    pm->playlist_remove_items(p, {false, false, false, true, true});
    ASSERT_TRUE(marked(p));
    ASSERT_TRUE(wait_until([&] { return !marked(p) && host::running_progress(*h).empty() && RunningSilentUpdates() == 0; }, 30000));
    h->settle(100);

    string8 name, uri;
    pm->playlist_get_name(p, name);
    EXPECT_EQ(name, "Your recommended Last.fm radio");
    EXPECT_TRUE(pm->playlist_get_property_string(p, station_uri_property, uri));
    EXPECT_EQ(uri, second);
    // The first station's three entries that were left, then the second's five; none of the refill's.
    metadb_handle_list items;
    pm->playlist_get_all_items(p, items);
    ASSERT_EQ(items.size(), 8u);
    for (size_t i = 0; i < items.size(); i++) {
        auto rec = FindTrackInfo(items[i]->get_path());
        ASSERT_TRUE(rec) << i;
        EXPECT_EQ(rec->get_album(), i < 3 ? first : second) << i;  // the fake names the station in the album
    }
    EXPECT_EQ(count_containing(out->console(), "Skyreel Radio: Dropped a refill of \"" + first + "\": the playlist now plays another station"), 1u);
    EXPECT_EQ(pm->get_playlist_count(), 1u);
    h->playback().stop();
    cfg_same_playlist = false;
}

TEST_F(Stations, ARefillStartsPlaybackAfterTheStationRanOutNotAfterStop) {
    control("stream_bytes=800000");
    size_t p = open_lastfm_address(kStation);
    ASSERT_TRUE(wait_until([&] { return h->playback().is_playing(); }));
    struct {
        playback_control::t_stop_reason reason;
        bool plays;
    } cases[] = {{playback_control::stop_reason_user, false}, {playback_control::stop_reason_eof, true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.reason);
        if (!h->playback().is_playing()) pm->playlist_execute_default_action(p, 0);
        ASSERT_TRUE(wait_until([&] { return h->playback().is_playing(); }));
        // Three entries left while it plays: a refill that would play; playback stops before it comes
        // (the fill waits for the main thread, which stops first).
        size_t n = count(p);
        std::vector<bool> mask(n, false);
        for (size_t i = 1; i + 2 < n; i++) mask[i] = true;
        pm->playlist_remove_items(p, mask);
        ASSERT_TRUE(marked(p));
        h->playback().stop(c.reason);
        ASSERT_TRUE(wait_until([&] { return !marked(p); }));
        EXPECT_EQ(count(p), 3u + 5u);
        h->settle(100);
        EXPECT_EQ(h->playback().is_playing(), c.plays);
    }
    // After the listener's Stop, a station the listener opens still plays.
    h->playback().stop();
    open_lastfm_address("lastfm://artist/Another");
    EXPECT_TRUE(wait_until([&] { return h->playback().is_playing(); }));
    h->playback().stop();
}

TEST_F(Stations, APlaylistAddressThatFailsToOpenIsReported) {
    control("xspf=404");
    const string8 text = "Error retrieving Last.fm radio playlist: HTTP error 404 from " + server();
    // Under the progress dialog, whatever quiet is: a context-menu station (0), a main-menu favourite (-1).
    for (int quiet : {0, -1}) {
        SCOPED_TRACE(quiet);
        out->skip();
        OpenStation("lastfm://artist/Missing", no_playlist, false, true, false, false, quiet, "Missing");
        ASSERT_TRUE(wait_until([&] { return host::running_progress(*h).empty(); }));
        h->settle(100);
        auto popups = out->popups();
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].message, text);
        EXPECT_EQ(pm->get_playlist_count(), 0u);
    }
    // A silent refill writes it on the console.
    size_t p = station_playlist("Refilled", 4);
    pm->set_active_playlist(p);
    out->skip();
    pm->playlist_remove_items(p, {true});
    ASSERT_TRUE(marked(p));
    ASSERT_TRUE(wait_until([&] { return !marked(p); }));
    h->settle(100);
    EXPECT_EQ(count_containing(out->console(), "Skyreel Radio: " + text), 1u);
    EXPECT_TRUE(out->popups().empty());
    EXPECT_EQ(count(p), 3u);

    // An abort while the address opens says nothing.
    control("xspf=normal&xspf_delay_ms=5000");
    size_t asked = count_containing(requests(), "/radio/xspf.php");
    OpenStation("lastfm://artist/Aborted", no_playlist, false, true, false, false, 0, "Aborted");
    ASSERT_TRUE(wait_until([&] { return count_containing(requests(), "/radio/xspf.php") > asked; }));
    out->skip();
    ASSERT_TRUE(host::abort_progress(*h));
    ASSERT_TRUE(wait_until([&] { return host::running_progress(*h).empty(); }));
    h->settle(100);
    EXPECT_TRUE(out->popups().empty());
    EXPECT_EQ(count_containing(out->console(), "Error retrieving"), 0u);
    EXPECT_EQ(pm->get_playlist_count(), 1u);
}

TEST_F(Stations, ASecondTriggerWhileARefillRunsIsDropped) {
    size_t p = station_playlist("Twice", 5);
    pm->set_active_playlist(p);
    control("xspf=stall");
    pm->playlist_remove_items(p, {true, true});
    ASSERT_TRUE(marked(p));
    pm->playlist_remove_items(p, {true});
    ASSERT_TRUE(wait_until([&] { return count_containing(requests(), "/radio/xspf.php") == 1; }));
    control("release=1");
    ASSERT_TRUE(wait_until([&] { return !marked(p); }));
    EXPECT_EQ(count_containing(requests(), "/radio/xspf.php"), 1u);
}

TEST_F(Stations, PlaylistsMovedOrDeletedDuringARefill) {
    // The station playlist moves below a playlist of the listener's while its refill stalls: the tracks
    // still reach the station playlist, never the listener's.
    size_t mine = pm->create_playlist("mine", SIZE_MAX);
    size_t p = station_playlist("Moving", 4);
    pm->set_active_playlist(p);
    control("xspf=hold");
    pm->playlist_remove_items(p, {true});
    ASSERT_TRUE(marked(p));
    ASSERT_TRUE(wait_until([&] { return count_containing(requests(), "/radio/xspf.php") == 1; }));
    pm->move_playlist(p, mine);
    size_t user = pm->create_playlist("inserted", 0);
    (void)user;
    size_t moved = pm->find_playlist("Moving");
    control("xspf=normal");
    control("release=1");
    ASSERT_TRUE(wait_until([&] { return !marked(moved); }));
    EXPECT_EQ(count(moved), 3u + 5u);
    for (size_t i = 0; i < pm->get_playlist_count(); i++) {
        if (i == moved) continue;
        EXPECT_EQ(count(i), 0u);
        EXPECT_FALSE(pm->playlist_have_property(i, station_uri_property));
    }

    // Deleted while its refill stalls: nothing is filled anywhere.
    control("xspf=hold");
    pm->playlist_remove_items(moved, std::vector<bool>(6, true));
    ASSERT_TRUE(marked(moved));
    ASSERT_TRUE(wait_until([&] { return count_containing(requests(), "/radio/xspf.php") == 2; }));
    pm->remove_playlist(moved);
    control("xspf=normal");
    control("release=1");
    ASSERT_TRUE(wait_until([&] { return RunningSilentUpdates() == 0; }));
    h->settle(200);
    for (size_t i = 0; i < pm->get_playlist_count(); i++) EXPECT_EQ(count(i), 0u);
}

TEST_F(Stations, QuitDuringASilentRefillIsClean) {
    size_t p = station_playlist("Quitting", 4);
    pm->set_active_playlist(p);
    control("xspf=stall");
    pm->playlist_remove_items(p, {true});
    ASSERT_TRUE(wait_until([&] { return count_containing(requests(), "/radio/xspf.php") == 1; }));
    ASSERT_EQ(RunningSilentUpdates(), 1u);
    // A request under the progress dialog stalls too, and a track's stream.
    OpenStation("lastfm://artist/Other", no_playlist, false, true, false, false, 0, "Other");
    ASSERT_EQ(host::running_progress(*h).size(), 1u);  // waiting its turn behind the refill
    control("stream=stall");
    pm->playlist_execute_default_action(p, 0);
    ASSERT_TRUE(wait_until([&] { return count_containing(requests(), "/stream/") == 1; }));
    ULONGLONG before = GetTickCount64();
    stop_host();  // aborts the refill, the request and the stream, and waits for them
    EXPECT_LT(GetTickCount64() - before, 10000u);
    EXPECT_EQ(RunningSilentUpdates(), 0u);
    start();
    EXPECT_EQ(pm->get_playlist_count(), 1u);  // the aborted request made no playlist
}

TEST_F(Stations, TenFailingStreamsStopPlaybackTheEleventhOpenIsNotReached) {
    control("tracks=12&stream=404");
    open_lastfm_address("lastfm://artist/Failing");
    ASSERT_TRUE(wait_until([&] { return !h->playback().is_playing(); }));
    h->settle(300);
    auto console = out->console();
    size_t failures = count_containing(console, "Skyreel Radio: Problem opening track \"SKYREEL://");
    EXPECT_GE(failures, 10u);
    EXPECT_LE(failures, 11u);  // the stop comes from the main thread, as the next open may begin
    EXPECT_FALSE(h->playback().is_playing());
}

TEST_F(Stations, ASuccessfulOpenStartsTheFailureCountAgain) {
    // A thirteenth track that plays follows the last failure, so that playback going on after it never
    // waits for the refill (which can come after the last entry failed on a loaded machine).
    control("tracks=13&stream_script=404,404,404,404,404,404,404,404,404,normal,404,404&stream_bytes=400");
    open_lastfm_address("lastfm://artist/Mixed");
    // Nine failures, a track that plays, then two more failures: no stop from the count.
    size_t failures = 0;
    ASSERT_TRUE(wait_until(
        [&] {
            failures += count_containing(out->console(), "Problem opening track");
            return failures >= 11 || !h->playback().is_playing();
        },
        20000, 50));
    EXPECT_EQ(failures, 11u);
    EXPECT_LT(OpenFailureCount(), kStopAfterFailures);
    EXPECT_TRUE(h->playback().is_playing());
    h->playback().stop();
}

TEST_F(Stations, WriteOpensAreRefusedWithoutOpeningTheStream) {
    metadb_handle_ptr t = radio_entry("write");
    abort_callback_dummy abort;
    // One failed read open first: the write open neither counts nor starts the count again.
    control("stream=404");
    input_info_reader_ptr r;
    input_entry::g_open_for_info_read(r, file_ptr(), t->get_path(), abort);
    ASSERT_EQ(OpenFailureCount(), 1u);
    size_t streams = count_containing(requests(), "/stream/");
    out->skip();
    input_info_writer_ptr w;
    EXPECT_THROW(input_entry::g_open_for_info_write(w, file_ptr(), t->get_path(), abort), exception_io_denied_readonly);
    EXPECT_EQ(OpenFailureCount(), 1u);
    EXPECT_EQ(count_containing(out->console(), "Problem opening track"), 0u);
    EXPECT_EQ(count_containing(requests(), "/stream/"), streams);
    ResetOpenFailureCount();
}

TEST_F(Stations, RadioTrackInformation) {
    auto make = [](const char* album, double length) {
        static int n = 0;
        string8 loc = "SKYREEL://127.0.0.1:" + std::to_string(test_server_port()) + "/stream/info" + std::to_string(++n) + ".mp3LASTFM";
        InsertTrackInfo(std::make_unique<lastfm_radio_track_info>("Creator", album, "Title", nullptr, loc.c_str(), "http://img/x.jpg",
                                                                  "77", "auth", nullptr, "9", length));
        return loc;
    };
    abort_callback_dummy abort;
    struct {
        const char* album;
        double length;
    } cases[] = {{"", 0}, {"Album", 215}};
    for (auto& c : cases) {
        string8 loc = make(c.album, c.length);
        input_info_reader_ptr r;
        input_entry::g_open_for_info_read(r, file_ptr(), loc.c_str(), abort);
        file_info info;
        r->get_info(0, info, abort);
        EXPECT_STREQ(info.meta_get("artist", 0), "Creator");
        EXPECT_EQ(info.meta_get("album", 0) != nullptr, *c.album != 0);
        EXPECT_EQ(info.meta_get("comment", 0), nullptr);
        EXPECT_STREQ(info.info_get("lastfm:trackId"), "77");
        EXPECT_STREQ(info.info_get("lastfm:imageURL"), "http://img/x.jpg");
        EXPECT_EQ(info.info_get("lastfm:albumId"), nullptr);
        EXPECT_EQ(info.get_length(), c.length);
        input_decoder_ptr d;
        input_entry::g_open_for_decoding(d, file_ptr(), loc.c_str(), abort);
        EXPECT_FALSE(d->can_seek());
    }
    // Not in the store (purged, or after a restart): not ours.
    service_ptr_t<input_entry> in;
    EXPECT_FALSE(input_entry::g_find(in, file_ptr(), "SKYREEL://radio.example/unknown.mp3LASTFM"));
}

TEST_F(Stations, AStreamThatStallsOrBreaksOff) {
    // A stalled stream: stopping returns at once.
    control("stream=stall");
    open_lastfm_address("lastfm://artist/Stalled");
    ASSERT_TRUE(wait_until([&] { return count_containing(requests(), "/stream/") == 1; }));
    h->settle(200);
    EXPECT_TRUE(h->playback().is_playing());
    EXPECT_EQ(h->playback().decoded_bytes(), 0u);
    ULONGLONG before = GetTickCount64();
    h->playback().stop();
    EXPECT_LT(GetTickCount64() - before, 5000u);
    EXPECT_FALSE(h->playback().is_playing());

    // A connection that closes early ends the track with what came; playback goes on with the next.
    control("stream=normal&stream_script=close");
    pm->playlist_execute_default_action(pm->find_playlist("lastfm://artist/Stalled"), 0);
    ASSERT_TRUE(wait_until([&] { return count_containing(requests(), "/stream/") >= 3; }, 15000, 50));
    EXPECT_TRUE(h->playback().is_playing());
    h->playback().stop();
    control("release=1");
}

TEST(StreamAddress, FromLocations) {
    struct {
        const char* location;
        const char* address;
    } cases[] = {
        {"SKYREEL://h/a.mp3LASTFM", "http://h/a.mp3"},
        {"SKYREEL://h/a.mp3?sid=1&x=2LASTFM", "http://h/a.mp3"},
        {"SKYREEL://h/a.mp3/b.mp3LASTFM", "http://h/a.mp3/b.mp3"},
        {"SKYREEL://h/stream/7LASTFM", "http://h/stream/7"},
        {"SKYREEL://h/stream/7?q=LASTFMxLASTFM", "http://h/stream/7?q=LASTFMx"},
    };
    for (auto& c : cases) EXPECT_EQ(StreamAddressFromLocation(c.location), c.address) << c.location;
}

TEST_F(Stations, StreamsWithAQueryOrWithoutMp3Play) {
    for (const char* form : {"query", "plain"}) {
        SCOPED_TRACE(form);
        control(string8("reset=1&locations=") + form);
        ResetSession();  // the service forgot its sessions
        h->playback().stop();
        size_t p = open_lastfm_address(string8("lastfm://artist/") + form);
        ASSERT_TRUE(wait_until([&] { return h->playback().decoded_bytes() > 0; })) << count_containing(out->console(), "Problem");
        EXPECT_EQ(pm->get_playing_playlist(), p);
        h->playback().stop();
        pm->remove_playlist(p);
    }
}

TEST_F(Stations, TheLastfmFilesystem) {
    abort_callback_dummy abort;
    EXPECT_FALSE(filesystem::g_exists("lastfm://artist/Cher", abort));
    EXPECT_THROW(filesystem::g_remove("lastfm://artist/Cher", abort), exception_io_not_found);
    EXPECT_THROW(filesystem::g_create_directory("lastfm://artist/Cher", abort), exception_io);
    service_ptr_t<filesystem> fs;
    ASSERT_TRUE(filesystem::g_get_interface(fs, "lastfm://x"));
    EXPECT_THROW(fs->move("lastfm://a", "lastfm://b", abort), exception_io_not_found);
    EXPECT_FALSE(filesystem::g_get_interface(fs, "LASTFM://artist/Cher"));

    file_ptr f;
    EXPECT_THROW(filesystem::g_open(f, "lastfm://artist/Written", filesystem::open_mode_write_new, abort), std::runtime_error);
    h->settle(300);
    EXPECT_EQ(pm->get_playlist_count(), 0u);
    EXPECT_TRUE(requests().empty());
}

TEST_F(Stations, OrderAndCursorAcrossStationAndLocalTracks) {
    advconfig_default_order_checkbox.set(true);
    pm->playback_order_set_active(2);
    ASSERT_TRUE(follows_cursor());
    size_t p = open_lastfm_address("lastfm://artist/Ordered");
    ASSERT_TRUE(wait_until([&] { return pm->get_playing_playlist() == p && pm->playback_order_get_active() == 0; }));
    EXPECT_FALSE(follows_cursor());
    // The listener changes the order while the station plays: the next station track puts the default
    // back, and the listener's choice is what comes back later.
    pm->playback_order_set_active(1);
    ASSERT_TRUE(wait_until([&] { return playing("%title%") == "Track 2"; }, 15000, 50));
    ASSERT_TRUE(wait_until([&] { return pm->playback_order_get_active() == 0; }));

    // A local track in a playlist of its own.
    std::wstring local = m_profile + L"\\local.mp3";
    host::write_file_replacing(local, "x", 1);
    host::write_file_replacing(local + L".tags", "title=Local\nlength=5\n", 21);
    size_t mine = pm->create_playlist("mine", SIZE_MAX);
    pm->playlist_add_items(mine, {h->tracks().handle(host::location_from_local_path(local).c_str())}, false);
    pm->playlist_execute_default_action(mine, 0);
    ASSERT_TRUE(wait_until([&] { return pm->playback_order_get_active() == 1; }));
    EXPECT_TRUE(follows_cursor());
    EXPECT_FALSE(cfg_follow_cursor_disabled);
    h->playback().stop();
    advconfig_default_order_checkbox.set(false);
}

TEST_F(Stations, WithTheOptionOffOnlyThePurgeHappensAndASavedOrderStillComesBack) {
    advconfig_default_order_checkbox.set(false);
    pm->playback_order_set_active(1);  // repeat (playlist): it goes on to the next entry
    size_t p = open_lastfm_address("lastfm://artist/Unordered");
    ASSERT_TRUE(wait_until([&] { return playing("%title%") == "Track 2"; }, 15000, 50));
    ASSERT_TRUE(wait_until([&] { return count(p) == 4; }));  // the purge
    EXPECT_EQ(pm->playback_order_get_active(), 1u);
    EXPECT_TRUE(follows_cursor());
    cfg_saved_playback_order = pm->playback_order_get_guid(3);  // saved by an earlier session
    h->playback().stop();
    EXPECT_EQ(pm->playback_order_get_active(), 3u);
    EXPECT_TRUE(cfg_saved_playback_order.get() == GUID{});
    // One the player does not offer stays saved for later (only start-up drops it).
    const GUID gone = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    cfg_saved_playback_order = gone;
    pm->playlist_execute_default_action(p, 0);
    ASSERT_TRUE(wait_until([&] { return h->playback().is_playing(); }));
    h->playback().stop();
    EXPECT_TRUE(cfg_saved_playback_order.get() == gone);
    EXPECT_EQ(pm->playback_order_get_active(), 3u);
    cfg_saved_playback_order = GUID{};
}

TEST_F(Stations, StartUpPutsBackWhatACrashLeft) {
    // As a crash leaves them: follows-cursor off by us, an order saved.
    config_object::g_set_data_bool(kFollowCursor, false);
    cfg_follow_cursor_disabled = true;
    cfg_saved_playback_order = pm->playback_order_get_guid(3);
    restart();
    EXPECT_TRUE(follows_cursor());
    EXPECT_FALSE(cfg_follow_cursor_disabled);
    EXPECT_EQ(pm->playback_order_get_active(), 3u);
    EXPECT_TRUE(cfg_saved_playback_order.get() == GUID{});
    // A saved order the player does not offer is dropped.
    cfg_saved_playback_order = GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    restart();
    EXPECT_TRUE(cfg_saved_playback_order.get() == GUID{});
    EXPECT_EQ(pm->playback_order_get_active(), 3u);
}
