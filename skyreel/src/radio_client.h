// The conversation with the radio web service: sign-in, tuning to a station, the station's playlist, and
// how failures reach the user. Requests run on station-request workers; the session reset runs on the
// main thread.
#pragma once
#include "fb/services.h"
#include <initializer_list>
#include <map>

extern const char* const lastfm_radio_client_version;  // "1.5.2.38918"
// The title of a failed station request's report: "Error retrieving Last.fm radio playlist".
extern const char* const lastfm_radio_retrieval_error;
// Largest handshake or tuning reply read.
constexpr size_t kMaxServiceReply = 64u << 10;

// "key=value" lines separated by '\n'. Only the wanted keys come back, each with its last value; nothing is
// stripped from values (a '\r' of a CR LF line end stays); the last line may lack its '\n'.
std::map<string8, string8> ScanReplyLines(const string8& text, std::initializer_list<const char*> wanted);

// Percent-encoding of a query value: everything but A-Z a-z 0-9 - _ . ~ becomes %XX.
string8 UrlEncodeValue(const string8& value);

// The service's handshake host ("host" or "host:port"). The default comes from the environment variable
// SKYREEL_HANDSHAKE_HOST when set, else "ws.skyreel.invalid", which never resolves.
string8 GetHandshakeHost();
void SetHandshakeHost(const string8& host);

// The session, guarded by one lock together with the account settings.
struct lastfm_radio_session {
    string8 key;  // "FAILED": not signed in
    string8 base_url;
    string8 base_path;
};
lastfm_radio_session GetSessionState();
// Signed in: a session key that is neither empty nor "FAILED".
bool IsSignedIn();
// The next request signs in again (start-up, preferences applied).
void ResetSession();
// The preferences page's writes of the account settings.
void SetAccountSettings(const string8& user_name, const string8& password_md5);
// The preferences page's Apply: signs out, then sets the user name and, when given, the password's digest,
// all under the session lock, so a request on a worker never reads half an account.
void ApplyAccountSettings(const string8& user_name, const string8* new_password_md5);

// Signs in; true when the service gave a session. Never reports the address (it carries the password
// digest). Reading failures and an abort give false quietly.
bool Handshake(abort_callback& abort);
bool Handshake();
// Tunes the session to a lastfm:// station; on failure `message` gets the text to show.
bool AdjustStation(const string8& station_uri, string8& message, abort_callback& abort);
bool AdjustStation(const string8& station_uri, string8& message);

// Each request to the service (sign-in, tuning, playlist) ends after this long as a whole, with a failure
// that says so; 60 s unless changed (tests shorten it). Audio streams have no such limit.
void SetServiceRequestLimit(DWORD ms);

// The worker step of a station request: sign in when needed, tune, fetch and load the playlist into `out`.
// True means failed (already reported, or aborted and silent). quiet 0 reports an empty playlist in a
// popup, anything else on the console. Requests are serialised, so that one station's playlist never
// comes from a session tuned by another request. Failing to open the playlist address (or an abort then)
// throws to the caller.
bool FetchStationPlaylist(const string8& station_uri, int quiet, metadb_handle_list& out, abort_callback& abort);

// "title: text" in the player's popup, caption "Information", error icon. Any thread; never throws.
void ShowPopupMessage(const char* title, const char* text);
