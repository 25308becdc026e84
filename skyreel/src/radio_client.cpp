// Radio web-service client.
#include "radio_client.h"
#include "fb/playlist.h"
#include "fb/text_file.h"
#include "radio_settings.h"
#include "request_deadline.h"
#include "xspf_loader.h"
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>

const char* const lastfm_radio_client_version = "1.5.2.38918";
const char* const lastfm_radio_retrieval_error = "Error retrieving Last.fm radio playlist";

namespace {

// The service is gone: by default nothing is sent anywhere (a name under .invalid never resolves).
const char kDefaultHandshakeHost[] = "ws.skyreel.invalid";
const char kFailed[] = "FAILED";
const char kRetrievalProblem[] = "Problem retrieving Last.fm radio playlist";

// Guards the session strings, the handshake host and the account settings' writes and reads here.
std::mutex g_session_lock;
lastfm_radio_session g_session;
string8 g_handshake_host;
bool g_handshake_host_set = false;

// Held from sign-in to the end of the playlist load: the service keeps one tuned station per session.
std::timed_mutex g_station_request_lock;

// The longest that one request to the service (sign-in, tuning, playlist) may take as a whole.
std::atomic<DWORD> g_request_limit_ms{60000};

// Whole seconds only: 60000 ms reads as 60, and 1500 ms would read as 1.
exception_io request_too_long() {
    return exception_io("The radio service did not answer within " + std::to_string(g_request_limit_ms / 1000) + " seconds");
}

// Runs a request under its time limit; the abort when time runs out becomes an I/O failure that says so.
template <class F>
auto with_time_limit(abort_callback& abort, F&& request) {
    // The deadline is itself handed to the request as its abort callback, so running out of time
    // and the caller's own abort both stop the request in the same way.
    request_deadline deadline(abort, g_request_limit_ms);
    try {
        return request(deadline);
    } catch (const exception_aborted&) {
        // Only a pure timeout is converted. If the caller is aborting as well, the abort wins and
        // passes through unchanged.
        if (deadline.expired() && !abort.is_aborting()) throw request_too_long();
        throw;
    }
}

// The caller must hold g_session_lock. The mutex is not recursive, so code that already holds it
// has to use this and not IsSignedIn.
bool signed_in_locked() { return !g_session.key.empty() && g_session.key != kFailed; }

// Needs g_session_lock held. The environment is looked at once, on first use, and an empty
// variable counts as unset; a host given to SetHandshakeHost earlier keeps it from being read at
// all.
string8 handshake_host_locked() {
    if (!g_handshake_host_set) {
        const char* env = getenv("SKYREEL_HANDSHAKE_HOST");
        g_handshake_host = env && *env ? env : kDefaultHandshakeHost;
        g_handshake_host_set = true;
    }
    return g_handshake_host;
}

const char* tuning_error_text(const string8& code) {
    static const struct {
        const char* code;
        const char* text;
    } table[] = {
        {"1", "There is not enough content to play the station. Due to restrictions imposed by the music labels, a radio "
              "station must have more than 15 tracks; each by different artists."},
        {"2", "The group does not have enough members to have a radio station."},
        {"3", "The artist does not have enough fans to have a radio station."},
        {"4", "The station is not available for streaming."},
        {"5", "The station is available to subscribers only."},
        {"6", "The user does not have enough neighbors to have a radio station."},
        {"8", "The stream has stopped. Please try again later, or try another station."},
    };
    for (auto& e : table)
        if (code == e.code) return e.text;
    // Reached for a code without an entry, such as "7".
    return "An unknown error occurred.";
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------

std::map<string8, string8> ScanReplyLines(const string8& text, std::initializer_list<const char*> wanted) {
    // Keeps the wanted key=value lines of a reply. The value starts after the first '=' of its
    // line and may contain more of them, so "a=b=c" gives "b=c" for a; when a key comes twice the
    // later line wins.
    std::map<string8, string8> found;
    auto is_wanted = [&](const string8& key) {
        for (const char* w : wanted)
            if (key == w) return true;
        return false;
    };
    size_t pos = 0;
    for (;;) {
        size_t eq = text.find('=', pos);
        if (eq == string8::npos) break;
        // Comparing both positions tells whether the '=' belongs to this line. In
        // "junk\nsession=abc" the newline is at 4 and the '=' at 12, so the first line is skipped;
        // from 5 on no newline is left, and the last line still yields session = "abc".
        size_t nl = text.find('\n', pos);
        if (nl == string8::npos) {
            string8 key = text.substr(pos, eq - pos);
            if (is_wanted(key)) found[key] = text.substr(eq + 1);
            break;
        }
        if (eq < nl) {
            string8 key = text.substr(pos, eq - pos);
            if (is_wanted(key)) found[key] = text.substr(eq + 1, nl - eq - 1);
        }
        // else the line had no '=': its "key" runs into the next line and matches nothing
        pos = nl + 1;
    }
    return found;
}

string8 UrlEncodeValue(const string8& value) {
    static const char hex[] = "0123456789ABCDEF";
    string8 out;
    // The byte must be unsigned: as a negative char, anything above 127 would index outside the
    // hex table. A space (0x20) becomes %20, and a two-byte UTF-8 letter becomes two escapes.
    for (unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
            c == '~') {
            out += (char)c;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

string8 GetHandshakeHost() {
    std::lock_guard<std::mutex> l(g_session_lock);
    return handshake_host_locked();
}

void SetHandshakeHost(const string8& host) {
    std::lock_guard<std::mutex> l(g_session_lock);
    g_handshake_host = host;
    // Marks the host as settled, so the environment can no longer override it.
    g_handshake_host_set = true;
}

lastfm_radio_session GetSessionState() {
    std::lock_guard<std::mutex> l(g_session_lock);
    // Returned as a copy, so the caller can read it after the lock is released.
    return g_session;
}

bool IsSignedIn() {
    std::lock_guard<std::mutex> l(g_session_lock);
    return signed_in_locked();
}

void ResetSession() {
    std::lock_guard<std::mutex> l(g_session_lock);
    // Only the key is dropped; the base address stays until a later sign-in reply brings another.
    g_session.key = kFailed;
}

// The name and the digest change under the same lock that Handshake holds while it builds its
// address, so a sign-in never mixes an old name with a new password. A null new_password_md5 keeps
// the stored one.
void ApplyAccountSettings(const string8& user_name, const string8* new_password_md5) {
    std::lock_guard<std::mutex> l(g_session_lock);
    g_session.key = kFailed;
    cfg_user_name = user_name;
    if (new_password_md5) cfg_password_md5 = *new_password_md5;
}

// Unlike ApplyAccountSettings this leaves the session key alone, so a session already signed in
// stays in use.
void SetAccountSettings(const string8& user_name, const string8& password_md5) {
    std::lock_guard<std::mutex> l(g_session_lock);
    cfg_user_name = user_name;
    cfg_password_md5 = password_md5;
}

// ---------------------------------------------------------------------------------------------------------

bool Handshake(abort_callback& abort) {
    // The lock is held while the address is built and again while the reply is stored, but not
    // during the request, so other threads are not blocked for as long as the service takes.
    string8 address;
    {
        std::lock_guard<std::mutex> l(g_session_lock);
        address = "http://" + handshake_host_locked() + "/radio/handshake.php?version=" + lastfm_radio_client_version +
                  "&platform=win32&username=" + UrlEncodeValue(cfg_user_name.get()) +
                  "&passwordmd5=" + UrlEncodeValue(cfg_password_md5.get()) + "&language=en&player=foo";
    }
    string8 reply;
    try {
        reply = with_time_limit(abort, [&](abort_callback& limited) {
            file_ptr f;
            filesystem::g_open_read(f, address.c_str(), limited);
            return text_file_loader::read(*f, limited, kMaxServiceReply);
        });
    } catch (const exception_io&) {
        // A failed request, a timeout included, is reported just by the result, and the session
        // stays as it was.
        return false;
    } catch (const exception_aborted&) {
        return false;
    }
    auto found = ScanReplyLines(reply, {"session", "base_url", "base_path"});
    bool ok;
    {
        std::lock_guard<std::mutex> l(g_session_lock);
        // Only fields present in the reply are replaced. Success is judged by the key that is then
        // stored, not by the reply having arrived.
        if (found.count("session")) g_session.key = found["session"];
        if (found.count("base_url")) g_session.base_url = found["base_url"];
        if (found.count("base_path")) g_session.base_path = found["base_path"];
        ok = signed_in_locked();
    }
    console::print(ok ? "Skyreel Radio: Handshake successful." : "Skyreel Radio: Handshake failed.");
    return ok;
}

bool Handshake() {
    // This callback never aborts, so only the time limit can cut the request short.
    abort_callback_dummy never;
    return Handshake(never);
}

bool AdjustStation(const string8& station_uri, string8& message, abort_callback& abort) {
    string8 address;
    {
        // The base address and the key come from the session, so a sign-in has to come first.
        std::lock_guard<std::mutex> l(g_session_lock);
        address = "http://" + g_session.base_url + g_session.base_path + "/adjust.php?session=" + UrlEncodeValue(g_session.key) +
                  "&url=" + UrlEncodeValue(station_uri) + "&lang=en";
    }
    // A reply without an error line counts as success, because this default remains.
    string8 error = "0";
    try {
        string8 reply = with_time_limit(abort, [&](abort_callback& limited) {
            file_ptr f;
            filesystem::g_open_read(f, address.c_str(), limited);
            return ReadServiceReply(f, limited, kMaxServiceReply, "The reply of the radio service is too large");
        });
        auto found = ScanReplyLines(reply, {"response", "error"});
        if (found.count("error")) error = found["error"];
    } catch (const std::exception& e) {
        // An abort can end up here as well, which is why FetchStationPlaylist checks its own abort
        // before it shows the message.
        message = e.what();
        return false;
    }
    if (error == "0") return true;
    message = tuning_error_text(error);
    return false;
}

bool AdjustStation(const string8& station_uri, string8& message) {
    abort_callback_dummy never;
    return AdjustStation(station_uri, message, never);
}

bool FetchStationPlaylist(const string8& station_uri, int quiet, metadb_handle_list& out, abort_callback& abort) {
    std::unique_lock<std::timed_mutex> serial(g_station_request_lock, std::defer_lock);
    while (!serial.try_lock_for(std::chrono::milliseconds(50)))
        if (abort.is_aborting()) return true;

    if (!IsSignedIn()) Handshake(abort);
    if (abort.is_aborting()) return true;
    if (!IsSignedIn()) {
        ShowPopupMessage(lastfm_radio_retrieval_error, "Please check your username, password, or Internet connection.");
        return true;
    }

    string8 message;
    if (!AdjustStation(station_uri, message, abort)) {
        if (abort.is_aborting()) return true;
        ShowPopupMessage(lastfm_radio_retrieval_error, message.c_str());
        return true;
    }

    string8 address;
    {
        std::lock_guard<std::mutex> l(g_session_lock);
        address = "http://" + g_session.base_url + g_session.base_path + "/xspf.php?sk=" + UrlEncodeValue(g_session.key) +
                  "&discovery=1&desktop=" + lastfm_radio_client_version;
    }
    request_deadline limited(abort, g_request_limit_ms);
    file_ptr reply;
    try {
        filesystem::g_open_read(reply, address.c_str(), limited);
    } catch (const exception_aborted&) {
        if (limited.expired() && !abort.is_aborting()) throw request_too_long();
        throw;
    }
    file_ptr wrapped = fb_new<file_lastfm_radio>(reply);
    lastfm_radio_playlist_loader_callback callback(out);
    try {
        playlist_loader::g_load_playlist_filehint(wrapped, address.c_str(), callback, limited);
    } catch (const exception_aborted&) {
        if (limited.expired() && !abort.is_aborting()) ShowPopupMessage(lastfm_radio_retrieval_error, request_too_long().what());
        return true;
    } catch (const std::exception& e) {
        if (!abort.is_aborting()) ShowPopupMessage(lastfm_radio_retrieval_error, e.what());
        return true;
    }
    // The loader looks at the abort only after reading; one that came while it built the entries still
    // cancels the request.
    if (abort.is_aborting()) return true;

    if (out.empty()) {
        if (quiet == 0) ShowPopupMessage(kRetrievalProblem, "Empty playlist.");
        else console::print(string8(kRetrievalProblem) + ": Empty playlist.");
        return true;
    }
    return false;
}

void SetServiceRequestLimit(DWORD ms) { g_request_limit_ms = ms; }

void ShowPopupMessage(const char* title, const char* text) {
    string8 message = string8(title) + ": " + text;
    try {
        // When the popup cannot be shown, the same text goes to the console, for example "Problem
        // retrieving Last.fm radio playlist: Empty playlist.", and the exception does not reach
        // the caller.
        popup_message::g_show(message.c_str(), "Information", popup_message::icon_error);
    } catch (const std::exception&) {
        console::print(message);
    }
}
