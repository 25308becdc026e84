// The radio web-service client against the fake service (fake_radio_server.py), through the stand-in
// player's http:// filesystem and playlist loading.
#include "radio_test_host.h"
#include "fake_radio.h"
#include "fb/text_file.h"
#include "radio_client.h"
#include "radio_settings.h"
#include "track_info.h"
#include <chrono>
#include <thread>

namespace {

const char kDigest[] = "d41d8c98f00b204e9800998ecf8427e1";
const char kStation[] = "lastfm://artist/Cher/similarartists";
// The tests compare this text as a whole, so a change of wording in the client has to be made here
// too. It is the one message for refused, unreachable, oversized and late sign-ins.
const char kSignInPopup[] = "Error retrieving Last.fm radio playlist: Please check your username, password, or Internet connection.";

// Only whole lines count. A line that merely contains the text is not a match.
size_t count_of(const std::vector<string8>& lines, const string8& line) { return std::count(lines.begin(), lines.end(), line); }

}  // namespace

class RadioService : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_host = start_radio_host(L"radio_client").release();
        SetHandshakeHost(server());
    }
    static void TearDownTestSuite() {
        delete s_host;
        s_host = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(test_server_port(), 0) << "run through scripts/with-server";
        // The host name is set again before every test because one test points it at a dead port
        // and does not put it back.
        SetHandshakeHost(server());
        control("reset=1");
        // The session belongs to the client, not to the service, so resetting the service alone
        // would leave the old key in use. With both reset, the first fetch of a test has to sign
        // in.
        ResetSession();
        SetAccountSettings("listener", kDigest);
        // The watch hands out output once: a second reading of the console or the popups returns
        // only what came after the first. A new watch for each test keeps the previous test's
        // messages out.
        m_out = std::make_unique<output_watch>(*s_host);
    }
    // A test that stops early may leave the service holding back a reply; this lets it go before
    // the next test starts.
    void TearDown() override { control("release=1"); }

    struct fetched {
        // Failure is the starting value, so a fetch that ends in an exception before the result is
        // assigned still counts as failed.
        bool failed = true;
        metadb_handle_list tracks;
    };
    fetched fetch(const string8& uri, int quiet = 0) {
        abort_callback_dummy abort;
        return fetch(uri, quiet, abort);
    }
    fetched fetch(const string8& uri, int quiet, abort_callback& abort) {
        fetched r;
        // FetchStationPlaylist returns true for failure, which is why its result goes straight
        // into this field. The tracks arrive through the list passed by reference.
        r.failed = FetchStationPlaylist(uri, quiet, r.tracks, abort);
        return r;
    }
    // Fetches while another thread aborts after a moment; the time it took in seconds.
    double fetch_aborted(fetched& r, int quiet = 0) {
        abort_callback_impl abort;
        // The thread holds a reference to the local abort object, so it must be joined before this
        // function returns.
        std::thread stopper([&] {
            Sleep(300);
            abort.abort();
        });
        auto start = std::chrono::steady_clock::now();
        try {
            r = fetch(kStation, quiet, abort);
        } catch (const exception_aborted&) {
            // An abort may surface either as this exception or as a failed result. The callers
            // accept both and see the same outcome.
            r.failed = true;
        }
        // The join comes before the clock is read, so the returned time is at least about 0.3 s
        // even if the fetch ended sooner. The upper limits in the tests have to leave room for
        // that.
        stopper.join();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    void expect_single_popup(const string8& message) {
        auto popups = m_out->popups();
        // An assertion of this kind leaves only this helper, not the calling test. It is needed
        // here because the lines below index the first popup.
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].message, message);
        EXPECT_EQ(popups[0].title, "Information");
        EXPECT_EQ(popups[0].icon, popup_message::icon_error);
    }

    static host::player_host* s_host;
    std::unique_ptr<output_watch> m_out;
};
host::player_host* RadioService::s_host = nullptr;

TEST_F(RadioService, SignsInOnceAndAgainAfterTheSessionIsReset) {
    fetched r = fetch(kStation);
    EXPECT_FALSE(r.failed);
    ASSERT_EQ(r.tracks.size(), 5u);
    for (auto& t : r.tracks) {
        string8 path = t->get_path();
        // Searching backwards from position 0 can match only at the very start, so the result is 0
        // for a path with this prefix and npos otherwise.
        EXPECT_EQ(path.rfind("SKYREEL://" + server() + "/stream/", 0), 0u) << path;
        EXPECT_EQ(path.substr(path.size() - 6), "LASTFM");
        EXPECT_EQ(FindTrackInfo(path.c_str())->get_album(), kStation);
    }
    // The exact list fixes the protocol's order: sign in, tune to the station, then ask for the
    // playlist.
    EXPECT_EQ(paths(requests()), (std::vector<string8>{"/radio/handshake.php", "/radio/adjust.php", "/radio/xspf.php"}));
    EXPECT_EQ(count_of(m_out->console(), "Skyreel Radio: Handshake successful."), 1u);
    EXPECT_TRUE(m_out->popups().empty());

    EXPECT_FALSE(fetch(kStation, -1).failed);
    // The first fetch made three requests and this one adds two, because the session is still
    // valid; 3 + 2 = 5.
    EXPECT_EQ(paths(requests()).size(), 5u);  // tuning and playlist only
    EXPECT_EQ(count_of(m_out->console(), "Skyreel Radio: Handshake successful."), 0u);

    ResetSession();
    EXPECT_FALSE(fetch(kStation).failed);
    auto p = paths(requests());
    // Resetting the session brings the sign-in back: 5 earlier requests plus 3 new ones make 8,
    // and the new handshake stands at index 5.
    ASSERT_EQ(p.size(), 8u);
    EXPECT_EQ(p[5], "/radio/handshake.php");
}

TEST_F(RadioService, RequestAddressesCarryEncodedValues) {
    // The name holds the characters that would break a query: an unencoded & would start another
    // parameter, and a space or line break would damage the request line. They must arrive as %26,
    // %20 and %0A.
    SetAccountSettings("a&b c\nd", kDigest);
    const string8 station = "lastfm://group/Friends of foobar2000";
    ASSERT_FALSE(fetch(station).failed);
    auto reqs = requests();
    ASSERT_EQ(reqs.size(), 3u);
    // The key is known only after the fetch has signed in, so it is read here and not before.
    string8 key = GetSessionState().key;
    EXPECT_EQ(reqs[0], "/radio/handshake.php?version=1.5.2.38918&platform=win32&username=a%26b%20c%0Ad&passwordmd5=" +
                           string8(kDigest) + "&language=en&player=foo");
    EXPECT_EQ(reqs[1], "/radio/adjust.php?session=" + key + "&url=lastfm%3A%2F%2Fgroup%2FFriends%20of%20foobar2000&lang=en");
    EXPECT_EQ(reqs[2], "/radio/xspf.php?sk=" + key + "&discovery=1&desktop=1.5.2.38918");
    // Decoding the received address gives back the original values, which shows that the encoding
    // loses nothing.
    EXPECT_EQ(params_of(reqs[0])["username"], "a&b c\nd");
    EXPECT_EQ(params_of(reqs[1])["url"], station);
}

TEST_F(RadioService, RefusedSignInShowsThePopupEvenForQuietRequests) {
    // The three refusals differ in kind: an outright refusal, a reply whose session is empty, and
    // a service that expects another digest than the one configured.
    const char* refusals[] = {"handshake=refuse", "handshake=empty_session", "expect_md5=ffffffffffffffffffffffffffffffff"};
    for (const char* refusal : refusals) {
        for (int quiet : {0, -1}) {
            SCOPED_TRACE(string8(refusal) + " quiet " + std::to_string(quiet));
            control(string8("reset=1&") + refusal);
            ResetSession();
            fetched r = fetch(kStation, quiet);
            EXPECT_TRUE(r.failed);
            EXPECT_TRUE(r.tracks.empty());
            EXPECT_FALSE(IsSignedIn());
            // A refused sign-in ends the request. Only the handshake may have gone out, with no
            // tuning attempt behind it.
            EXPECT_EQ(paths(requests()), std::vector<string8>{"/radio/handshake.php"});
            EXPECT_EQ(count_of(m_out->console(), "Skyreel Radio: Handshake failed."), 1u);
            expect_single_popup(kSignInPopup);
        }
    }
    // The next request signs in again.
    control("reset=1");
    // The session is deliberately not reset here. A failed sign-in leaves the client signed out,
    // so the next fetch starts with a handshake by itself.
    EXPECT_FALSE(fetch(kStation).failed);
    EXPECT_EQ(paths(requests())[0], "/radio/handshake.php");
}

TEST_F(RadioService, HandshakeReplies) {
    struct test_case {
        const char* body;
        bool signed_in;
        // The state is checked after failures too, because a refused reply still leaves its values
        // behind: session=FAILED with base_url=x returns false, yet x is stored as the base.
        lastfm_radio_session after;
    } cases[] = {
        {"session=abc\nbase_url=host\nbase_path=/last", true, {"abc", "host", "/last"}},  // no final line break
        {"session=abc\r\nbase_url=host\r\n", true, {"abc\r", "host\r", ""}},
        {"no key value lines at all", false, {"FAILED", "", ""}},
        {"session=FAILED\nbase_url=x\n", false, {"FAILED", "x", ""}},
        {"session=\n", false, {"", "", ""}},
        {"\xEF\xBB\xBFsession=bom\n", true, {"bom", "", ""}},  // the byte-order mark is dropped
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.body);
        // A clean slate first: key FAILED, no base from an earlier reply.
        control("handshake=raw&handshake_body=" + UrlEncodeValue("session=FAILED\nbase_url=\nbase_path=\n"));
        ResetSession();
        // This sign-in stores the clean slate. The second case sends no base_path and expects it
        // empty, so a value left by the first case would break it.
        Handshake();
        // Only the body changes; the raw mode set above stays in force.
        control("handshake_body=" + UrlEncodeValue(c.body));
        // The sign-in that made the clean slate has written its own console line. Skipping it
        // leaves exactly one line for the check below.
        m_out->skip();
        EXPECT_EQ(Handshake(), c.signed_in);
        auto s = GetSessionState();
        EXPECT_EQ(s.key, c.after.key);
        EXPECT_EQ(s.base_url, c.after.base_url);
        EXPECT_EQ(s.base_path, c.after.base_path);
        EXPECT_EQ(m_out->console(), std::vector<string8>{c.signed_in ? "Skyreel Radio: Handshake successful."
                                                                     : "Skyreel Radio: Handshake failed."});
    }
}

TEST_F(RadioService, HandshakeReplyWithoutByteOrderMarkIsAnsi) {
    const string8 utf8_bytes = "caf\xC3\xA9";  // what the service sends: read as ANSI, then converted
    wchar_t wide[16];
    // The expected text goes through the system's own ANSI code page, so the test holds whatever
    // that page is. Under code page 1252, for instance, the bytes C3 A9 become two characters
    // rather than one accented letter.
    int n = MultiByteToWideChar(CP_ACP, 0, utf8_bytes.data(), (int)utf8_bytes.size(), wide, 16);
    control("handshake=raw&handshake_body=" + UrlEncodeValue("session=" + utf8_bytes + "\n"));
    EXPECT_TRUE(Handshake());
    EXPECT_EQ(GetSessionState().key, fb_utf8(wide, n));
}

TEST_F(RadioService, UnreachableServiceIsASignInFailure) {
    // Port 1 on the local machine is expected to refuse connections, so the sign-in fails before
    // there is any reply to judge.
    SetHandshakeHost("127.0.0.1:1");
    fetched r = fetch(kStation, -1);
    EXPECT_TRUE(r.failed);
    auto console = m_out->console();
    EXPECT_EQ(count_of(console, "Skyreel Radio: Handshake failed."), 0u);  // nothing was read
    expect_single_popup(kSignInPopup);
}

TEST_F(RadioService, TuningErrors) {
    const struct {
        const char* code;
        const char* text;
    } cases[] = {
        {"1", "There is not enough content to play the station. Due to restrictions imposed by the music labels, a radio station "
              "must have more than 15 tracks; each by different artists."},
        {"2", "The group does not have enough members to have a radio station."},
        {"3", "The artist does not have enough fans to have a radio station."},
        {"4", "The station is not available for streaming."},
        {"5", "The station is available to subscribers only."},
        {"6", "The user does not have enough neighbors to have a radio station."},
        {"7", "An unknown error occurred."},
        {"8", "The stream has stopped. Please try again later, or try another station."},
        {"99", "An unknown error occurred."},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.code);
        control(string8("tune_error=") + c.code);
        // Unlike an empty playlist, a tuning error shows its popup for quiet requests as well.
        for (int quiet : {0, 3}) {
            fetched r = fetch(kStation, quiet);
            EXPECT_TRUE(r.failed);
            expect_single_popup(string8("Error retrieving Last.fm radio playlist: ") + c.text);
            EXPECT_TRUE(IsSignedIn());  // the session is kept
        }
    }
    // A station that could not be tuned must not be followed by a playlist request, which would
    // ask for whatever the session was tuned to before.
    for (auto& p : paths(requests())) EXPECT_NE(p, "/radio/xspf.php");
}

TEST_F(RadioService, EmptyOrMalformedPlaylists) {
    // A reply that is no proper XML is reported exactly like a well-formed one without tracks.
    for (const char* mode : {"xspf=empty", "xspf=malformed"}) {
        SCOPED_TRACE(mode);
        control(mode);
        fetched r = fetch(kStation, 0);
        EXPECT_TRUE(r.failed);
        expect_single_popup("Problem retrieving Last.fm radio playlist: Empty playlist.");
        // Any quiet value other than zero is meant to send this message to the console instead of
        // a popup; one negative and one positive value stand for that rule.
        for (int quiet : {-1, 2}) {
            r = fetch(kStation, quiet);
            EXPECT_TRUE(r.failed);
            EXPECT_TRUE(m_out->popups().empty());
            EXPECT_EQ(count_of(m_out->console(), "Problem retrieving Last.fm radio playlist: Empty playlist."), 1u);
        }
    }
}

TEST_F(RadioService, AnAbortIsSilentAndQuick) {
    for (const char* stall : {"xspf=stall", "adjust=stall", "handshake=stall"}) {
        SCOPED_TRACE(stall);
        control("reset=1");
        ResetSession();
        // The stall is set after the reset, which would otherwise clear it. The three rounds hang
        // the playlist, the tuning and the sign-in request, so an abort is tried while waiting at
        // every stage.
        control(stall);
        fetched r;
        double seconds = fetch_aborted(r);
        EXPECT_TRUE(r.failed);
        EXPECT_TRUE(r.tracks.empty());
        EXPECT_LT(seconds, 5.0);
        EXPECT_TRUE(m_out->popups().empty());
        control("release=1");
    }
    // Aborted before anything was sent.
    abort_callback_impl abort;
    abort.abort();
    control("reset=1");
    ResetSession();
    // With the abort already signalled the fetch must fail before its first request, so the
    // service sees nothing at all.
    EXPECT_TRUE(fetch(kStation, 0, abort).failed);
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(m_out->popups().empty());
}

// The abort comes while the loader builds the entries, after the reply was read.
TEST_F(RadioService, AnAbortDuringLoadingFailsTheRequest) {
    struct abort_on_first_entry : abort_callback {
        const metadb_handle_list* tracks = nullptr;
        // The abort switches itself on as soon as the list has its first entry, which places it
        // inside the loading step without any timing.
        bool is_aborting() const override { return tracks && !tracks->empty(); }
        HANDLE get_abort_event() const override { return nullptr; }
    } abort;
    fetched r;
    // This must be the very list that the fetch fills, so the test calls the client directly; the
    // fetch helper would fill a list of its own.
    abort.tracks = &r.tracks;
    r.failed = FetchStationPlaylist(kStation, 0, r.tracks, abort);
    EXPECT_TRUE(r.failed);
    EXPECT_TRUE(m_out->popups().empty());
    // The aborted load must not be mistaken for an empty playlist, which would be reported on the
    // console or in a popup.
    EXPECT_EQ(count_of(m_out->console(), "Problem retrieving Last.fm radio playlist: Empty playlist."), 0u);
}

// Too large with or without a length; "big" also leaves the connection open, so that WinINet would read
// all 200 MB before closing it. Each fails at once.
TEST_F(RadioService, HugeRepliesFailAtOnceWithoutFillingMemory) {
    for (const char* size : {"huge", "big"}) {
        SCOPED_TRACE(size);
        // One clock covers all three oversized replies of this round, so the limit of 9 seconds
        // below is their total.
        auto start = std::chrono::steady_clock::now();
        control(string8("reset=1&handshake=") + size);
        ResetSession();
        EXPECT_TRUE(fetch(kStation).failed);
        expect_single_popup(kSignInPopup);

        control(string8("reset=1&adjust=") + size);
        ResetSession();
        EXPECT_TRUE(fetch(kStation).failed);
        // Tuning and playlist replies have size messages of their own, while an oversized sign-in
        // reply shows the general sign-in message.
        expect_single_popup("Error retrieving Last.fm radio playlist: The reply of the radio service is too large");

        control(string8("reset=1&xspf=") + size);
        ResetSession();
        EXPECT_TRUE(fetch(kStation).failed);
        expect_single_popup("Error retrieving Last.fm radio playlist: The playlist is too large");
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 9.0);
    }
    // A sign-in reply of 200 MB, capped at 64 KiB, with an abort coming at 0.3 s.
    control("reset=1&handshake=big");
    ResetSession();
    fetched r;
    EXPECT_LT(fetch_aborted(r), 3.0);
    EXPECT_TRUE(r.failed);
}

// A server that sends a byte now and then, or a body that never ends: each request ends at its time limit
// (shortened here from 60 s) with a failure that says so.
TEST_F(RadioService, EachRequestEndsAtItsTimeLimit) {
    // The limit is given in milliseconds and the message states seconds, so 2000 must appear as
    // "within 2 seconds".
    SetServiceRequestLimit(2000);
    const string8 too_long = "Error retrieving Last.fm radio playlist: The radio service did not answer within 2 seconds";
    struct test_case {
        const char* request;
        string8 popup;
    } cases[] = {{"handshake", kSignInPopup}, {"adjust", too_long}, {"xspf", too_long}};
    for (auto& c : cases)
        for (const char* mode : {"drip", "endless"}) {
            SCOPED_TRACE(string8(c.request) + "=" + mode);
            control(string8("reset=1&") + c.request + "=" + mode);
            ResetSession();
            auto start = std::chrono::steady_clock::now();
            fetched r = fetch(kStation, -1);
            // The limit applies to a whole request and not to the wait for the next byte;
            // otherwise the slow trickle would keep the request alive far beyond it.
            EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 6.0);
            EXPECT_TRUE(r.failed);
            EXPECT_TRUE(r.tracks.empty());
            expect_single_popup(c.popup);
        }
    // The limit is not part of the session or of the service's state, so SetUp does not restore it
    // and the test has to.
    SetServiceRequestLimit(60000);
}

TEST_F(RadioService, ConcurrentRequestsKeepTheirOwnStations) {
    // The delays keep every tuning and playlist request open for a while, which makes the two
    // threads overlap instead of finishing one after the other by luck.
    control("adjust_delay_ms=150&xspf_delay_ms=150");
    ASSERT_FALSE(fetch(kStation).failed);  // signed in: both requests share this session
    const string8 stations[2] = {"lastfm://artist/A/similarartists", "lastfm://artist/B/similarartists"};
    fetched results[2];
    std::thread a([&] { results[0] = fetch(stations[0], -1); });
    std::thread b([&] { results[1] = fetch(stations[1], -1); });
    a.join();
    b.join();
    for (int i = 0; i < 2; i++) {
        ASSERT_FALSE(results[i].failed);
        // The album of a track record holds the station address that was asked for, so a list
        // handed to the wrong thread shows up here.
        for (auto& t : results[i].tracks) EXPECT_EQ(FindTrackInfo(t->get_path())->get_album(), stations[i]);
    }
    auto p = paths(requests());
    // The session is tuned to one station at a time, so a tuning must be followed by its own
    // playlist request before the other thread tunes. Two tunings in a row would give both threads
    // the second station.
    for (size_t i = 1; i < p.size(); i++) EXPECT_FALSE(p[i] == "/radio/adjust.php" && p[i - 1] == "/radio/adjust.php");
}

TEST_F(RadioService, FailuresNeverShowTheDigestOrTheSession) {
    // A tuning address that cannot be reached: the message names the server only.
    control("handshake=raw&handshake_body=" + UrlEncodeValue("session=secretkey\nbase_url=127.0.0.1:1\nbase_path=/radio\n"));
    EXPECT_TRUE(fetch(kStation).failed);
    auto popups = m_out->popups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].message.rfind("Error retrieving Last.fm radio playlist: ", 0), 0u);
    EXPECT_NE(popups[0].message.find("127.0.0.1:1"), string8::npos);

    // The output is taken from the host itself and not from the watch, whose popups have already
    // been read above.
    for (auto& line : s_host->console_out().lines()) {
        EXPECT_EQ(line.find(kDigest), string8::npos) << line;
        EXPECT_EQ(line.find("passwordmd5"), string8::npos) << line;
        EXPECT_EQ(line.find("secretkey"), string8::npos) << line;
    }
    for (auto& p : s_host->popups().popups()) {
        EXPECT_EQ(p.message.find(kDigest), string8::npos) << p.message;
        EXPECT_EQ(p.message.find("passwordmd5"), string8::npos) << p.message;
        EXPECT_EQ(p.message.find("secretkey"), string8::npos) << p.message;
    }
}

// The player's http:// files, which every request goes through.
TEST_F(RadioService, HttpFiles) {
    abort_callback_dummy abort;
    file_ptr f;
    filesystem::g_open_read(f, ("http://" + server() + "/_control?x=1").c_str(), abort);
    string8 type;
    EXPECT_TRUE(f->get_content_type(type));
    EXPECT_EQ(type, "text/plain; charset=utf-8");
    EXPECT_EQ(f->get_size(abort), 2u);
    EXPECT_TRUE(f->is_remote());
    EXPECT_FALSE(f->can_seek());
    char buf[8];
    // A read past the end returns the number of bytes that were there, here 2 of 8, and the next
    // one returns 0. The end of a file is no exception.
    EXPECT_EQ(f->read(buf, sizeof(buf), abort), 2u);
    EXPECT_EQ(string8(buf, 2), "ok");
    EXPECT_EQ(f->read(buf, sizeof(buf), abort), 0u);
    EXPECT_THROW(f->write("x", 1, abort), exception_io);

    try {
        filesystem::g_open_read(f, ("http://" + server() + "/nothing?key=secret").c_str(), abort);
        ADD_FAILURE() << "opened a missing address";
    } catch (const exception_io_not_found& e) {
        // The address carries a query, and its values must stay out of the error text, since the
        // client shows such texts to the user.
        EXPECT_EQ(string8(e.what()).find("secret"), string8::npos) << e.what();
    }
    try {
        filesystem::g_open_read(f, "http://127.0.0.1:1/radio/handshake.php?passwordmd5=secret", abort);
        ADD_FAILURE() << "opened an unreachable address";
    } catch (const exception_io& e) {
        EXPECT_NE(string8(e.what()).find("127.0.0.1:1"), string8::npos) << e.what();
        EXPECT_EQ(string8(e.what()).find("secret"), string8::npos) << e.what();
    }
    // Line breaks would add header lines of their own.
    EXPECT_THROW(filesystem::g_open_read(f, ("http://" + server() + "/_control?a=1\r\nX-Extra: 1").c_str(), abort), exception_io);
    EXPECT_THROW(filesystem::g_open(f, ("http://" + server() + "/x").c_str(), filesystem::open_mode_write_new, abort), exception_io);
    // The control address opened at the top is missing from this list, so the service does not
    // record control requests and they cannot disturb the counts in other tests.
    EXPECT_EQ(requests(), std::vector<string8>{"/nothing?key=secret"});  // the refused ones never went out
}
