// The radio's menus, custom-station dialog and preferences page, driven through the stand-in player's
// menus, preferences window and dialog commands, against the fake radio service.
#include "radio_test_host.h"
#include "screen_capture.h"
#include "context_menu.h"
#include "custom_station_dialog.h"
#include "fake_radio.h"
#include "fb/menus.h"
#include "fb/playlist.h"
#include "host_components.h"
#include "host_menus.h"
#include "host_script.h"
#include "host_ui.h"
#include "preferences_window.h"
#include "radio_client.h"
#include "radio_preferences.h"
#include "radio_settings.h"
#include "track_info.h"

namespace {

// Set once for the suite and shared by the helpers below, which use it without a null check, so
// they may be called only between SetUpTestSuite and TearDownTestSuite.
host::player_host* g_host = nullptr;

// Runs script lines in the player; the output lines, with any error.
std::vector<string8> run(const string8& script) {
    std::vector<string8> out;
    // The callback appends to out by reference, so out has to be declared before the context and
    // outlive it.
    host::script_context ctx(*g_host, [&](const string8& line) { out.push_back(line); });
    host::run_script_text(ctx, script);
    return out;
}

// The line must match in full; a part of a line does not count.
bool has_line(const std::vector<string8>& lines, const string8& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Serves as the message of failed checks, where one wrong line is easier to judge beside the
// complete output.
string8 joined(const std::vector<string8>& lines) {
    string8 s;
    for (auto& l : lines) s += l + "\n";
    return s;
}

void expect_no_errors(const std::vector<string8>& lines) {
    // Looks at the first six characters only. A shorter line compares as unequal and passes, and a
    // list without lines passes too.
    for (auto& l : lines) EXPECT_NE(l.compare(0, 6, "error:"), 0) << joined(lines);
}

// A local track with these tags (empty values are left out).
metadb_handle_ptr local_track(const string8& name, const string8& artist, const string8& genre, const string8& date) {
    std::wstring dir = test_scratch_path(L"radio_ui");
    std::wstring file = dir + L"\\" + fb_utf16(name) + L".mp3";
    // One byte is enough here, as the tags are taken from the text file written beside it. Calling
    // this again with the same name replaces both files.
    host::write_file_replacing(file, "x", 1);
    string8 tags;
    if (!artist.empty()) tags += "artist=" + artist + "\n";
    if (!genre.empty()) tags += "genre=" + genre + "\n";
    if (!date.empty()) tags += "date=" + date + "\n";
    // The title is written in every case, so the tags file is never empty even when the three
    // other values are.
    tags += "title=" + name + "\n";
    host::write_file_replacing(file + L".tags", tags.data(), tags.size());
    metadb_handle_ptr h;
    standard_api_create_t<metadb>()->handle_create(h, host::location_from_local_path(file).c_str(), 0);
    return h;
}

// Raised before each use, so each radio track gets an address of its own (ui1.mp3, ui2.mp3, ...)
// and never shares a record with a track made earlier.
int g_radio_tracks = 0;

// A radio track whose record holds these links (label, address pairs).
metadb_handle_ptr radio_track(const std::vector<std::pair<string8, string8>>& links) {
    string8 location;
    MakeTrackLocation("http://127.0.0.1/stream/ui" + std::to_string(++g_radio_tracks) + ".mp3", location);
    auto record = std::make_unique<lastfm_radio_track_info>("Artist", "Album", "Title", "", location.c_str(), "", "1", "a", "2", "3", 100.0);
    // The links have to be added before the next step, which gives the record away and leaves the
    // local pointer empty.
    for (auto& l : links) record->add_link(l.first.c_str(), l.second.c_str());
    InsertTrackInfo(std::move(record));
    metadb_handle_ptr h;
    // The handle is made from the very string the record was given, since the location is what
    // ties the two together.
    standard_api_create_t<metadb>()->handle_create(h, location.c_str(), 0);
    return h;
}

// Gives the row texts in menu order, with " [off]" after a greyed one, so that one vector
// comparison checks wording, order and state together.
std::vector<string8> context_texts(const metadb_handle_list& tracks, const GUID& caller = contextmenu_callers::playlist) {
    std::vector<string8> out;
    for (auto& r : host::context_menu_rows(*g_host, tracks, caller)) {
        string8 t = r.text;
        if (r.flags & contextmenu_item_node::FLAG_DISABLED_GRAYED) t += " [off]";
        out.push_back(t);
    }
    return out;
}

// Whether the component's own context-menu item shows its root popup "Skyreel Radio" for the tracks.
bool root_popup_shown(const metadb_handle_list& tracks) {
    // Asks the registered items directly instead of reading the finished menu. The node may come
    // back null, and get_display_data returning false means it is not shown; either way the search
    // goes on with the next item.
    for (auto& item : g_host->all_services<contextmenu_item>()) {
        std::unique_ptr<contextmenu_item_node> root(item->instantiate_item(0, tracks, contextmenu_callers::playlist));
        string8 text;
        unsigned flags = 0;
        if (root && root->get_display_data(text, flags, tracks, contextmenu_callers::playlist) && text == "Skyreel Radio")
            return true;
    }
    return false;
}

// The station the fake service was tuned to last, or "".
string8 last_tuned() {
    // Walks through all recorded requests and overwrites the result at each tuning request, so the
    // latest one wins.
    string8 url;
    for (auto& r : requests())
        if (path_of(r) == "/radio/adjust.php") url = params_of(r)["url"];
    return url;
}

// Waits (pumping messages) until a station was tuned; its address.
string8 wait_tuned() {
    // A station tuned earlier also ends the wait, at once. A test that opens two stations in turn
    // must therefore clear the service's record with control("reset=1") in between. The rounds are
    // limited, so a station that is never tuned gives "" and a failed comparison instead of a
    // hang.
    for (int i = 0; i < 400; i++) {
        string8 url = last_tuned();
        if (!url.empty()) {
            g_host->settle(200);  // the playlist fill that follows
            return url;
        }
        g_host->settle(50);
    }
    return "";
}

// Waits (pumping messages) until the playlist exists.
bool wait_playlist(const char* name) {
    auto pm = standard_api_create_t<playlist_manager>();
    for (int i = 0; i < 200; i++) {
        // find_playlist reports a missing name as SIZE_MAX, not as a negative number or 0.
        if (pm->find_playlist(name) != SIZE_MAX) return true;
        g_host->settle(50);
    }
    return false;
}

// How far the shell requests have been read. It lives across tests, so each shell_opened() call
// gives only what came after the previous call.
size_t shell_seen = 0;
std::vector<string8> shell_opened() { return host::shell_requests_since(*g_host, shell_seen); }

string8 shown_page() {
    host::preferences_window* w = host::find_preferences_window(*g_host);
    host::preferences_window::page_state s;
    // Without a window w is null and the && keeps current_state from being called on it; no window
    // and no current page both give "".
    return w && w->current_state(s) ? s.name : string8();
}

}  // namespace

class RadioUi : public ::testing::Test {
protected:
    // The player is started once for all tests of the suite, so anything a test changes in it
    // lasts until SetUp or another test puts it back.
    static void SetUpTestSuite() {
        test_remove_tree(test_scratch_path(L"radio_ui"));  // no station playlists of an earlier run to refill
        // Comes before the player starts, so that whatever the component requests from then on
        // goes to the fake service.
        SetHandshakeHost(server());
        // release() hands the player over to the plain pointer; TearDownTestSuite deletes it.
        g_host = start_radio_host(L"radio_ui").release();
    }
    static void TearDownTestSuite() {
        delete g_host;
        g_host = nullptr;
    }
    // Puts back the service's record, the session, the account, the favourites and the four
    // histories. The player's version, added components, cfg_same_playlist and
    // cfg_album_art_fallback are not touched here, so a test that depends on those has to set them
    // itself.
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so without the server each
        // test stops here with the hint.
        ASSERT_NE(test_server_port(), 0) << "run through scripts/with-server";
        control("reset=1");
        ResetSession();
        SetAccountSettings("alice", "d41d8c98f00b204e9800998ecf8427e1");
        cfg_favourites.ResetFavourites();
        // The loop goes over pointers so that the global lists themselves are cleared, not copies
        // of them.
        for (cfg_string_list* h : {&cfg_history_artists, &cfg_history_users, &cfg_history_tags, &cfg_history_custom}) h->items().clear();
        // The result is dropped on purpose: the call moves the read position past what earlier
        // tests opened.
        shell_opened();
        run("prefs-close");
    }
    void TearDown() override {
        run("prefs-close");
        // Lets work still queued by this test run now, before the next SetUp resets the state it
        // might touch.
        g_host->settle(100);
    }
};

// An empty user name cuts both menus down to one entry, and running it from either menu must open
// the page without tuning a station.
TEST_F(RadioUi, WithoutUserNameBothMenusOnlyOpenThePreferences) {
    SetAccountSettings("", "");
    metadb_handle_list one{local_track("a", "Cher", "Pop", "1998")};
    EXPECT_EQ(context_texts(one), (std::vector<string8>{"Skyreel Radio", "Open Last.fm preferences page..."}));
    size_t shown = 0;
    for (auto& r : host::main_menu_rows(*g_host))
        if (!r.popup && r.shown) {
            shown++;
            EXPECT_EQ(r.text, "Open Last.fm preferences page...");
        }
    EXPECT_EQ(shown, 1u);

    string8 error;
    ASSERT_TRUE(host::run_main_menu_command(*g_host, "Open Skyreel Radio Station/Open Last.fm preferences page...", error)) << error;
    EXPECT_EQ(shown_page(), "Skyreel Radio");
    // The page has to be closed and seen closed here, or the check after the context command would
    // pass on the window left open by the main menu.
    run("prefs-close");
    EXPECT_EQ(shown_page(), "");
    ASSERT_TRUE(host::run_context_command(*g_host, one, contextmenu_callers::playlist, "Skyreel Radio/Open Last.fm preferences page...", error));
    EXPECT_EQ(shown_page(), "Skyreel Radio");
    EXPECT_EQ(last_tuned(), "");
}

// A missing tag turns its entry into a greyed notice and does not remove it, so a single track
// always has three entries below the root. The shortcut list is different: its names are fixed and
// depend neither on the tracks nor on the tags.
TEST_F(RadioUi, ContextMenuDisplayTable) {
    struct row {
        const char *artist, *genre, *date;
        std::vector<string8> one_track;
    };
    const row rows[] = {
        {"Cher", "Pop", "1998", {"Skyreel Radio", "Open Cher's station", "Open station for tag: Pop", "Open station for tag: 1998"}},
        {"", "Pop", "", {"Skyreel Radio", "No artist for track [off]", "Open station for tag: Pop", "No date for track [off]"}},
        {"Cher", "", "1998", {"Skyreel Radio", "Open Cher's station", "No genre for track [off]", "Open station for tag: 1998"}},
        {"", "", "", {"Skyreel Radio", "No artist for track [off]", "No genre for track [off]", "No date for track [off]"}},
    };
    std::vector<string8> shortcut_names{"Skyreel Radio"};
    for (const char* n : {"Open artist station", "Open genre station", "Open year tag station", "Open 1st Last.fm link",
                          "Open 2nd Last.fm link", "Open 3rd Last.fm link", "Open 4th Last.fm link", "Open 5th Last.fm link",
                          "Open 6th Last.fm link"})
        shortcut_names.push_back(n);
    int i = 0;
    for (const row& r : rows) {
        // The counter gives each row a file of its own, t0 to t3, so no row meets the tags of
        // another.
        metadb_handle_ptr t = local_track("t" + std::to_string(i++), r.artist, r.genre, r.date);
        EXPECT_EQ(context_texts({t}), r.one_track) << r.artist << r.genre << r.date;
        // The component shows its root popup for two tracks too, with none of its entries; the player
        // leaves such an empty popup out of its menus.
        EXPECT_TRUE(root_popup_shown({t, t}));
        EXPECT_EQ(context_texts({t, t}), std::vector<string8>{});
        EXPECT_EQ(context_texts({t}, contextmenu_callers::keyboard_shortcut_list), shortcut_names);
        EXPECT_EQ(context_texts({t, t}, contextmenu_callers::keyboard_shortcut_list), shortcut_names);
    }
    // The fixed names must also be there without a user name and without tracks, a state in which
    // the ordinary menu offers only the preferences entry.
    SetAccountSettings("", "");
    EXPECT_EQ(context_texts({}, contextmenu_callers::keyboard_shortcut_list), shortcut_names);
}

TEST_F(RadioUi, ContextStationsOpenAndEnterTheHistory) {
    metadb_handle_list one{local_track("dated", "Simon & Garfunkel", "folk rock", "1994")};
    string8 error;
    ASSERT_TRUE(host::run_context_command(*g_host, one, contextmenu_callers::playlist, "Skyreel Radio/Open station for tag: 1994", error)) << error;
    // The date is opened as a tag station, which is why it lands in the tag history and not in a
    // list of its own.
    EXPECT_EQ(wait_tuned(), "lastfm://globaltags/1994");
    EXPECT_EQ(cfg_history_tags.items(), std::vector<string8>{"1994"});
    control("reset=1");
    ResetSession();
    ASSERT_TRUE(host::run_context_command(*g_host, one, contextmenu_callers::playlist, "Skyreel Radio/Open Simon & Garfunkel's station", error));
    EXPECT_EQ(wait_tuned(), "lastfm://artist/Simon & Garfunkel");  // the value reaches the service intact
    EXPECT_EQ(cfg_history_artists.items(), std::vector<string8>{"Simon & Garfunkel"});
    EXPECT_TRUE(wait_playlist("Simon & Garfunkel's Skyreel Radio")) << joined(run("playlists\nprint-console\nprint-popups"));
    // A disabled entry does nothing.
    metadb_handle_list bare{local_track("bare", "", "", "")};
    EXPECT_FALSE(host::run_context_command(*g_host, bare, contextmenu_callers::playlist, "Skyreel Radio/No artist for track", error));
}

TEST_F(RadioUi, OnlyWebLinksAreShownEnabledAndOpened) {
    // Two links are web addresses, one with its scheme in capitals; the other four are an empty
    // one, a file, a network share and a script. The expected texts show that a refused link keeps
    // its label and is only greyed.
    metadb_handle_ptr t = radio_track({{"Track page", "http://www.last.fm/music/1"},
                                       {"Secure", "HTTPS://www.last.fm/music/2"},
                                       {"Empty", ""},
                                       {"Local", "file:///C:/windows/notepad.exe"},
                                       {"Share", "\\\\127.0.0.1\\share\\x.exe"},
                                       {"Script", "javascript:alert(1)"}});
    // The radio track's tags come from its input while it plays; here it has none.
    EXPECT_EQ(context_texts({t}), (std::vector<string8>{"Skyreel Radio", "No artist for track [off]", "No genre for track [off]",
                                                       "No date for track [off]", "Track page", "Secure", "Empty [off]", "Local [off]",
                                                       "Share [off]", "Script [off]"}));
    string8 error;
    for (const char* off : {"Empty", "Local", "Share", "Script"})
        EXPECT_FALSE(host::run_context_command(*g_host, {t}, contextmenu_callers::playlist, string8("Skyreel Radio/") + off, error));
    // Even through the shortcut path that skips the display, nothing but web addresses opens.
    service_impl_single_t<contextmenu_item_lastfm_radio> item;
    // Run directly on the item, this one opens the track's second link, as the expected shell
    // requests at the end show.
    const GUID leaf4 = {0xdb4687b9, 0x8eb8, 0x4729, {0x86, 0x4a, 0x42, 0x13, 0x15, 0x06, 0x9d, 0x13}};
    const GUID leaf6 = {0x8cc79e31, 0x1f38, 0x440d, {0xb8, 0xe7, 0xfb, 0xde, 0x68, 0xe5, 0x5a, 0x44}};
    // Must open nothing. The check that follows also moves the shell read position, so the later
    // comparison holds the two wanted links only.
    item.item_execute_simple(0, leaf6, {t}, contextmenu_callers::undefined);
    EXPECT_TRUE(shell_opened().empty());
    ASSERT_TRUE(host::run_context_command(*g_host, {t}, contextmenu_callers::playlist, "Skyreel Radio/Track page", error)) << error;
    item.item_execute_simple(0, leaf4, {t}, contextmenu_callers::undefined);
    // The second address arrives with its capitals kept: the scheme is compared without regard to
    // case, but the address is not rewritten.
    EXPECT_EQ(shell_opened(), (std::vector<string8>{"open \"http://www.last.fm/music/1\"", "open \"HTTPS://www.last.fm/music/2\""}));
    // A local file has no link entries.
    EXPECT_EQ(context_texts({local_track("plain", "A", "B", "C")}).size(), 4u);
}

// The menu has one entry per favourite plus the custom-station entry: 5 defaults + 1 = 6, then 7
// with the added one, and 1 when the list is cleared.
TEST_F(RadioUi, MainMenuFollowsTheFavouritesAndFillsInTheUser) {
    auto count_shown = [] {
        size_t n = 0;
        for (auto& r : host::main_menu_rows(*g_host))
            if (!r.popup && r.shown && r.path.find("Open Skyreel Radio Station/") != string8::npos) n++;
        return n;
    };
    EXPECT_EQ(count_shown(), 6u);
    AddFavourite("Twice", "lastfm://user/<user>/x/<user>");
    EXPECT_EQ(count_shown(), 7u);
    string8 error;
    ASSERT_TRUE(host::run_main_menu_command(*g_host, "Open Skyreel Radio Station/Twice", error)) << error;
    // Only the first <user> is filled in; the second goes to the service as it stands.
    EXPECT_EQ(wait_tuned(), "lastfm://user/alice/x/<user>");
    // The name is put in when the station is opened, not when it is saved, so the stored favourite
    // keeps its placeholder and follows a later change of user.
    EXPECT_EQ(cfg_favourites.get_uri(cfg_favourites.get_count() - 1), "lastfm://user/<user>/x/<user>");
    cfg_favourites.clear();
    EXPECT_EQ(count_shown(), 1u);
}

TEST_F(RadioUi, CustomStationKinds) {
    struct row {
        int kind;
        const char *uri, *name;
    };
    // The kind numbers are fixed by this table: 0 to 9, each with its own address and playlist
    // name. Kind 9 takes the value itself for both.
    const row rows[] = {
        {0, "lastfm://artist/V", "V's Skyreel Radio"},
        {1, "lastfm://user/V/personal", "V's personal Skyreel Radio"},
        {2, "lastfm://user/V/playlist", "V's playlist Skyreel Radio"},
        {3, "lastfm://user/V/neighbours", "V's neighbours' Skyreel Radio"},
        {4, "lastfm://user/V/recommended/100", "V's recommended Skyreel Radio"},
        {5, "lastfm://user/V/loved", "V's loved Skyreel Radio"},
        {6, "lastfm://group/V", "Group V's Skyreel Radio"},
        {7, "lastfm://globaltags/V", "Skyreel Radio for tags: V"},
        {8, "lastfm://play/tracks/V", "Skyreel Radio for track IDs: V"},
        {9, "V", "V"},
    };
    for (const row& r : rows) {
        string8 uri, name;
        ASSERT_TRUE(BuildCustomStation(r.kind, "V", uri, name));
        EXPECT_EQ(uri, r.uri);
        EXPECT_EQ(name, r.name);
    }
    string8 uri, name;
    // 10 is the first number past the known kinds and is refused by the return value.
    EXPECT_FALSE(BuildCustomStation(10, "V", uri, name));
    // For kind 9 the value needs the prefix in lower case and at least something after it; the
    // bare prefix is not enough. Other kinds refuse an empty value.
    EXPECT_FALSE(IsCustomStationValueAcceptable(9, "lastfm://"));
    EXPECT_FALSE(IsCustomStationValueAcceptable(9, "LASTFM://x"));
    EXPECT_TRUE(IsCustomStationValueAcceptable(9, "lastfm://x"));
    EXPECT_FALSE(IsCustomStationValueAcceptable(0, ""));
}

TEST_F(RadioUi, CustomStationDialogFromTheMainMenu) {
    // Filled before the dialog opens, to be offered as rows once a kind that takes a user name is
    // selected.
    cfg_history_users.items() = {"carol", "dave"};
    // In these scripts 1001 is the station kind, 1002 the value and 1 the OK button. Only commands
    // that report something add a line to the output, so the selections, focus changes and typing
    // leave no trace in it.
    auto out = run(R"(mainmenu-run Open Skyreel Radio Station/Open a custom station...
dlg-get 1002
dlg-enabled 1
dlg-select 1001 neighbour
dlg-rows 1002
dlg-get 1002
dlg-focus 1002
dlg-get 1002
dlg-enabled 1
dlg-type 1002 bob
dlg-enabled 1
dlg-click 1
echo closed)");
    expect_no_errors(out);
    // The hint changes with the kind and vanishes on focus. OK stays disabled for the hint and for
    // the empty box, and is enabled once "bob" is typed.
    EXPECT_EQ(out, (std::vector<string8>{"1002: <enter an artist name>", "1: disabled", "0: carol", "1: dave", "1002: <enter a Last.fm user>",
                                         "1002: ", "1: disabled", "1: enabled", "closed"}));
    EXPECT_EQ(wait_tuned(), "lastfm://user/bob/neighbours");
    // The new value goes to the front of the list and the older ones move down.
    EXPECT_EQ(cfg_history_users.items(), (std::vector<string8>{"bob", "carol", "dave"}));
    EXPECT_TRUE(wait_playlist("bob's neighbours' Skyreel Radio"));
}

TEST_F(RadioUi, CustomKindPlaceholderHistoryPickAndCancel) {
    cfg_history_artists.items() = {"Cher"};
    // Remembered so that the end of the test can show that Cancel added no favourite.
    size_t favourites = cfg_favourites.get_count();
    auto out = run(R"(mainmenu-run Open Skyreel Radio Station/Open a custom station...
dlg-select 1001 custom
dlg-focus 1002
dlg-get 1002
dlg-enabled 1
dlg-type 1002 x
dlg-enabled 1
dlg-set 1002 http://example.org
dlg-type 1002 y
dlg-enabled 1
dlg-select 1001 artist
dlg-select 1002 Cher
dlg-enabled 1
dlg-close CANCEL
echo closed)");
    expect_no_errors(out);
    EXPECT_EQ(out, (std::vector<string8>{"1002: lastfm://", "1: disabled", "1: enabled", "1: disabled", "1: enabled", "closed"}));
    // Nothing is expected to happen, so there is no event to wait for; the pause gives a station
    // tuned by mistake time to show up in the record.
    run("wait 300");
    EXPECT_EQ(last_tuned(), "");
    EXPECT_EQ(cfg_history_artists.items(), std::vector<string8>{"Cher"});
    EXPECT_EQ(cfg_favourites.get_count(), favourites);
}

// The preferences' "Add new" opens a second dialog while the main menu's one runs: each does its own job.
TEST_F(RadioUi, TwoDialogsAtOnceEachDoTheirOwnJob) {
    // With two dialogs open the commands name the window by its title. The favourite dialog is
    // opened second and finished first, then the custom-station one must still tune its own
    // station.
    auto out = run(R"(mainmenu-run Open Skyreel Radio Station/Open a custom station...
prefs Skyreel Radio
dlg-click "Preferences" 1018
dlg
dlg-select "Add a new favourite station" 1001 global tag
dlg-focus "Add a new favourite station" 1002
dlg-type "Add a new favourite station" 1002 jazz
dlg-click "Add a new favourite station" 1
dlg-rows "Preferences" 1017
dlg-focus "Add a custom Last.fm station" 1002
dlg-type "Add a custom Last.fm station" 1002 Cher
dlg-click "Add a custom Last.fm station" 1
echo closed)");
    expect_no_errors(out);
    EXPECT_NE(joined(out).find("window \"Add a new favourite station\" #32770"), string8::npos) << joined(out);
    // The five defaults take rows 0 to 4, so the new favourite is row 5.
    EXPECT_TRUE(has_line(out, "5: Skyreel Radio for tags: jazz | lastfm://globaltags/jazz")) << joined(out);
    EXPECT_EQ(cfg_favourites.get_name(cfg_favourites.get_count() - 1), "Skyreel Radio for tags: jazz");
    EXPECT_TRUE(cfg_history_tags.items().empty());  // favourite mode leaves the histories alone
    EXPECT_EQ(wait_tuned(), "lastfm://artist/Cher");
    EXPECT_EQ(cfg_history_artists.items(), std::vector<string8>{"Cher"});
    // The same URI again moves the favourite to the end.
    AddFavourite("First", "lastfm://group/Friends of foobar2000");
    // Five defaults and the jazz station make 6. The address was already among them, so the count
    // does not become 7, and the entry takes the new name at index 5.
    EXPECT_EQ(cfg_favourites.get_count(), 6u);
    EXPECT_EQ(cfg_favourites.get_name(5), "First");
}

TEST_F(RadioUi, PasswordIsAppliedAsItsDigestOnly) {
    const string8 stored = "d41d8c98f00b204e9800998ecf8427e1";
    // applied says whether OK had anything to store, replaced whether the stored digest became
    // that of the typed password.
    struct row {
        const char* script;  // between opening the page and OK
        bool applied, replaced;
    };
    // Opening the password box, or setting it to the blanks it already shows, is no change.
    // Changing only the user name applies the page but must keep the stored digest.
    const row rows[] = {
        {"", false, false},
        {"dlg-focus 1002\n", false, false},
        {"dlg-set 1002      \n", false, false},
        {"dlg-set 1001 alice\ndlg-set 1001 alice2\n", true, false},
        {"dlg-focus 1002\ndlg-set 1002 s3cret pass\n", true, true},
    };
    for (const row& r : rows) {
        SetAccountSettings("alice", stored);
        // Signs in first, so that a key of "FAILED" after OK can only come from applying the page.
        ASSERT_TRUE(Handshake());
        // The player's console is shared by the whole suite; from here on only lines added by this
        // row are searched.
        size_t from = g_host->console_out().lines().size();
        auto out = run("prefs Skyreel Radio\ndlg-get 1002\n" + string8(r.script) + "prefs-ok\nprint-console\n");
        expect_no_errors(out);
        // The box shows blanks in place of the stored password, so neither it nor its digest can
        // be read from the page. Index 1 is the line of dlg-get, after the one from opening the
        // page.
        EXPECT_EQ(out[1], "1002:      ");
        EXPECT_EQ(cfg_password_md5.get(), r.replaced ? standard_api_create_t<hasher_md5>()->process_single_string("s3cret pass").to_hex() : stored)
            << r.script;
        // Applying a changed account drops the session; with nothing applied the key from the
        // handshake above stays in use.
        EXPECT_EQ(GetSessionState().key == "FAILED", r.applied) << r.script;
        for (auto& l : out) EXPECT_EQ(l.find("s3cret"), string8::npos) << l;
        auto console = g_host->console_out().lines();
        for (size_t i = from; i < console.size(); i++) EXPECT_EQ(console[i].find("s3cret"), string8::npos);
    }
    EXPECT_EQ(cfg_user_name.get(), "alice");
    // The next request signs in again with the new digest.
    control("reset=1");
    metadb_handle_list fetched;
    abort_callback_dummy abort;
    FetchStationPlaylist("lastfm://artist/Cher", 0, fetched, abort);
    ASSERT_FALSE(requests().empty());
    // The first request has to be the handshake, because the dropped session makes the component
    // sign in before it can tune.
    EXPECT_EQ(path_of(requests()[0]), "/radio/handshake.php");
    EXPECT_EQ(params_of(requests()[0])["passwordmd5"], cfg_password_md5.get());
    // Nor does anything the service was sent or the user was shown.
    for (auto& r : requests()) EXPECT_EQ(r.find("s3cret"), string8::npos) << r;
    for (auto& p : g_host->popups().popups()) EXPECT_EQ((p.title + p.message).find("s3cret"), string8::npos);
    // Nothing the component stores holds the password.
    for (auto& c : g_host->components())
        for (cfg_var_base* v = c->client->get_config_list(); v; v = v->get_next()) {
            // Writes each setting as it would be stored into a buffer and searches the raw bytes,
            // which covers settings this test does not know by name.
            stream_writer_buffer b;
            abort_callback_dummy abort;
            v->get_data_raw(&b, abort);
            EXPECT_EQ(string8(b.m_buffer.begin(), b.m_buffer.end()).find("s3cret"), string8::npos);
        }
}

TEST_F(RadioUi, PageStateFlags) {
    struct row {
        const char* script;
        const char* state;
    };
    // These two are not reset by SetUp and both count towards "resettable", so they need their
    // default values before the table is run.
    cfg_album_art_fallback = AlbumArtFallbackDefault();
    cfg_same_playlist = false;
    // "changed" compares the page with the stored settings, "resettable" compares what the page
    // shows with the defaults. Emptying the user name is therefore changed but no longer
    // resettable, and a box checked and unchecked again adds neither.
    const row rows[] = {
        {"", "state resettable"},  // the user name is set
        {"dlg-set 1001 bob\n", "state changed resettable"},
        {"dlg-set 1001 \n", "state changed"},
        {"dlg-focus 1002\n", "state resettable"},
        {"dlg-set 1002 pw\n", "state changed resettable"},
        {"dlg-set 1005 http://127.0.0.1/x.png\n", "state changed resettable"},
        {"dlg-check 1008 1\n", "state changed resettable"},
        {"dlg-set 1001 \ndlg-focus 1002\ndlg-check 1008 1\ndlg-check 1008 0\n", "state changed"},
    };
    for (const row& r : rows) {
        auto out = run("prefs Skyreel Radio\n" + string8(r.script) + "prefs-state\nprefs-close\n");
        expect_no_errors(out);
        ASSERT_GE(out.size(), 2u);
        // The state is the last line of the output. Cutting at the first comma turns "prefs:
        // Skyreel Radio state resettable, apply disabled, ..." into the part up to "resettable",
        // which is what the table holds.
        EXPECT_EQ(out[out.size() - 1].substr(0, out[out.size() - 1].find(',')), "prefs: Skyreel Radio " + string8(r.state)) << r.script;
    }
    SetAccountSettings("", "");
    auto out = run("prefs Skyreel Radio\nprefs-state\nprefs-close\n");
    EXPECT_EQ(out[1], "prefs: Skyreel Radio state 0, apply disabled, reset disabled");
    cfg_album_art_fallback = "file://C:\\art.png";
    out = run("prefs Skyreel Radio\nprefs-state\nprefs-close\n");
    // One setting away from its default is enough to enable the reset, even without a user name.
    EXPECT_EQ(out[1], "prefs: Skyreel Radio state resettable, apply disabled, reset enabled");
}

TEST_F(RadioUi, FavouritesAreEditedOnThePageAtOnce) {
    // Taken before the edits, so that the identity of the entries can be compared afterwards and
    // not just their texts.
    const lastfm_radio_fav_ptr first = cfg_favourites.get_item(0), last = cfg_favourites.get_item(4);
    // Row 0 is renamed, and an empty name for row 1 is refused. Button 1020 on the first row and
    // 1021 on the last have nowhere to move them and change nothing; 1021 on row 1 then swaps it
    // with row 2.
    auto out = run(R"(prefs Skyreel Radio
dlg-label 1017 0 Mine
dlg-label 1017 1
dlg-select 1017 0
dlg-click 1020
dlg-select 1017 4
dlg-click 1021
dlg-select 1017 1
dlg-click 1021
dlg-rows 1017
prefs-state)");
    expect_no_errors(out);
    EXPECT_EQ(out[1], "label: accepted");
    EXPECT_EQ(out[2], "label: refused");
    EXPECT_EQ(cfg_favourites.get_name(0), "Mine");
    EXPECT_EQ(cfg_favourites.get_uri(0), first->get_uri());
    // Renaming keeps address and GUID, so the entry remains the same favourite under another name.
    EXPECT_EQ(cfg_favourites.get_item(0)->get_guid(), first->get_guid());
    EXPECT_EQ(cfg_favourites.get_name(1), "Your neighbours' Last.fm radio");  // rows 1 and 2 swapped
    EXPECT_EQ(cfg_favourites.get_item(4), last);
    EXPECT_TRUE(has_line(out, "2: Your recommended Last.fm radio | lastfm://user/<user>/recommended/100  *")) << joined(out);
    // The main menu shows the edits without Apply.
    bool renamed = false;
    for (auto& r : host::main_menu_rows(*g_host)) renamed = renamed || r.text == "Mine";
    EXPECT_TRUE(renamed);
    // Remove without a selection does nothing; with one it removes that row.
    run("prefs-close\nprefs Skyreel Radio\ndlg-click 1019");
    EXPECT_EQ(cfg_favourites.get_count(), 5u);
    run("dlg-select 1017 0\ndlg-click 1019");
    EXPECT_EQ(cfg_favourites.get_count(), 4u);
    // The favourites' own Reset asks first.
    out = run("dlg-click 1022\ndlg\ndlg-click \"Restore default favourites?\" 7");
    expect_no_errors(out);
    EXPECT_NE(joined(out).find("window \"Restore default favourites?\" #32770"), string8::npos) << joined(out);
    // Button 7 is the system's number for No and 6 the one for Yes. After No the list must still
    // have the 4 entries left by the removal; after Yes it is back at 5.
    EXPECT_EQ(cfg_favourites.get_count(), 4u);
    run("dlg-click 1022\ndlg-click \"Restore default favourites?\" 6");
    EXPECT_EQ(cfg_favourites.get_count(), 5u);
    EXPECT_EQ(cfg_favourites.get_name(0), "Your personal Last.fm radio");
}

TEST_F(RadioUi, PlayerResetAsksBeforeReplacingTheFavourites) {
    cfg_same_playlist = true;
    cfg_album_art_fallback = "http://127.0.0.1/mine.png";
    // Leaves 4 of the 5 defaults, so the count alone tells whether the favourites were replaced.
    cfg_favourites.remove_at(0);
    // The answer "no" concerns the favourites only: the other fields on the page still go to their
    // defaults.
    auto out = run(R"(prefs Skyreel Radio
prefs-reset no
dlg-get 1001
dlg-get 1002
dlg-get 1005
dlg-get 1008
dlg-get 1023
prefs-state)");
    expect_no_errors(out);
    EXPECT_EQ(cfg_favourites.get_count(), 4u);  // No keeps them
    EXPECT_TRUE(has_line(out, "1001: ")) << joined(out);
    EXPECT_TRUE(has_line(out, "1002:      "));
    EXPECT_TRUE(has_line(out, "1005: " + string8(AlbumArtFallbackDefault())));
    EXPECT_TRUE(has_line(out, "1008: Always use the same playlist for Last.fm radio stations [unchecked]"));
    EXPECT_TRUE(has_line(out, "1023: Click Apply to apply reset preferences."));
    // Nothing is applied until Apply; Cancel keeps the stored values.
    run("prefs-close");
    EXPECT_EQ(cfg_user_name.get(), "alice");
    EXPECT_TRUE(cfg_same_playlist);
    // The second round answers yes and applies, so now the stored settings as well as the
    // favourites have to change.
    out = run("prefs Skyreel Radio\nprefs-reset yes\nprefs-apply");
    EXPECT_EQ(out[1], "question: Restore default favourites?: Are you sure? Clicking 'Yes' will replace your favourites with the defaults.");
    EXPECT_EQ(cfg_favourites.get_count(), 5u);
    EXPECT_EQ(cfg_user_name.get(), "");
    EXPECT_FALSE(cfg_same_playlist);
    EXPECT_EQ(cfg_album_art_fallback.get(), AlbumArtFallbackDefault());
}

TEST_F(RadioUi, InformationTextForOldPlayersAndTheOtherComponent) {
    EXPECT_EQ(PreferencesInformationText(), "");
    g_host->set_version_string("0.9.5.1");
    string8 old = PreferencesInformationText();
    EXPECT_EQ(old.compare(0, 48, "Your version of foobar2000 is 0.9.5.1. Compatibi"), 0) << old;
    for (const char* v : {"0.9.5.2", "1.0", "0.10", "1.6.16"}) {
        g_host->set_version_string(v);
        EXPECT_EQ(PreferencesInformationText(), "") << v;
    }
    for (const char* v : {"0.9.5", "0.9.4.9", "0.9"}) {
        g_host->set_version_string(v);
        EXPECT_NE(PreferencesInformationText(), "") << v;
    }
    g_host->set_version_string("1.0");
    // A name that merely begins like the other component's must not bring up the notice; the full
    // name has to match.
    host::add_fake_component(*g_host, "foo_playback_custom_not");
    EXPECT_EQ(PreferencesInformationText(), "");
    // The added component stays in the shared player for later tests, which is why the picture
    // test looks before adding it again.
    host::add_fake_component(*g_host, "foo_playback_custom");
    auto out = run("prefs Skyreel Radio\ndlg-get 1023\nprefs-close");
    EXPECT_EQ(out[1].compare(0, 55, "1023: You appear to have foo_playback_custom installed."), 0) << out[1];
}

TEST_F(RadioUi, SiteLinkGoesThroughTheShell) {
    run("prefs Skyreel Radio\ndlg-notify 1007 click\ndlg-notify 1007 return\nprefs-close");
    // A click and the Return key send different notifications, and each must open the page once.
    EXPECT_EQ(shell_opened(), (std::vector<string8>{"open \"http://www.skyreel.invalid/join\"", "open \"http://www.skyreel.invalid/join\""}));
}

// The page as the player shows it, with the information text of an old player and the other component,
// which fits its box; the picture is left in the scratch folder to look at.
TEST_F(RadioUi, PreferencesPagePicture) {
    g_host->set_version_string("0.9.5.1");
    if (PreferencesInformationText().find("foo_playback_custom") == string8::npos)
        host::add_fake_component(*g_host, "foo_playback_custom");
    auto out = run("prefs Skyreel Radio");
    expect_no_errors(out);
    host::preferences_window* w = host::find_preferences_window(*g_host);
    // The checks after this use the page's window, so the test has to stop here if there is none.
    ASSERT_TRUE(w && w->page_window());
    HWND info = GetDlgItem(w->page_window(), 1023);
    std::wstring text(4096, L'\0');
    // The call returns the number of characters copied without the closing zero, so this cuts the
    // buffer down to the text.
    text.resize(GetWindowTextW(info, &text[0], 4096));
    EXPECT_NE(text.find(L"foo_playback_custom"), std::wstring::npos);
    RECT box, need;
    GetClientRect(info, &box);
    // Starts from the real box because the measuring below takes the width from it and changes the
    // height to what the wrapped text needs.
    need = box;
    {
        win32::window_dc dc(info);
        // A fresh device context does not carry the control's font, and measuring with another one
        // would give a wrong height.
        win32::selected_object font(dc.get(), (HFONT)SendMessageW(info, WM_GETFONT, 0, 0));
        DrawTextW(dc.get(), text.c_str(), (int)text.size(), &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    }
    // Both rectangles start at 0, so comparing the bottoms compares the heights.
    EXPECT_LE(need.bottom, box.bottom) << "the information text is cut";
    std::wstring file = test_scratch_path(L"pictures") + L"\\radio_preferences.bmp";
    EXPECT_TRUE(test_save_window_bmp(w->hwnd(), file));
    // Puts the newer version back, since the player is shared and SetUp does not do it.
    g_host->set_version_string("1.0");
}
