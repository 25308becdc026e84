/*
 * Looks songs up in a line-based text reply and makes one candidate per line that has a backslash.
 * SearchLyrics adjusts the query, RequestPath picks the kind of lookup, and ParseReply cuts the
 * lines with Backslash and Field, storing a web address built from the id. DownloadLyrics later
 * fetches that address and passes the text through SetLyricText.
 */
#include "online/db_lyrdb.h"
#include "online/online_text.h"
#include "online/service_hosts.h"
#include "sources/http_text.h"
#include "sources/url_encode.h"

namespace {
const wchar_t kAgent[] = L"BRISQUEL";

// The first backslash in [from, end), or end.
size_t Backslash(const std::wstring& text, size_t from, size_t end) {
    while (from < end && text[from] != L'\\') from++;
    return from;
}

// The text between backslash n and backslash n + 1 of the line [begin, end) (n 0: before the first);
// empty when the backslash that ends it is missing.
std::wstring Field(const std::wstring& text, size_t begin, size_t end, int n) {
    // In "7\Song\Band\" with n 1, the first backslash is at 1, so from becomes 2; the next is at
    // 6, which gives "Song". With n 2 the result is "Band".
    size_t from = begin;
    for (int i = 0; i < n; i++) {
        from = Backslash(text, from, end);
        if (from == end) return {};
        from++;
    }
    size_t to = Backslash(text, from, end);
    if (to == end) return {};
    return text.substr(from, to - from);
}
}  // namespace

std::wstring db_lyrdb::RequestPath(const std::wstring& title, const std::wstring& artist) {
    // Without an artist only the track name is looked up; otherwise both values are encoded first
    // and joined by a bare "|", as in "Band|Song".
    std::wstring part = artist.empty() ? QueryValue(title) + L"&for=trackname&agent=brisquel"
                                       : QueryValue(artist) + L"|" + QueryValue(title) + L"&for=match&agent=brisquel";
    return L"lookup.php?q=" + part + L"&query=plugin&type=plugin";
}

void db_lyrdb::ParseReply(const std::wstring& reply, const lyric_config* settings, lyric_data_list* candidates) const {
    std::wstring web = ServiceHost(lyric_service::lyrdb_web);
    size_t begin = 0;
    // A reply with no line break at all is taken as one line; once there is a break, an unfinished
    // last piece is dropped.
    bool any_break = reply.find(L"\r\n") != std::wstring::npos;
    size_t limit = candidates->size() + kMostCandidatesPerSearch;
    while (begin < reply.size() && candidates->size() < limit) {
        size_t end = reply.find(L"\r\n", begin);
        if (end == std::wstring::npos) {
            if (any_break) break;  // a piece after the last line break is not a line
            end = reply.size();
        } else {
            // With the CR at 12, end becomes 13, the place of the LF, and the next line begins at
            // 14.
            end++;  // each line keeps its CR
        }
        size_t slash = Backslash(reply, begin, end);
        if (slash < end) {
            lyric_data d = NewCandidate(settings);
            std::wstring id = reply.substr(begin, slash - begin);
            d.path = L"http://" + web + L"/getlyr.php?q=" + AddressValue(id);
            // A field without its closing backslash comes back empty; the candidate is added all
            // the same.
            d.title = Field(reply, begin, end, 1);
            d.artist = Field(reply, begin, end, 2);
            d.quality = 1;
            candidates->push_back(std::move(d));
        }
        begin = end + 1;
    }
}

void db_lyrdb::SearchLyrics(const lyric_config* settings, lyric_data_list* candidates, std::wstring title, std::wstring artist,
                            std::wstring album) const {
    ApplyQueryPrologue(title, artist);
    std::wstring reply;
    if (AskService(reply, kAgent, lyric_service::lyrdb_lookup, RequestPath(title, artist), settings->timeout_ms, *settings))
        ParseReply(reply, settings, candidates);
}

void db_lyrdb::SetLyricText(lyric_data* c, std::wstring text) {
    SetDownloadedText(c, std::move(text));
    // The synced flag set just before stays right, because the marker holds no "[".
    RemoveAll(c->text, L"<!--f0c25b539901624b460e129d15264305-->");  // after the line breaks
}

void db_lyrdb::DownloadLyrics(const lyric_config* settings, lyric_data* c) const {
    DownloadPlain(kAgent, settings, c, SetLyricText);
}
