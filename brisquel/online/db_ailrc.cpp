/*
 * Finds lyrics through a search engine limited to one site, then cuts the text out of the chosen
 * page. SearchLyrics fetches the result page, and ParseReply turns its links into candidates that
 * carry an address but no text. DownloadLyrics later fetches that address and lets ParseLyric
 * extract the lyric. When a fetch fails, neither adds anything.
 */
#include "online/db_ailrc.h"
#include "online/online_text.h"
#include "online/service_hosts.h"
#include "sources/http_text.h"
#include "sources/url_encode.h"

namespace {
const wchar_t kAgent[] = L"Mozilla Firefox";
// Pages are slow to come: four times the time-out of the settings.
int Timeout(const lyric_config* settings) { return settings->timeout_ms * 4; }
}  // namespace

// For artist A and title B the decoded query is intitle:"A" intitle:"B" site: followed by the
// host; %3A is the colon and + the blank.
std::wstring db_ailrc::RequestPath(const std::wstring& title, const std::wstring& artist) {
    return L"search?hl=en&q=intitle%3A\"" + QueryValue(artist) + L"\"+intitle%3A\"" + QueryValue(title) + L"\"+site%3A" +
           ServiceHost(lyric_service::ailrc_domain) + L"&btnG=Search&meta=&aq=f&oq=";
}

void db_ailrc::ParseReply(const std::wstring& page, const lyric_config* settings, lyric_data_list* candidates,
                          const std::wstring& title, const std::wstring& artist, const std::wstring& album) const {
    std::wstring site = ServiceHost(lyric_service::ailrc_site);
    std::wstring prefix = L"<a href=\"http://" + site + L"/";
    // The limit counts from the list's present size: with 5 candidates already there, this search
    // may still add its full share.
    size_t at = 0, limit = candidates->size() + kMostCandidatesPerSearch;
    while (candidates->size() < limit) {
        size_t start = page.find(prefix, at);
        if (start == std::wstring::npos) break;
        start += prefix.size();
        // The closing quote must be followed by a blank, so only links with a further attribute
        // after the address end here.
        size_t end = page.find(L"\" ", start);
        if (end == std::wstring::npos) break;
        std::wstring path = page.substr(start, end - start);
        // A skipped link does not use up the limit, since only the list's size is compared.
        if (HasNoBlanksOrControls(path)) {
            lyric_data d = NewCandidate(settings);
            d.path = L"http://" + site + L"/" + path;
            // The page is read only for links, so the candidate carries the names that were
            // searched for.
            d.title = title;
            d.artist = artist;
            d.album = album;
            d.quality = 1;
            candidates->push_back(std::move(d));
        }
        at = end + 1;
    }
}

bool db_ailrc::ParseLyric(std::wstring page, std::wstring& text) {
    const std::wstring open = L"<li class=\"unblock\">";
    size_t start = page.find(open);
    if (start == std::wstring::npos) return false;
    size_t end = page.find(L"</li>", start);
    if (end == std::wstring::npos) return false;
    // Cut out of the page's own storage: the lyric then grows its line breaks there too.
    page.resize(end);
    // The end is cut off first because its index refers to the uncut page. With the marker at 100
    // and 20 characters long, and the end at 500, the text runs from 120 and 380 characters
    // remain.
    page.erase(0, start + open.size());
    text = std::move(page);
    // The tags are removed without a replacement, so line ends come from the page's own text.
    for (const wchar_t* tag : {L"<p>", L"</p>", L"<br />"}) RemoveAll(text, tag);
    return true;
}

void db_ailrc::SearchLyrics(const lyric_config* settings, lyric_data_list* candidates, std::wstring title, std::wstring artist,
                            std::wstring album) const {
    // Must precede the request, since the same two strings go into both the query and the
    // candidates.
    ApplyQueryPrologue(title, artist);
    std::wstring page;
    if (AskService(page, kAgent, lyric_service::search_engine, RequestPath(title, artist), Timeout(settings), *settings))
        ParseReply(page, settings, candidates, title, artist, album);
}

void db_ailrc::DownloadLyrics(const lyric_config* settings, lyric_data* c) const {
    std::wstring page, text;
    // The page is moved only after a successful fetch, and the candidate gets its text only if the
    // lyric was found.
    if (FetchAddress(page, kAgent, c->path, Timeout(settings), *settings) && ParseLyric(std::move(page), text))
        SetDownloadedText(c, std::move(text));
}
