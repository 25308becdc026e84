// The stand-in player's playlists: locks, callbacks, playback through the playing playlist and its
// orders, undo, properties and their file, the follows-cursor setting.
#include <gtest/gtest.h>
#include "fb/config_object.h"
#include "fb/playlist.h"
#include "host.h"
#include "host_playback.h"
#include "host_tracks.h"
#include "test_paths.h"

// Runs a host::player_host inside the test program and checks its playlists through the
// playlist_manager service. The fixture deletes the saved playlists, starts a host with this
// program registered as its component, and keeps the service in pm. Tests build playlists from
// small files written to the profile folder, change them through pm and move playback on with
// advance(). What must outlast the player is checked by replacing the host with a new one on the
// same profile folder. pm is released before its host is destroyed, both at a restart and at the
// end of a test.
extern "C" foobar2000_client* foobar2000_get_interface(foobar2000_api* api, HINSTANCE module);

namespace {

// kProp is the key of the property that must survive a restart, kRuntime of the one that must not.
const GUID kProp = {0x1c0a9f55, 0x6e21, 0x4b7d, {0x83, 0x0e, 0x52, 0xd4, 0x19, 0x7a, 0x60, 0xbb}};
const GUID kRuntime = {0x8a4b2c01, 0x3d6e, 0x4f90, {0xa1, 0x57, 0x0c, 0xe8, 0x33, 0x42, 0x9d, 0x16}};

// Refuses every change it is asked about, except additions while allow_add is set. A refusal only
// counts for the kinds of change named in mask, which at first leaves out removing, renaming and
// removing the playlist. The two notifications are kept in events, so a test can check their
// order.
class test_lock : public playlist_lock {
public:
    unsigned mask = filter_add | filter_reorder | filter_replace;
    bool allow_add = false;
    std::vector<std::string> events;
    bool query_items_add(size_t, const metadb_handle_list&) override { return allow_add; }
    bool query_items_reorder(const std::vector<size_t>&) override { return false; }
    bool query_items_remove(const std::vector<bool>&) override { return false; }
    bool query_item_replace(size_t, const metadb_handle_ptr&, const metadb_handle_ptr&) override { return false; }
    bool query_playlist_rename(const char*) override { return false; }
    bool query_playlist_remove() override { return false; }
    bool execute_default_action(size_t) override { return false; }
    void on_playlist_index_change(size_t i) override { events.push_back("index " + std::to_string(i)); }
    void on_playlist_remove() override { events.push_back("removed"); }
    void get_lock_name(string8& out) override { out = "test lock"; }
    void show_ui() override {}
    unsigned get_filter_mask() override { return mask; }
};

// Writes each event as short text: "removed 0 4->2" means that playlist 0 went from four entries
// to two.
class test_callback : public playlist_callback {
public:
    std::vector<std::string> events;
    void on_items_removed(size_t p, const std::vector<bool>&, size_t old_count, size_t new_count) override {
        events.push_back("removed " + std::to_string(p) + " " + std::to_string(old_count) + "->" + std::to_string(new_count));
    }
    void on_items_added(size_t p, size_t start, const metadb_handle_list& items) override {
        events.push_back("added " + std::to_string(p) + " at " + std::to_string(start) + " x" + std::to_string(items.size()));
    }
    void on_playlist_activate(size_t old_index, size_t new_index) override {
        // The casts make SIZE_MAX, the "no playlist" index, print as -1.
        events.push_back("activate " + std::to_string((int)old_index) + "->" + std::to_string((int)new_index));
    }
};

class Playlists : public ::testing::Test {
protected:
    void SetUp() override {
        m_profile = test_scratch_path(L"playlists_profile");
        // Each test starts without the playlists of the one before. The result is ignored, since
        // on a first run there is no file to delete.
        DeleteFileW((m_profile + L"\\playlists.dat").c_str());
        start();
    }
    void TearDown() override {
        pm.release();
        m_host.reset();
    }
    void start() {
        // The old host has to be gone before the new one is built on the same profile folder. The
        // assignment below would otherwise construct the new host first and destroy the old one
        // afterwards.
        m_host.reset();
        host::player_host::settings s;
        s.profile_dir = m_profile;
        m_host = std::make_unique<host::player_host>(s);
        m_host->add_component(&foobar2000_get_interface, GetModuleHandleW(nullptr), "playlists_test.dll");
        m_host->start();
        pm = standard_api_create_t<playlist_manager>();
    }
    void restart() {
        pm.release();
        start();
    }
    // A local track of `seconds` described by its sidecar.
    metadb_handle_ptr track(const char* name, double seconds = 1) {
        // The name serves as file name and as title, so it may only hold characters allowed in a
        // file name. The .mp3 is a single byte; the length comes from the sidecar beside it,
        // "one.mp3.tags" for "one". CREATE_ALWAYS lets a later test write the same names again.
        std::wstring path = m_profile + L"\\" + fb_utf16(name) + L".mp3";
        std::string tags = "title=" + std::string(name) + "\nlength=" + std::to_string(seconds) + "\n";
        for (auto& [p, bytes] : {std::pair<std::wstring, std::string>{path, "x"}, {path + L".tags", tags}}) {
            HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            DWORD put;
            WriteFile(h, bytes.data(), (DWORD)bytes.size(), &put, nullptr);
            CloseHandle(h);
        }
        return m_host->tracks().handle(host::location_from_local_path(path).c_str());
    }
    // Appends the playlist after the existing ones and returns its index, which goes stale once a
    // playlist is inserted or removed before it.
    size_t playlist_of(const char* name, std::initializer_list<const char*> tracks) {
        size_t p = pm->create_playlist(name, SIZE_MAX);
        metadb_handle_list items;
        for (auto t : tracks) items.push_back(track(t));
        pm->playlist_add_items(p, items, false);
        return p;
    }
    std::string playing_title() {
        metadb_handle_ptr t;
        if (!m_host->playback().get_now_playing(t)) return "stopped";
        // Taken from the path of the file, not from the title in its sidecar.
        return host::file_title_of(t->get_path());
    }

    std::wstring m_profile;
    std::unique_ptr<host::player_host> m_host;
    service_ptr_t<playlist_manager> pm;
};

TEST_F(Playlists, LockFiltersWhatItsMaskNames) {
    size_t p = playlist_of("locked", {"a", "b", "c"});
    auto lock = fb_new<test_lock>();
    ASSERT_TRUE(pm->playlist_lock_install(p, lock));
    EXPECT_FALSE(pm->playlist_lock_install(p, fb_new<test_lock>()));  // one lock per playlist
    string8 name;
    EXPECT_TRUE(pm->playlist_lock_query_name(p, name));
    EXPECT_EQ(name, "test lock");

    EXPECT_EQ(pm->playlist_add_items(p, {track("d")}, false), SIZE_MAX);
    EXPECT_FALSE(pm->playlist_reorder_items(p, {2, 1, 0}));
    lock->allow_add = true;
    // The new entry's index is returned: a, b and c hold 0 to 2, so d lands at 3. A refused
    // addition gives SIZE_MAX instead.
    EXPECT_EQ(pm->playlist_add_items(p, {track("d")}, false), 3u);
    // Not in the mask: remove, rename and playlist removal go through although the lock would say no.
    EXPECT_TRUE(pm->playlist_remove_items(p, {true}));
    // The shorter mask {true} above removed only entry 0, leaving three of the four entries.
    EXPECT_TRUE(pm->playlist_rename(p, "renamed"));
    lock->mask |= playlist_lock::filter_remove | playlist_lock::filter_rename | playlist_lock::filter_remove_playlist;
    EXPECT_FALSE(pm->playlist_remove_items(p, {true}));
    EXPECT_FALSE(pm->playlist_rename(p, "again"));
    EXPECT_FALSE(pm->remove_playlist(p));
    EXPECT_EQ(pm->playlist_get_item_count(p), 3u);

    // With an empty mask the playlist can be removed again. The one inserted at 0 first pushes it
    // from index 0 to 1, which the lock hears as "index 1" before "removed".
    lock->mask = 0;
    pm->create_playlist("first", 0);
    EXPECT_TRUE(pm->remove_playlist(1));
    EXPECT_EQ(lock->events, (std::vector<std::string>{"index 1", "removed"}));
}

TEST_F(Playlists, CallbacksGetOnlyTheirEventsAfterEachChange) {
    size_t a = playlist_of("a", {"1", "2", "3", "4"});
    size_t b = pm->create_playlist("b", SIZE_MAX);
    pm->set_active_playlist(a);
    test_callback cb;
    pm->register_callback(&cb, playlist_callback::flag_on_items_removed | playlist_callback::flag_on_playlist_activate);
    pm->playlist_remove_items(a, {false, true, false, true});
    pm->playlist_add_items(a, {track("5")}, false);  // not asked for
    pm->set_active_playlist(b);
    pm->set_active_playlist(b);  // no change, no event
    pm->playlist_clear(a);
    // cb lives on the stack, so it is unregistered before the test ends; the activation after this
    // must leave no event.
    pm->unregister_callback(&cb);
    pm->set_active_playlist(a);
    // The 3 in the last event shows that the unreported addition did happen: 4 - 2 + 1 = 3.
    EXPECT_EQ(cb.events, (std::vector<std::string>{"removed 0 4->2", "activate 0->1", "removed 0 3->0"}));
}

TEST_F(Playlists, PlaybackGoesThroughThePlayingPlaylist) {
    size_t p = playlist_of("play", {"one", "two", "three"});
    pm->set_active_playlist(p);
    ASSERT_TRUE(pm->playlist_execute_default_action(p, 0));
    EXPECT_EQ(playing_title(), "one");
    EXPECT_EQ(pm->get_playing_playlist(), p);
    // Tracks last one second, so 1100 ms runs past the end of one and into the next, but not past
    // that one too.
    m_host->advance(1100);
    EXPECT_EQ(playing_title(), "two");
    // Entries removed before the playing one keep it in place; "next" goes on from it.
    pm->playlist_remove_items(p, {true});
    size_t pp, item;
    ASSERT_TRUE(pm->get_playing_item_location(pp, item));
    // "two" moved from index 1 to 0 when "one" was removed.
    EXPECT_EQ(item, 0u);
    m_host->playback().start(playback_control::track_command_next, false);
    EXPECT_EQ(playing_title(), "three");
    m_host->advance(1100);
    EXPECT_EQ(playing_title(), "stopped");
    EXPECT_EQ(pm->get_playing_playlist(), SIZE_MAX);

    // Repeat (playlist) wraps around; a removed playing entry is followed by the one in its place.
    pm->playback_order_set_active(1);
    // The list is now two, three, so entry 1 is "three", the last one, and its end has to wrap
    // around to "two".
    pm->playlist_execute_default_action(p, 1);
    m_host->advance(1100);
    EXPECT_EQ(playing_title(), "two");
    pm->playlist_add_items(p, {track("four")}, false);
    // Removes "two" while it plays, leaving three, four. "three" now has index 0, so it must
    // follow; stepping from 0 to 1 would play "four".
    pm->playlist_remove_items(p, {true});
    m_host->advance(1100);
    EXPECT_EQ(playing_title(), "three");
    m_host->playback().stop();
}

TEST_F(Playlists, UndoRestoresTheBackedUpEntries) {
    size_t p = playlist_of("undo", {"a", "b"});
    pm->playlist_undo_backup(p);
    pm->playlist_clear(p);
    pm->playlist_add_items(p, {track("c")}, false);
    EXPECT_TRUE(pm->playlist_undo_restore(p));
    EXPECT_EQ(pm->playlist_get_item_count(p), 2u);
    // The backup is used up by the first restore.
    EXPECT_FALSE(pm->playlist_undo_restore(p));
}

TEST_F(Playlists, PersistentStateSurvivesARestartRunTimeStateDoesNot) {
    size_t a = playlist_of("Ä station", {"x", "y"});
    size_t b = pm->create_playlist("other", SIZE_MAX);
    // The size is 10 because the text is stored without its terminating zero.
    pm->playlist_set_property(a, kProp, "lastfm://x", 10);
    // Null data of size 0 is enough here, as only the presence of the property is checked later.
    pm->playlist_set_runtime_property(a, kRuntime, nullptr, 0);
    pm->playlist_lock_install(a, fb_new<test_lock>());
    pm->set_active_playlist(b);
    pm->playback_order_set_active(2);
    ASSERT_TRUE(config_object::g_set_data_bool(standard_config_objects::bool_playback_follows_cursor, false));
    restart();
    ASSERT_EQ(pm->get_playlist_count(), 2u);
    string8 name, uri;
    pm->playlist_get_name(0, name);
    EXPECT_EQ(name, "Ä station");
    // Names are matched without regard to case, also outside ASCII.
    EXPECT_EQ(pm->find_playlist("ä STATION"), 0u);
    EXPECT_EQ(pm->playlist_get_item_count(0), 2u);
    EXPECT_TRUE(pm->playlist_get_property_string(0, kProp, uri));
    EXPECT_EQ(uri, "lastfm://x");
    EXPECT_FALSE(pm->playlist_have_runtime_property(0, kRuntime));
    EXPECT_FALSE(pm->playlist_lock_is_present(0));
    EXPECT_EQ(pm->get_active_playlist(), 1u);
    EXPECT_EQ(pm->playback_order_get_active(), 2u);
    // Starts as the opposite of the expected value, so a call that leaves it untouched fails the
    // test.
    bool follows = true;
    ASSERT_TRUE(config_object::g_get_data_bool(standard_config_objects::bool_playback_follows_cursor, follows));
    EXPECT_FALSE(follows);
}

TEST_F(Playlists, DamagedPlaylistFileKeepsWhatCanBeRead) {
    playlist_of("kept", {"x"});
    playlist_of("cut", {"y", "z"});
    restart();
    // The file is cut only after the host is gone, so that no running player can write over the
    // damaged copy before start() reads it.
    pm.release();
    m_host.reset();
    std::string bytes;
    ASSERT_TRUE(host::read_whole_file(m_profile + L"\\playlists.dat", 1 << 20, bytes));
    // The missing six bytes come off the end, while "kept" was created first. Whether anything of
    // "cut" remains is left open, hence the "at least one" below.
    bytes.resize(bytes.size() - 6);
    host::write_file_replacing(m_profile + L"\\playlists.dat", bytes.data(), bytes.size());
    start();
    ASSERT_GE(pm->get_playlist_count(), 1u);
    string8 name;
    pm->playlist_get_name(0, name);
    EXPECT_EQ(name, "kept");
}

TEST_F(Playlists, OrdersHaveDistinctGuidsAndTheFirstIsTheDefault) {
    ASSERT_GE(pm->playback_order_get_count(), 3u);
    EXPECT_EQ(pm->playback_order_get_name(0), "Default");
    // Order 0 is the reference: the GUID of each later order is compared with it.
    for (size_t i = 1; i < pm->playback_order_get_count(); i++) EXPECT_FALSE(pm->playback_order_get_guid(i) == pm->playback_order_get_guid(0));
}

}  // namespace
