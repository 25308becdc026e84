/*
 * Posts a small XML query and turns the answer's entries into candidates that carry an address but
 * no text; DownloadLyrics fetches the text later. SearchLyrics applies the prologue once, and the
 * changed title and artist go into both the request body and ParseReply, which filters by that
 * artist and gives each candidate the queried title.
 */
#include "online/db_viewlyrics.h"
#include "online/online_text.h"
#include "online/service_hosts.h"
#include "sources/http_text.h"
#include "sources/url_encode.h"
#include "text/xml_document.h"
#include <windows.h>
#include <cwchar>

namespace {
const wchar_t kAgent[] = L"MiniLyrics";
const size_t kMostEntries = 15;

// The artist a reply names against the query's: each unit upper-cased by the system, no normalisation.
bool SameArtist(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), (int)a.size(), b.c_str(), (int)b.size(), TRUE) == CSTR_EQUAL;
}

// A rate of plain digits with at most one '.' among or after them (blanks around it allowed); anything
// else (a sign, an exponent, hex, inf or nan, trailing text) reads 0.
double ReadRate(const std::wstring& value) {
    std::wstring v = TrimBlanks(value);
    // The first unit must be a digit, so ".5" reads 0 while "3.5" and "3." pass.
    if (v.empty() || v[0] < L'0' || v[0] > L'9') return 0;
    bool dot = false;
    for (wchar_t c : v) {
        if (c == L'.' && !dot) dot = true;
        else if (c < L'0' || c > L'9') return 0;
    }
    return wcstod(v.c_str(), nullptr);
}

bool IsLrcLink(const std::wstring& link) {
    size_t dot = link.rfind(L'.');
    // Everything after the last dot counts: "a.lrc" matches, "a.lrc?x=1" does not.
    std::wstring ext = dot == std::wstring::npos ? link : link.substr(dot + 1);
    return SameTextNoCase(ext, L"lrc");
}
}  // namespace

std::wstring db_viewlyrics::RequestBody(const std::wstring& title, const std::wstring& artist) {
    // Double quotes are dropped because one inside a value would end the attribute early.
    return L"<?xml version=\"1.0\" encoding=\"utf-8\"?><search filetype=\"lyrics\" artist=\"" + ReplaceAll(L"\"", L"", artist) +
           L"\" title=\"" + ReplaceAll(L"\"", L"", title) + L"\" />";
}

bool db_viewlyrics::ParseReply(std::wstring reply, const lyric_config* settings, lyric_data_list* candidates,
                               const std::wstring& title, const std::wstring& artist) const {
    XmlDocument doc;
    if (!doc.SetText(std::move(reply))) return false;
    size_t seen = 0;
    while (seen < kMostEntries && doc.FindElement(L"fileinfo")) {
        // Refused entries count too, so the limit is on entries looked at, not on candidates
        // added.
        seen++;
        if (!doc.EnterElement()) break;
        std::wstring entry_artist = doc.GetAttribute(L"artist"), link = doc.GetAttribute(L"link");
        // An empty query artist accepts an entry by any artist.
        bool usable = !doc.GetAttribute(L"filename").empty() && IsPlainHttpAddress(link) &&
                      (artist.empty() || SameArtist(entry_artist, artist));
        // A flag rather than a continue, so that LeaveElement below runs for refused entries too
        // and the next search goes on among the siblings.
        if (usable) {
            lyric_data d = NewCandidate(settings);
            d.path = link;
            d.title = title;
            d.artist = entry_artist;
            d.album = doc.GetAttribute(L"album");
            d.synced = IsLrcLink(link);
            // A rate of 3 gives quality 1; 2.9, or a rate that cannot be read, gives 0.
            d.quality = ReadRate(doc.GetAttribute(L"rate")) >= 3 ? 1 : 0;
            candidates->push_back(std::move(d));
        }
        doc.LeaveElement();
    }
    return true;
}

void db_viewlyrics::SearchLyrics(const lyric_config* settings, lyric_data_list* candidates, std::wstring title,
                                 std::wstring artist, std::wstring album) const {
    ApplyQueryPrologue(title, artist);
    std::wstring reply;
    if (!ReadInternetText(reply, kAgent, ServiceHost(lyric_service::viewlyrics_search), 1212, L"searchlyrics.htm",
                          RequestBody(title, artist), true, settings->timeout_ms, *settings))
        return;
    ParseReply(std::move(reply), settings, candidates, title, artist);
}

void db_viewlyrics::DownloadLyrics(const lyric_config* settings, lyric_data* c) const {
    // The common download sets synced from a "[" in the text, so a .txt lyric holding "[Chorus]"
    // would turn synced; the value judged from the link is put back afterwards.
    bool synced = c->synced;  // as the search set it
    DownloadPlain(kAgent, settings, c);
    c->synced = synced;
}
