// The radio component's reply scanning, XSPF loading with its track store, and stored settings.
#include "radio_test_host.h"
#include "fb/advconfig.h"
#include "fb/playlist.h"
#include "radio_client.h"
#include "radio_settings.h"
#include "track_info.h"
#include "xspf_loader.h"
#include <cstdio>
#include <iterator>

// ---------------------------------------------------------------------------------------------------------
// Reply lines

TEST(ReplyScanner, Cases) {
    // The whole map is compared, so a key the reply lacks must be absent from the result rather
    // than present with an empty value; only "session=" gives an empty one. The cases also fix
    // that the value starts after the first '=' ("base_url=a=b" gives "a=b"), that a repeated key
    // keeps its last value, that "Session" is not "session", that a '\r' stays in the value and
    // that the last line needs no newline.
    struct test_case {
        const char* text;
        std::map<string8, string8> expected;  // of the keys session, base_url, base_path
    } cases[] = {
        {"session=abc\nbase_url=host\nbase_path=/radio", {{"session", "abc"}, {"base_url", "host"}, {"base_path", "/radio"}}},
        {"session=abc\nbase_path=/radio\n", {{"session", "abc"}, {"base_path", "/radio"}}},
        {"session=abc\r\nbase_url=host\r\nbase_path=/radio", {{"session", "abc\r"}, {"base_url", "host\r"}, {"base_path", "/radio"}}},
        {"no equals sign anywhere\nnor here", {}},
        {"", {}},
        {"session=first\nsession=second\n", {{"session", "second"}}},
        // A line without '=' runs into the next one as a key and matches nothing; the scan goes on.
        {"junk\nsession=abc\nbase_url=h", {{"session", "abc"}, {"base_url", "h"}}},
        {"info=x\nbase_url=a=b\nSession=no\n", {{"base_url", "a=b"}}},
        {"session=\n", {{"session", ""}}},
    };
    for (auto& c : cases) {
        EXPECT_EQ(ScanReplyLines(c.text, {"session", "base_url", "base_path"}), c.expected) << "reply: " << c.text;
    }
}

// Letters, digits and "-_.~" stay as they are; the other bytes become '%' and two upper-case hex
// digits. A space gives "%20", not '+', and encoding goes by byte, so the two UTF-8 bytes C3 A9 of
// one character give "%C3%A9".
TEST(UrlEncode, QueryValues) {
    EXPECT_EQ(UrlEncodeValue("plain-Name_1.2~"), "plain-Name_1.2~");
    EXPECT_EQ(UrlEncodeValue("a&b c\nd=e"), "a%26b%20c%0Ad%3De");
    EXPECT_EQ(UrlEncodeValue("lastfm://group/Friends of foobar2000"), "lastfm%3A%2F%2Fgroup%2FFriends%20of%20foobar2000");
    EXPECT_EQ(UrlEncodeValue("\xC3\xA9+%"), "%C3%A9%2B%25");
}

// ---------------------------------------------------------------------------------------------------------
// Favourites and histories

namespace {
// Runs the variable's own writer into memory, which gives the tests the exact stored form to
// compare, cut short or hand to load_bytes.
std::vector<uint8_t> stored_bytes(cfg_var_base& v) {
    stream_writer_buffer w;
    abort_callback_dummy abort;
    v.get_data_raw(&w, abort);
    return w.m_buffer;
}
// Feeds the bytes to the variable's own reader with their count as the size. Exceptions pass
// through to the caller, which the truncation test depends on.
void load_bytes(cfg_var_base& v, const std::vector<uint8_t>& bytes) {
    stream_reader_memblock r(bytes.data(), bytes.size());
    abort_callback_dummy abort;
    v.set_data_raw(&r, bytes.size(), abort);
}
// Uses EXPECT because ASSERT needs a function returning void; a text that does not parse fails the
// test but still returns a GUID.
GUID guid_of(const char* text) {
    GUID g{};
    EXPECT_TRUE(guid_from_text(text, g)) << text;
    return g;
}
// Each byte has its own value, so a swapped or misplaced byte shows up in the stored form.
const GUID kSampleGuid = {0x01020304, 0x0506, 0x0708, {0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10}};

// Variables of the test's own: configuration variables live as long as the module, like the component's.
lastfm_radio_fav_list favs({0x5e1f0001, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}});
// Loads go into a second variable with its own GUID, so that a load that does nothing cannot pass
// on the values still held by the source.
lastfm_radio_fav_list favs_back({0x5e1f0002, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}});
// Must be empty when the history test begins, since that test adds to it without clearing it
// first. Another test that adds entries here would break its first expectation.
cfg_string_list history({0x5e1f0003, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}});
// Starts out as "", and the digest test first checks that this unset value stores no bytes at all.
cfg_string_protected secret({0x5e1f0004, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}}, "");
cfg_string_protected secret_back({0x5e1f0005, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}}, "");
}  // namespace

// The "<user>" part is expected literally: the list keeps the placeholder, not a name. Order,
// address and GUID of each default are fixed here, so reordering or rewording one fails the test.
TEST(Favourites, DefaultsInOrder) {
    const struct {
        const char* name;
        const char* uri;
        const char* guid;
    } expected[] = {
        {"Your personal Last.fm radio", "lastfm://user/<user>/personal", "{7C283356-AE3C-4B98-9DB3-09FF69234F00}"},
        {"Your recommended Last.fm radio", "lastfm://user/<user>/recommended/100", "{DCD5E16F-C111-475E-9747-C05D7EAEB4FA}"},
        {"Your neighbours' Last.fm radio", "lastfm://user/<user>/neighbours", "{9DE6C512-7A45-433D-A673-CFDA6846A08D}"},
        {"Your playlist Last.fm radio", "lastfm://user/<user>/playlist", "{0AC4BC14-4D11-4AA1-841F-9FE410D55CB9}"},
        {"Friends of foobar2000 Last.fm group", "lastfm://group/Friends of foobar2000", "{338D45F1-2406-43CE-9974-A9CFA036C05C}"},
    };
    // The variable is shared with the other favourites tests, so it is emptied to make the count
    // and positions those of the defaults alone.
    favs.clear();
    favs.ResetFavourites();
    ASSERT_EQ(favs.get_count(), std::size(expected));
    for (size_t i = 0; i < favs.get_count(); i++) {
        EXPECT_EQ(favs.get_name(i), expected[i].name);
        EXPECT_EQ(favs.get_uri(i), expected[i].uri);
        EXPECT_EQ(guid_to_text(favs.get_item(i)->get_guid()), expected[i].guid);
    }
}

// Stored form: a 32-bit little-endian count, then for each favourite the name and the address,
// each as a 32-bit length and its bytes without a terminator, then the 16 bytes of the GUID.
TEST(Favourites, ByteFormRoundTrip) {
    favs.clear();
    favs.add(std::make_shared<lastfm_radio_fav>("", "lastfm://a", kSampleGuid));
    favs.add(std::make_shared<lastfm_radio_fav>("N\xC3\xA9", "u", guid_of("{B7A8D86A-C2C7-4FBA-B5D9-41F4737FB1F0}")));
    std::vector<uint8_t> bytes = stored_bytes(favs);
    // The expected start is written out by hand so that a change made to both writer and reader
    // still fails. The GUID's first three fields are little-endian (0x01020304 gives 4, 3, 2, 1)
    // and its last eight bytes keep their order. It comes to 4 + 4 + 14 + 16 = 38 bytes.
    const uint8_t first[] = {2, 0, 0, 0,                                          // count
                             0, 0, 0, 0,                                          // empty name: length only
                             10, 0, 0, 0, 'l', 'a', 's', 't', 'f', 'm', ':', '/', '/', 'a',  //
                             4, 3, 2, 1, 6, 5, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_GE(bytes.size(), sizeof(first));
    EXPECT_TRUE(std::equal(first, first + sizeof(first), bytes.begin()));
    // The second favourite adds 4 + 3 for its name ('N' and a two-byte character), 4 + 1 for "u"
    // and 16 for the GUID, so 38 + 28 = 66 bytes. Lengths count bytes, not characters.
    EXPECT_EQ(bytes.size(), sizeof(first) + 4 + 3 + 4 + 1 + 16);

    load_bytes(favs_back, bytes);
    ASSERT_EQ(favs_back.get_count(), 2u);
    EXPECT_EQ(favs_back.get_name(0), "");
    EXPECT_EQ(favs_back.get_uri(0), "lastfm://a");
    EXPECT_TRUE(favs_back.get_item(0)->get_guid() == kSampleGuid);
    EXPECT_EQ(favs_back.get_name(1), "N\xC3\xA9");
    // Writing the loaded list again covers what is not checked one by one above, such as the
    // second favourite's address and GUID.
    EXPECT_EQ(stored_bytes(favs_back), bytes);
}

// A load that runs out of data throws, yet keeps the favourites read completely before that point.
// A half-read one is never added.
TEST(Favourites, TruncatedDataKeepsWhatWasRead) {
    favs.clear();
    favs.add(std::make_shared<lastfm_radio_fav>("one", "lastfm://1", kSampleGuid));
    favs.add(std::make_shared<lastfm_radio_fav>("two", "lastfm://2", kSampleGuid));
    std::vector<uint8_t> bytes = stored_bytes(favs);
    // Where the first favourite ends: 4 + 7 + 14 + 16 = 41. The second takes another 37, so the
    // data is 78 bytes long; cuts 0 to 40 must leave no favourite and cuts 41 to 77 exactly one.
    const size_t first_end = 4 + (4 + 3) + (4 + 10) + 16;
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
        EXPECT_THROW(load_bytes(favs_back, part), exception_io) << "cut at " << cut;
        // The same list takes every cut, so these counts also show that a load drops the old
        // contents first, even when it then fails; otherwise the favourites would pile up from cut
        // to cut.
        EXPECT_EQ(favs_back.get_count(), cut >= first_end ? 1u : 0u) << "cut at " << cut;
    }

    // A count far beyond the data, and a count of zero.
    std::vector<uint8_t> bogus(bytes.begin(), bytes.begin() + first_end);
    // The count now reads 0x7fffffff, little-endian, with data for one favourite only. The reader
    // has to stop at the end of the data, not rely on the count.
    bogus[0] = 0xff, bogus[1] = 0xff, bogus[2] = 0xff, bogus[3] = 0x7f;
    EXPECT_THROW(load_bytes(favs_back, bogus), exception_io);
    EXPECT_EQ(favs_back.get_count(), 1u);
    // Zero is a valid count: nothing is thrown, and the favourite left by the load above goes.
    load_bytes(favs_back, {0, 0, 0, 0});
    EXPECT_EQ(favs_back.get_count(), 0u);
}

// Entries are matched by exact case. After "a", "b", "A" the list is A, b, a; adding "a" again
// moves it to the front instead of repeating it, which gives a, A, b.
TEST(Histories, MostRecentFirstAtMostTwenty) {
    AddToHistory(history, "a");
    AddToHistory(history, "b");
    AddToHistory(history, "A");
    AddToHistory(history, "a");
    EXPECT_EQ(history.items(), (std::vector<string8>{"a", "A", "b"}));

    // Starts the limit check from an empty list, so that the twenty survivors are v2 to v21 alone.
    history.items().clear();
    for (int i = 1; i <= 21; i++) AddToHistory(history, "v" + std::to_string(i));
    ASSERT_EQ(history.items().size(), 20u);
    EXPECT_EQ(history.items().front(), "v21");
    EXPECT_EQ(history.items().back(), "v2");  // v1, the oldest, went
    // Re-adding an entry of a full list moves it and pushes nothing out: the size stays 20 and the
    // former first, v21, becomes second.
    AddToHistory(history, "v10");
    EXPECT_EQ(history.items().size(), 20u);
    EXPECT_EQ(history.items()[0], "v10");
    EXPECT_EQ(history.items()[1], "v21");
}

// Follows one digest through the stored form: nothing stored while unset, no readable trace of it
// once set, and the same text back after a load.
TEST(PasswordDigest, StoredProtected) {
    const string8 digest = "5f4dcc3b5aa765d61d8327deb882cf99";
    EXPECT_TRUE(stored_bytes(secret).empty());
    secret = digest;
    std::vector<uint8_t> bytes = stored_bytes(secret);
    ASSERT_FALSE(bytes.empty());
    // Built from iterators, so zero bytes among the stored ones do not end the search early.
    string8 as_text(bytes.begin(), bytes.end());
    EXPECT_EQ(as_text.find(digest), string8::npos);
    // Looks for the first eight digits too, since a digest stored in clear but broken up would
    // slip past the search for the whole text.
    EXPECT_EQ(as_text.find(digest.substr(0, 8)), string8::npos);

    load_bytes(secret_back, bytes);
    EXPECT_EQ(secret_back.get(), digest);

    // A value stored in clear by an older version still reads; a damaged protected one reads as empty.
    load_bytes(secret_back, std::vector<uint8_t>(digest.begin(), digest.end()));
    EXPECT_EQ(secret_back.get(), digest);
    // Half of the protected bytes cannot be turned back into the value. The variable still holds
    // the digest from the load before, so the empty result also shows that a failed load does not
    // leave the old value standing.
    std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + bytes.size() / 2);
    load_bytes(secret_back, damaged);
    EXPECT_EQ(secret_back.get(), "");
}

// ---------------------------------------------------------------------------------------------------------
// With the player

namespace {
// What the purge asked the playlists to drop: the locations of a playlist holding the given tracks that
// are gone from it.
std::vector<string8> dropped_from(size_t p, const metadb_handle_list& tracks) {
    // Looks up each track in the playlist as it is now. The result follows the order of the given
    // tracks and names a location once even if several tracks share it, so callers can compare it
    // with a fixed list.
    auto pm = standard_api_create_t<playlist_manager>();
    std::vector<string8> out;
    for (auto& t : tracks) {
        size_t at;
        if (!pm->playlist_find_item(p, t, at) && std::find(out.begin(), out.end(), t->get_path()) == out.end())
            out.push_back(t->get_path());
    }
    return out;
}
}  // namespace

// The tests share one player host, started before the first of them and deleted after the last, so
// track records and what the player knows of a location carry over from test to test. Tests
// therefore use fresh addresses and remove the playlists they make.
class RadioPlayer : public ::testing::Test {
protected:
    // The host is held by a plain pointer and deleted in TearDownTestSuite, so it ends at a known
    // point instead of during the destruction of statics at exit.
    static void SetUpTestSuite() { s_host = start_radio_host(L"radio_store").release(); }
    static void TearDownTestSuite() {
        delete s_host;
        s_host = nullptr;
    }
    void SetUp() override {
        // A new watch for each test, made once the suite's host exists, because it refers to that
        // host.
        m_out = std::make_unique<output_watch>(*s_host);
    }

    struct loaded {
        metadb_handle_list tracks;
        std::vector<string8> console;
    };
    // Reads a reply from memory through the component's XSPF reader; the address only names the
    // source. The callback adds to out.tracks by reference. The skip has to come before the read,
    // so that the console lines are those of this load alone.
    loaded load(const string8& reply) {
        loaded out;
        lastfm_radio_playlist_loader_callback callback(out.tracks);
        abort_callback_dummy abort;
        m_out->skip();
        ReadXspfPlaylist("http://service/radio/xspf.php", memory_reply(reply), callback, abort);
        out.console = m_out->console();
        return out;
    }
    // A reply as the service sends it, with its own declaration.
    static string8 playlist(const string8& tracks) {
        // The tracks go in as raw XML: an ampersand in an address has to be written "&amp;" by the
        // caller. The namespace declaration covers the "lastfm:" elements some tests use.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist version=\"1\" xmlns:lastfm=\"http://example\">"
               "<title>t</title><trackList>" + tracks + "</trackList></playlist>";
    }
    // A location no earlier test used, so the player knows nothing of its track yet.
    static string8 fresh_address(const char* tail = ".mp3") {
        // The counter runs for the whole process, so no two calls give the same address, whichever
        // tests run.
        static int n = 0;
        return "http://audio.example/" + std::to_string(++n) + tail;
    }
    // Returns what the player itself holds for the track, as opposed to the component's own record
    // from FindTrackInfo.
    static file_info info_of(const metadb_handle_ptr& track) {
        file_info info;
        track->get_info(info);
        return info;
    }

    static host::player_host* s_host;
    std::unique_ptr<output_watch> m_out;
};
host::player_host* RadioPlayer::s_host = nullptr;

// The scheme is matched by case and exactly: "https", "HTTP" and "ftp" are turned down just like
// an empty or absent location. Turned-down tracks are still logged.
TEST_F(RadioPlayer, EveryTrackElementLoggedOnlyHttpLocationsAccepted) {
    string8 ok = fresh_address("/a.mp3?x=1&amp;y=2");
    auto r = load(playlist("<track><location>" + ok + "</location><creator>C</creator><album>A</album><title>T</title></track>"
                           "<comment>between</comment>"
                           "<track><location>https://audio.example/b.mp3</location><title>secure</title></track>"
                           "<track><location>HTTP://audio.example/c.mp3</location></track>"
                           "<track><location></location></track>"
                           "<track><title>no location</title></track>"
                           "<track><location>ftp://audio.example/d.mp3</location></track>"));
    ASSERT_EQ(r.tracks.size(), 1u);
    string8 expected = "SKYREEL" + ok.substr(4, ok.find("&amp;") - 4) + "&y=2LASTFM";
    EXPECT_EQ(r.tracks[0]->get_path(), expected);
    EXPECT_TRUE(ContainsTrackInfo(expected.c_str()));
    EXPECT_FALSE(ContainsTrackInfo("SKYREEL://audio.example/b.mp3LASTFM"));
    // Seven lines for six tracks: the comment element after the first track is logged as well, as
    // the second line, with empty fields. Missing fields leave the brackets and the dash in place.
    std::vector<string8> console = {
        "Skyreel Radio: Retrieved track \"C [A] - T\"",       "Skyreel Radio: Retrieved track \" [] - \"",
        "Skyreel Radio: Retrieved track \" [] - secure\"",    "Skyreel Radio: Retrieved track \" [] - \"",
        "Skyreel Radio: Retrieved track \" [] - \"",          "Skyreel Radio: Retrieved track \" [] - no location\"",
        "Skyreel Radio: Retrieved track \" [] - \"",
    };
    EXPECT_EQ(r.console, console);
}

// The fields of a reply end up in two places, both checked here: the information the player keeps
// for the handle, and the component's record found by location. The duration is in milliseconds in
// the reply and in seconds in both, so 215500 gives 215.5.
TEST_F(RadioPlayer, TrackInformationRecordAndHint) {
    string8 address = fresh_address();
    auto r = load(playlist("<track><location>" + address + "</location><title>Title</title><id>42</id><album>Album</album>"
                           "<creator>Artist</creator><duration>215500</duration><image>http://img.example/c.jpg</image>"
                           "<lastfm:trackauth>ta</lastfm:trackauth><lastfm:albumId>al</lastfm:albumId>"
                           "<lastfm:artistId>ar</lastfm:artistId></track>"));
    ASSERT_EQ(r.tracks.size(), 1u);
    file_info info = info_of(r.tracks[0]);
    EXPECT_STREQ(info.meta_get("artist", 0), "Artist");
    EXPECT_STREQ(info.meta_get("album", 0), "Album");
    EXPECT_STREQ(info.meta_get("title", 0), "Title");
    EXPECT_STREQ(info.info_get("lastfm:trackauth"), "ta");
    EXPECT_STREQ(info.info_get("lastfm:trackId"), "42");
    EXPECT_STREQ(info.info_get("lastfm:albumId"), "al");
    EXPECT_STREQ(info.info_get("lastfm:artistId"), "ar");
    EXPECT_STREQ(info.info_get("lastfm:imageURL"), "http://img.example/c.jpg");
    EXPECT_DOUBLE_EQ(info.get_length(), 215.5);

    auto rec = FindTrackInfo(r.tracks[0]->get_path());
    ASSERT_TRUE(rec.has_value());
    EXPECT_EQ(rec->get_creator(), "Artist");
    // The reply has no comment element; the record gives an empty text for it.
    EXPECT_EQ(rec->get_comment(), "");
    EXPECT_EQ(rec->get_image(), "http://img.example/c.jpg");
    EXPECT_EQ(rec->get_track_id(), "42");
    EXPECT_EQ(rec->get_trackauth(), "ta");
    EXPECT_EQ(rec->get_album_id(), "al");
    EXPECT_EQ(rec->get_artist_id(), "ar");
    EXPECT_DOUBLE_EQ(rec->get_duration(), 215.5);

    // A track without fields sets none: empty values never replace what the player knows.
    auto again = load(playlist("<track><location>" + address + "</location></track>"));
    ASSERT_EQ(again.tracks.size(), 1u);
    // The second reply has the same address and so reaches the same handle, whose title from the
    // first load has to survive.
    EXPECT_STREQ(info_of(again.tracks[0]).meta_get("title", 0), "Title");
}

TEST_F(RadioPlayer, Durations) {
    // Milliseconds in, seconds out. The leading digits count and the rest is ignored, so "12abc"
    // is 12 ms or 0.012 s; a negative, unreadable, empty or absent duration gives 0 and does not
    // cost the track.
    const struct {
        const char* element;
        double seconds;
    } cases[] = {
        {"<duration>215000</duration>", 215.0}, {"<duration>1234</duration>", 1.234}, {"<duration>12abc</duration>", 0.012},
        {"<duration>-5</duration>", 0.0},       {"<duration>abc</duration>", 0.0},    {"<duration></duration>", 0.0},
        {"", 0.0},
    };
    for (auto& c : cases) {
        // Each case needs an address of its own: empty values do not replace known ones, so on a
        // reused address a length from an earlier case could hide a wrong result.
        auto r = load(playlist("<track><location>" + fresh_address() + "</location>" + c.element + "</track>"));
        ASSERT_EQ(r.tracks.size(), 1u) << c.element;
        EXPECT_DOUBLE_EQ(FindTrackInfo(r.tracks[0]->get_path())->get_duration(), c.seconds) << c.element;
        EXPECT_DOUBLE_EQ(info_of(r.tracks[0]).get_length(), c.seconds) << c.element;
    }
}

// The location form, made and recognised in one place: the input, the album-art extractor and the
// station playlists' takeover all go by it.
TEST(TrackLocation, MadeFromHttpAddressesAndRecognised) {
    // "SKYREEL" takes the place of "http" and "LASTFM" is put at the end; port and query stay
    // untouched in between.
    struct {
        const char* address;
        const char* location;  // nullptr: not accepted
    } made[] = {
        {"http://h/a.mp3", "SKYREEL://h/a.mp3LASTFM"},
        {"http://h:8080/a.mp3?sid=1&x=2", "SKYREEL://h:8080/a.mp3?sid=1&x=2LASTFM"},
        {"https://h/a.mp3", nullptr},
        {"HTTP://h/a.mp3", nullptr},
        {"", nullptr},
    };
    for (auto& c : made) {
        string8 out;
        EXPECT_EQ(MakeTrackLocation(c.address, out), c.location != nullptr) << c.address;
        // The output is looked at only after success; callers should not count on its contents
        // when the address was refused.
        if (c.location) {
            EXPECT_EQ(out, c.location);
            EXPECT_TRUE(IsTrackLocation(out.c_str()));
        }
    }
    // The near misses matter most: lower case fails although the ending is right, and a single
    // slash after the colon fails although the name is right.
    for (const char* other : {"skyreel://h/a.mp3LASTFM", "SKYREEL:/h/a", "http://h/a.mp3", "file://C:\\x.mp3", ""})
        EXPECT_FALSE(IsTrackLocation(other)) << other;
    // A null pointer is a permitted argument and simply is not a track location.
    EXPECT_FALSE(IsTrackLocation(nullptr));
    // Known: the form and a record in the store.
    string8 location;
    MakeTrackLocation("http://store.example/known.mp3", location);
    // The form alone is not enough: the location is well made, but nothing is stored under it
    // until the next step.
    EXPECT_FALSE(IsKnownTrackLocation(location.c_str()));
    // The record is moved into the store, which owns it from here on; its fifth argument is the
    // location it is found by.
    InsertTrackInfo(std::make_unique<lastfm_radio_track_info>("A", "", "T", nullptr, location.c_str(), nullptr, nullptr, nullptr, nullptr,
                                                              nullptr, 1.0));
    EXPECT_TRUE(IsKnownTrackLocation(location.c_str()));
    // The store knows the location itself, so one extra character in front must already make the
    // lookup fail.
    EXPECT_FALSE(IsKnownTrackLocation(("x" + location).c_str()));
}

// Replies laid out over several lines: the text of each field loses its surrounding white space and keeps
// single spaces inside.
TEST_F(RadioPlayer, WhiteSpaceInFieldsCollapses) {
    // The location is padded with line breaks and spaces, and has to be trimmed before its scheme
    // is tested or the track would be refused. The creator holds nothing but a line break and
    // comes out empty.
    string8 address = fresh_address();
    auto r = load(playlist("<track>\n  <location>\n    " + address + "\n  </location>\n"
                           "  <title>  Two\n\t words  </title>\n  <creator>\n</creator>\n"
                           "  <duration> 215000 </duration>\n"
                           "  <link rel=\"page\">\n    http://www.example/page\n  </link>\n</track>\n"));
    ASSERT_EQ(r.tracks.size(), 1u);
    string8 location = "SKYREEL" + address.substr(4) + "LASTFM";
    EXPECT_EQ(r.tracks[0]->get_path(), location);
    auto rec = FindTrackInfo(location.c_str());
    ASSERT_TRUE(rec.has_value());
    EXPECT_EQ(rec->get_title(), "Two words");
    EXPECT_EQ(rec->get_creator(), "");
    EXPECT_DOUBLE_EQ(rec->get_duration(), 215.0);
    EXPECT_EQ(rec->get_links(), (std::vector<string8>{"page", "http://www.example/page"}));
    EXPECT_EQ(r.console, std::vector<string8>{"Skyreel Radio: Retrieved track \" [] - Two words\""});
}

TEST_F(RadioPlayer, Links) {
    // Position decides for extension elements: the one ahead of the links is left out, the one
    // behind them counts, with its application attribute as the name. A link without rel is
    // skipped, one with rel but no text is kept with an empty address, and the duration in between
    // does not end the list.
    auto r = load(playlist("<track><location>" + fresh_address() + "</location>"
                           "<extension application=\"before\">not counted</extension>"
                           "<link rel=\"page\">http://www.example/page</link>"
                           "<link>no attribute</link>"
                           "<link rel=\"empty\"/>"
                           "<duration>1000</duration>"
                           "<extension application=\"after\">counted</extension></track>"));
    ASSERT_EQ(r.tracks.size(), 1u);
    auto rec = FindTrackInfo(r.tracks[0]->get_path());
    EXPECT_EQ(rec->get_link_count(), 3u);
    // Links are a flat list of name and address in turn, so three links make six strings.
    EXPECT_EQ(rec->get_links(), (std::vector<string8>{"page", "http://www.example/page", "empty", "", "after", "counted"}));
}

// Loading a location twice makes two records but one player handle, and lookups find the later
// record. Purging the earlier record must then leave the location alone, because the later one
// still stands for it.
TEST_F(RadioPlayer, DuplicateLocationThenPurge) {
    string8 address = fresh_address();
    auto r = load(playlist("<track><location>" + address + "</location><title>earlier</title></track>"
                           "<track><location>" + fresh_address() + "</location></track>"
                           "<track><location>" + address + "</location><title>later</title></track>"));
    ASSERT_EQ(r.tracks.size(), 3u);
    string8 dup = r.tracks[0]->get_path(), other = r.tracks[1]->get_path();
    EXPECT_TRUE(r.tracks[0] == r.tracks[2]);  // one player handle per location
    auto later = FindTrackInfo(dup.c_str());
    ASSERT_EQ(later->get_title(), "later");
    uint32_t later_seq = later->get_sequence();
    uint32_t other_seq = FindTrackInfo(other.c_str())->get_sequence();
    // Records are numbered in loading order: if the earlier one is n, the middle one is n + 1 and
    // the later one n + 2.
    EXPECT_EQ(other_seq + 1, later_seq);

    // Purging up to the later record drops the earlier one and the middle one; the later record keeps
    // the map entry and its playlist entries.
    auto pm = standard_api_create_t<playlist_manager>();
    size_t p = pm->create_playlist("purge", SIZE_MAX);
    pm->playlist_add_items(p, r.tracks, false);
    size_t before = CountTrackInfos();
    // The limit is exclusive: records numbered below it go, the one with exactly this number
    // stays.
    PurgeTrackInfos(later_seq);
    auto removed = dropped_from(p, r.tracks);
    EXPECT_EQ(std::count(removed.begin(), removed.end(), dup), 0);
    EXPECT_EQ(std::count(removed.begin(), removed.end(), other), 1);
    EXPECT_FALSE(ContainsTrackInfo(other.c_str()));
    ASSERT_TRUE(ContainsTrackInfo(dup.c_str()));
    EXPECT_EQ(FindTrackInfo(dup.c_str())->get_title(), "later");
    // At least two fewer, not exactly two: records left by earlier tests have lower numbers and go
    // in the same purge.
    EXPECT_LE(CountTrackInfos(), before - 2);

    // One higher takes in the later record too. Nothing newer exists, so the store ends up empty
    // and the location leaves the playlist in both places it stood.
    PurgeTrackInfos(later_seq + 1);
    EXPECT_EQ(dropped_from(p, r.tracks), (std::vector<string8>{dup, other}));
    pm->remove_playlist(p);
    EXPECT_FALSE(ContainsTrackInfo(dup.c_str()));
    EXPECT_EQ(CountTrackInfos(), 0u);
}

TEST_F(RadioPlayer, MalformedOrEmptyRepliesGiveNothing) {
    // Several replies hold a complete, acceptable track and are spoilt only around it, by a cut or
    // misspelt closing tag or a wrong root. None may deliver that track, so no track is handed
    // over before the whole document has parsed. An "item" in place of the track gives nothing
    // either, not even a console line.
    const char* replies[] = {
        "",
        "not xml at all",
        "<playlist>",
        "<playlist><trackList><track><location>http://audio.example/1.mp3</location></track",
        "<playlist><trackList><track><location>http://audio.example/1.mp3</location></track></trackList></playlis>",
        "<other><trackList><track><location>http://audio.example/1.mp3</location></track></trackList></other>",
        "<playlist><trackList></trackList></playlist>",
        "<playlist><trackList><item><location>http://audio.example/1.mp3</location></item></trackList></playlist>",
        "\x01\x02<\xff\xfe",
    };
    for (const char* reply : replies) {
        // A bad reply is not an error to the caller: the read returns normally with nothing added,
        // and an exception here would fail the test.
        auto r = load(reply);
        EXPECT_TRUE(r.tracks.empty()) << reply;
        EXPECT_TRUE(r.console.empty()) << reply;
    }
}

TEST_F(RadioPlayer, PlayerPicksTheLoaderByContentType) {
    string8 reply = playlist("<track><location>" + fresh_address() + "</location></track>");
    abort_callback_dummy abort;
    metadb_handle_list tracks;
    lastfm_radio_playlist_loader_callback callback(tracks);
    // The wrapper changes the content type the player sees, while the data stays the same; that
    // type is what leads the player to this component's loader, as the address has no playlist
    // extension to go by.
    file_ptr wrapped = fb_new<file_lastfm_radio>(memory_reply(reply, "text/xml"));
    playlist_loader::g_load_playlist_filehint(wrapped, "http://service/radio/xspf.php?sk=1", callback, abort);
    EXPECT_EQ(tracks.size(), 1u);

    // The same reply without our content type is not ours.
    EXPECT_THROW(playlist_loader::g_load_playlist_filehint(memory_reply(reply, "text/xml"), "http://service/radio/xspf.php",
                                                           callback, abort),
                 exception_io_data);
}

TEST_F(RadioPlayer, ReadingFailures) {
    metadb_handle_list tracks;
    lastfm_radio_playlist_loader_callback callback(tracks);
    string8 reply = playlist("<track><location>" + fresh_address() + "</location></track>");

    abort_callback_impl aborted;
    // Aborted before the call, so the read has to check the callback itself even though the data
    // is at hand in memory.
    aborted.abort();
    EXPECT_THROW(ReadXspfPlaylist("http://service/x", memory_reply(reply), callback, aborted), exception_aborted);

    abort_callback_dummy abort;
    // The spaces alone fill the limit and the surrounding XML goes past it. The document is well
    // formed, so only its size can cause the refusal, which is an exception and not the silent
    // empty result of a malformed reply.
    string8 huge = playlist(string8(kMaxPlaylistReply, ' '));
    EXPECT_THROW(ReadXspfPlaylist("http://service/x", memory_reply(huge), callback, abort), exception_io_data);
    EXPECT_TRUE(tracks.empty());
}

// The GUID depends on the address alone: another name gives the same GUID, while "cher" for "Cher"
// gives a different one because the bytes are hashed without folding case.
TEST_F(RadioPlayer, FavouriteGuidIsTheMd5OfItsAddress) {
    auto a = NewFavourite("Cher", "lastfm://artist/Cher/similarartists");
    auto b = NewFavourite("Another name", "lastfm://artist/Cher/similarartists");
    hasher_md5_result expected;
    const char* hex = "6bb6a3efaa70c01f689548f2d095d272";  // md5 of the address
    // Turns each pair of hex digits into one byte, in order: "6b" at position 0 gives 0x6b in
    // m_data[0].
    for (int i = 0; i < 16; i++) expected.m_data[i] = (uint8_t)std::stoi(string8(hex + 2 * i, 2), nullptr, 16);
    EXPECT_TRUE(a->get_guid() == expected.as_guid());
    EXPECT_TRUE(b->get_guid() == a->get_guid());
    EXPECT_FALSE(NewFavourite("Cher", "lastfm://artist/cher/similarartists")->get_guid() == a->get_guid());
}

TEST_F(RadioPlayer, AdvancedSettingsRegistered) {
    service_enum_t<advconfig_entry_checkbox> boxes;
    service_ptr_t<advconfig_entry_checkbox> box;
    // Takes the first checkbox the service list offers, so the checks below hold only while no
    // other one is registered ahead of it.
    ASSERT_TRUE(boxes.first(box));
    string8 name;
    box->get_name(name);
    EXPECT_EQ(name, "Set playback order to 'Default' and disable 'Playback Follows Cursor' when playing Last.fm radio.");
    EXPECT_EQ(guid_to_text(box->get_guid()), "{072894FB-0FAB-4B43-9306-EA7C7818045D}");
    EXPECT_EQ(guid_to_text(box->get_parent()), "{942677F5-323A-4744-9B53-AB6082A98DE8}");
    // Off unless the user turns it on; the restart test sets it later, after this suite's host has
    // gone.
    EXPECT_FALSE(box->get_state());

    service_enum_t<advconfig_branch> branches;
    service_ptr_t<advconfig_branch> branch;
    ASSERT_TRUE(branches.first(branch));
    branch->get_name(name);
    EXPECT_EQ(name, "Skyreel Radio");
    EXPECT_EQ(guid_to_text(branch->get_parent()), "{35365484-CC58-4926-97E1-5E63F3ABB9E2}");
}

TEST_F(RadioPlayer, VersionRecord) {
    service_enum_t<componentversion> versions;
    service_ptr_t<componentversion> v;
    ASSERT_TRUE(versions.first(v));
    string8 name, version, about;
    v->get_component_name(name);
    v->get_component_version(version);
    v->get_about_message(about);
    EXPECT_EQ(name, "Skyreel Radio");
    EXPECT_EQ(version, "0.5.7e");
    EXPECT_EQ(about, "Stream Last.fm radio playlists\nfor foobar2000 v1.0 and newer");
}

// The service is gone: out of the box nothing may reach a real host (the sign-in carries the password digest).
TEST(ServiceHosts, DefaultsNeverResolve) {
    // The length is tested first because s.size() - n would wrap around for a text shorter than
    // the ending.
    auto ends_with = [](const string8& s, const char* tail) {
        size_t n = strlen(tail);
        return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
    };
    // With the variable set, the host is the one chosen for the run, such as a fake service, and
    // says nothing about the default.
    if (!getenv("SKYREEL_HANDSHAKE_HOST")) {
        EXPECT_TRUE(ends_with(GetHandshakeHost(), ".invalid")) << GetHandshakeHost();
    }
    string8 art = default_album_art_url;
    ASSERT_EQ(art.rfind("http://", 0), 0u);
    EXPECT_TRUE(ends_with(art.substr(0, art.find('/', 7)), ".invalid")) << art;
}

// ---------------------------------------------------------------------------------------------------------

TEST(StoredSettings, SurviveARestart) {
    const string8 digest = "0123456789abcdef0123456789abcdef";
    const GUID order = guid_of("{841C53E3-666A-4C59-B1A3-83131A2BB34A}");
    std::wstring cfg_path;
    {
        auto h = start_radio_host(L"radio_restart");
        // The path is fetched while the host is alive, because the file is read after the host has
        // gone.
        cfg_path = h->config_file("skyreel.dll");
        cfg_user_name = "listener";
        cfg_password_md5 = digest;
        cfg_album_art_fallback = "file://C:\\art\\none.png";
        cfg_saved_playback_order = order;
        cfg_follow_cursor_disabled = true;
        cfg_same_playlist = true;
        cfg_favourites.clear();
        cfg_favourites.add(std::make_shared<lastfm_radio_fav>("Mine", "lastfm://user/<user>/loved", kSampleGuid));
        AddToHistory(cfg_history_artists, "Cher");
        AddToHistory(cfg_history_users, "someone");
        AddToHistory(cfg_history_groups, "group");
        AddToHistory(cfg_history_tags, "rock");
        AddToHistory(cfg_history_track_ids, "1,2,3");
        AddToHistory(cfg_history_custom, "lastfm://tag/jazz");
        advconfig_default_order_checkbox.set(true);
    }  // quitting saves

    string8 saved;
    if (FILE* f = _wfopen(cfg_path.c_str(), L"rb")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), f)) > 0) saved.append(buf, n);
        fclose(f);
    }
    ASSERT_FALSE(saved.empty());
    // The digest must not be readable in the file. The user name below is expected in clear, which
    // shows that the right file was read and that the search could have found the digest.
    EXPECT_EQ(saved.find(digest), string8::npos);
    EXPECT_NE(saved.find("listener"), string8::npos);

    // The settings are variables of the module and outlive the host, so they still hold the values
    // just saved. Each is set to something else here; without that the checks after the restart
    // would pass even if nothing were loaded.
    cfg_user_name = "";
    cfg_password_md5 = "";
    cfg_album_art_fallback = default_album_art_url;
    cfg_saved_playback_order = GUID{};
    cfg_follow_cursor_disabled = false;
    cfg_same_playlist = false;
    // Puts the five defaults back, so the count of one after the restart shows that loading
    // replaces the list instead of adding to it.
    cfg_favourites.ResetFavourites();
    for (cfg_string_list* l : {&cfg_history_artists, &cfg_history_users, &cfg_history_groups, &cfg_history_tags,
                               &cfg_history_track_ids, &cfg_history_custom})
        l->items().clear();
    advconfig_default_order_checkbox.set(false);

    auto h = start_radio_host(L"radio_restart", false, false);  // as stored, before the start hook
    EXPECT_EQ(cfg_user_name.get(), "listener");
    EXPECT_EQ(cfg_password_md5.get(), digest);
    EXPECT_EQ(cfg_album_art_fallback.get(), "file://C:\\art\\none.png");
    EXPECT_TRUE(cfg_saved_playback_order.get() == order);
    EXPECT_TRUE(cfg_follow_cursor_disabled);
    EXPECT_TRUE(cfg_same_playlist);
    ASSERT_EQ(cfg_favourites.get_count(), 1u);
    EXPECT_EQ(cfg_favourites.get_uri(0), "lastfm://user/<user>/loved");
    EXPECT_EQ(cfg_history_artists.items(), std::vector<string8>{"Cher"});
    EXPECT_EQ(cfg_history_users.items(), std::vector<string8>{"someone"});
    EXPECT_EQ(cfg_history_groups.items(), std::vector<string8>{"group"});
    EXPECT_EQ(cfg_history_tags.items(), std::vector<string8>{"rock"});
    EXPECT_EQ(cfg_history_track_ids.items(), std::vector<string8>{"1,2,3"});
    EXPECT_EQ(cfg_history_custom.items(), std::vector<string8>{"lastfm://tag/jazz"});
    EXPECT_TRUE(advconfig_default_order_checkbox.get());
}
