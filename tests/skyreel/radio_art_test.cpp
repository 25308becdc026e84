// Cover art of radio tracks through the player's album_art_manager, against the fake service's images;
// the protocol type, the version record and the order in which the player meets the services.
#include "radio_test_host.h"
#include "fb/input.h"
#include "album_art_extractor.h"
#include "fake_radio.h"
#include "fb/advconfig.h"
#include "fb/album_art.h"
#include "fb/menus.h"
#include "fb/preferences.h"
#include "fb/playlist.h"
#include "fb/protocol_type.h"
#include "radio_settings.h"
#include "track_info.h"
#include <functional>

namespace {

string8 md5_of(const void* data, size_t size) {
    // The digest comes back as hex text, so two images are compared by their bytes rather than by
    // address, and a failed comparison prints something readable.
    return standard_api_create_t<hasher_md5>()->process_single(data, size).to_hex();
}
string8 md5_of(const string8& s) { return md5_of(s.data(), s.size()); }

string8 image_address(const string8& name) { return "http://" + server() + "/image/" + name; }

// The counter goes into the stream address, so two records made in this file do not share a
// location and an earlier test's record cannot answer for a later one.
int g_next_track = 1;

// A radio track record with this image; its SKYREEL:// location.
string8 add_record(const string8& image) {
    string8 location;
    MakeTrackLocation("http://" + server() + "/stream/art" + std::to_string(g_next_track++) + ".mp3", location);
    InsertTrackInfo(std::make_unique<lastfm_radio_track_info>("Artist", "Album", "Title", "", location.c_str(), image.c_str(),
                                                              "1", "auth", "2", "3", 200.0));
    return location;
}

// The front cover's MD5, or "no art".
string8 front_cover(const string8& location) {
    abort_callback_dummy abort;
    auto inst = standard_api_create_t<album_art_manager>()->instantiate();
    // A manager that will not open the location and one that opens it but has no front cover both
    // read as "no art". Any other exception leaves the function and fails the test, so a network
    // failure has to arrive as one of these two.
    try {
        if (!inst->open(location.c_str(), abort)) return "no art";
        album_art_data_ptr d = inst->query(album_art_ids::cover_front, abort);
        return md5_of(d->get_ptr(), d->get_size());
    } catch (const exception_album_art_not_found&) {
        return "no art";
    }
}

}  // namespace

class RadioArt : public ::testing::Test {
protected:
    // The host leaves its smart pointer here because it has to outlive this function; the raw
    // static pointer owns it until TearDownTestSuite deletes it.
    static void SetUpTestSuite() { s_host = start_radio_host(L"radio_art").release(); }
    static void TearDownTestSuite() {
        delete s_host;
        s_host = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(test_server_port(), 0) << "run through scripts/with-server";
        control("reset=1");
        // Several tests change this setting and leave it changed, so it is put back before each
        // test. It must follow the port check, because the address contains the server's port.
        cfg_album_art_fallback = image_address("fallback.png");
    }
    static host::player_host* s_host;
};
host::player_host* RadioArt::s_host = nullptr;

TEST_F(RadioArt, RecordImageThenFallback) {
    string8 served = md5_of(http_get_bytes("/image/cover.png"));
    string8 fallback = md5_of(http_get_bytes("/image/fallback.png"));
    // If the service sent the same bytes for both names, the checks below could not tell the
    // record's own image from the fallback.
    ASSERT_NE(served, fallback);
    EXPECT_EQ(front_cover(add_record(image_address("cover.png"))), served);
    EXPECT_EQ(front_cover(add_record("")), fallback);
    cfg_album_art_fallback = "";
    EXPECT_EQ(front_cover(add_record("")), "no art");
    EXPECT_EQ(front_cover(add_record(image_address("cover.png"))), served);
}

TEST_F(RadioArt, LocalFallbackIsTheUsersOwnButNeverAStation) {
    std::wstring file = test_scratch_path(L"radio_art") + L"\\fallback.bin";
    // The bytes are no real picture. The test only needs them to come through unchanged, so the
    // extractor must hand over the file's content without decoding it.
    const string8 bytes = "local picture bytes";
    host::write_file_replacing(file, bytes.data(), bytes.size());
    cfg_album_art_fallback = "file://" + fb_utf8(file);
    EXPECT_EQ(front_cover(add_record("")), md5_of(bytes));
    cfg_album_art_fallback = "lastfm://artist/Cher";
    EXPECT_EQ(AlbumArtAddress(add_record("").c_str()), "");
    EXPECT_EQ(front_cover(add_record("")), "no art");
}

TEST_F(RadioArt, ImagesFromTheReplyMustBeWebAddresses) {
    std::wstring file = test_scratch_path(L"radio_art") + L"\\secret.bin";
    const string8 secret = "a local file the reply must not reach";
    host::write_file_replacing(file, secret.data(), secret.size());
    string8 fallback = md5_of(http_get_bytes("/image/fallback.png"));
    const string8 hostile[] = {"file://" + fb_utf8(file), fb_utf8(file), "lastfm://artist/Cher", "\\\\127.0.0.1\\share\\x.jpg",
                               "//127.0.0.1/share/x.jpg", "ftp://127.0.0.1/x.jpg", "http://", ""};
    // The refused values are a file address, a bare path, a station address, two network share
    // forms, an ftp address, an http address without a host and an empty text. For each, the
    // address picked must already be the fallback, and the bytes fetched must agree with it.
    for (const string8& image : hostile) {
        string8 location = add_record(image);
        EXPECT_EQ(AlbumArtAddress(location.c_str()), image_address("fallback.png")) << image;
        EXPECT_EQ(front_cover(location), fallback) << image;
    }
    // Nothing was tuned or signed in to on the way.
    for (auto& r : requests()) EXPECT_EQ(path_of(r).compare(0, 7, "/image/"), 0) << r;
}

TEST_F(RadioArt, RepliesWithoutLengthHugeOrMissing) {
    string8 location = add_record(image_address("odd.png"));
    // The reply mode has to be set before the cover is asked for. The expected bytes are fetched
    // in the same mode, so both sides read a reply that carries no length.
    control("image=nolength");
    EXPECT_EQ(front_cover(location), md5_of(http_get_bytes("/image/odd.png")));
    control("image=missing");
    EXPECT_EQ(front_cover(location), "no art");
    control("image=huge");
    EXPECT_EQ(front_cover(location), "no art");
}

TEST_F(RadioArt, OnlyKnownRadioTracksAreClaimed) {
    // The extractor is created directly instead of being asked for through the player, so
    // is_our_path is tested alone, without the manager's choice between extractors.
    service_impl_single_t<lastfm_radio_album_art_extractor> x;
    string8 location = add_record("");
    EXPECT_TRUE(x.is_our_path(location.c_str(), "mp3LASTFM"));
    // The prefix and the ending are right here, yet the answer is no: the decision rests on a
    // stored record, not on the look of the path.
    EXPECT_FALSE(x.is_our_path("SKYREEL://127.0.0.1/never-seen.mp3LASTFM", ""));
    EXPECT_FALSE(x.is_our_path("file://C:\\music\\a.mp3", "mp3"));
    // Purged records are no longer ours (a later track's arrival drops every earlier one).
    string8 later = add_record("");
    // The purge drops records with a sequence below the given one. Passing the later track's own
    // sequence therefore removes the earlier track and keeps the later one.
    PurgeTrackInfos(FindTrackInfo(later.c_str())->get_sequence());
    EXPECT_FALSE(x.is_our_path(location.c_str(), ""));
    EXPECT_TRUE(x.is_our_path(later.c_str(), ""));
}

TEST_F(RadioArt, ProtocolTypeAndVersionRecord) {
    std::vector<string8> protocols;
    for (auto& p : s_host->all_services<input_protocol_type>()) {
        string8 name, description;
        p->get_protocol_name(name);
        p->get_description(description);
        protocols.push_back(name + ": " + description);
    }
    // Comparing the whole list also proves that the host offers exactly one protocol service; a
    // second registration would fail here.
    EXPECT_EQ(protocols, std::vector<string8>{"lastfm: Last.fm radio"});
    bool found = false;
    for (auto& v : s_host->all_services<componentversion>()) {
        string8 file, name, version, about;
        v->get_file_name(file);
        if (file != "skyreel.dll") continue;
        v->get_component_name(name);
        v->get_component_version(version);
        v->get_about_message(about);
        EXPECT_EQ(name, "Skyreel Radio");
        EXPECT_EQ(version, "0.5.7e");
        EXPECT_EQ(about, "Stream Last.fm radio playlists\nfor foobar2000 v1.0 and newer");
        found = true;
    }
    EXPECT_TRUE(found);
}

// The player meets the services in the reverse of the registration table.
TEST_F(RadioArt, ServicesInRegistrationOrder) {
    const GUID table[] = {advconfig_branch::class_guid,
                          advconfig_entry_checkbox::class_guid,
                          componentversion::class_guid,
                          filesystem::class_guid,
                          playlist_loader::class_guid,
                          input_entry::class_guid,
                          play_callback_static::class_guid,
                          initquit::class_guid,
                          contextmenu_item::class_guid,
                          mainmenu_group::class_guid,
                          mainmenu_commands::class_guid,
                          album_art_extractor::class_guid,
                          input_protocol_type::class_guid,
                          preferences_page::class_guid};
    std::vector<GUID> actual;
    for (auto& s : s_host->list_services())
        if (s.owner == "skyreel.dll") actual.push_back(s.cls);
    std::vector<GUID> expected;
    // The index is unsigned, so the test and the decrement are joined: with 14 entries the body
    // runs with 13 down to 0 and then stops. A condition of i >= 0 would always hold.
    for (size_t i = std::size(table); i-- > 0;)
        if (std::find(actual.begin(), actual.end(), table[i]) != actual.end()) expected.push_back(table[i]);
    // The sizes differ when the component registers a class that the table lacks, or the same
    // class twice. The check must stop the test, because the loop below uses one index for both
    // lists.
    ASSERT_EQ(actual.size(), expected.size()) << "a service of the component is missing from the table";
    for (size_t i = 0; i < actual.size(); i++)
        EXPECT_EQ(host::class_name::lookup(actual[i]), host::class_name::lookup(expected[i])) << "position " << i;
    // The expected list was filtered to the classes actually present, so a service that
    // disappeared would go unnoticed without this fixed count.
    EXPECT_EQ(actual.size(), 14u);
}
