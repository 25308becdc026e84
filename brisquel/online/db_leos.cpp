/*
 * Turns the exact matches of an XML search into candidates that hold only an address; the lyric is
 * fetched later from there. SearchLyrics adjusts the query and passes the reply to ParseReply,
 * which builds each address from the match's hid. DownloadLyrics opens that address and ParseLyric
 * takes the text out of the XML.
 */
#include "online/db_leos.h"
#include "online/online_text.h"
#include "online/service_hosts.h"
#include "sources/http_text.h"
#include "text/xml_document.h"
#include <cwchar>

namespace {
const wchar_t kAgent[] = L"BRISQUEL";
}

std::wstring db_leos::RequestPath(const std::wstring& title, const std::wstring& artist) {
    std::wstring path = L"api_search.php?auth=brisquel";
    if (!artist.empty()) path += L"&artist=" + QueryValue(artist);
    return path + L"&songtitle=" + QueryValue(title);
}

bool db_leos::ParseReply(std::wstring reply, const lyric_config* settings, lyric_data_list* candidates,
                         const std::wstring& title) const {
    XmlDocument doc;
    if (!doc.SetText(std::move(reply))) return false;
    // A well-formed reply without results is a success that adds nothing; only broken XML gives
    // false.
    if (!doc.FindElement(L"searchResults") || !doc.EnterElement()) return true;
    std::wstring api = ServiceHost(lyric_service::leos_api);
    // Counted from the present size, since the list may already hold candidates: with 30 in it,
    // this search stops at 130.
    size_t limit = candidates->size() + kMostCandidatesPerSearch;
    std::wstring match, hid;  // reused by every result
    while (candidates->size() < limit && doc.FindElement(L"result")) {
        if (!doc.EnterElement()) break;
        doc.GetAttribute(L"exactMatch", match);
        if (SameTextNoCase(match, L"true") && doc.GetAttribute(L"hid", hid) && !hid.empty()) {
            lyric_data d = NewCandidate(settings);
            // The hid comes from the reply, so it is encoded: an "&" in it cannot start another
            // parameter.
            d.path = L"http://" + api + L"/api_lyrics.php?auth=brisquel&hid=" + AddressValue(hid);
            d.title = title;
            d.quality = 1;
            candidates->push_back(std::move(d));
        }
        // Back up one level, so that the next FindElement looks among the results again.
        doc.LeaveElement();
    }
    return true;
}

bool db_leos::ParseLyric(std::wstring reply, std::wstring& text) {
    XmlDocument doc;
    if (!doc.SetText(std::move(reply))) return false;
    text.clear();
    // A reply without a text node still returns true with empty text, and the download then marks
    // the candidate loaded.
    if (doc.FindElement(L"lyric") && doc.EnterElement() && doc.FindElement(L"text")) doc.TakeNodeText(doc.GetChildPos(), text);
    return true;
}

void db_leos::SearchLyrics(const lyric_config* settings, lyric_data_list* candidates, std::wstring title, std::wstring artist,
                           std::wstring album) const {
    ApplyQueryPrologue(title, artist);
    std::wstring reply;
    if (AskService(reply, kAgent, lyric_service::leos_api, RequestPath(title, artist), settings->timeout_ms, *settings))
        ParseReply(std::move(reply), settings, candidates, title);
}

void db_leos::DownloadLyrics(const lyric_config* settings, lyric_data* c) const {
    c->text.clear();
    std::wstring reply, text;
    if (FetchAddress(reply, kAgent, c->path, settings->timeout_ms, *settings) && ParseLyric(std::move(reply), text))
        SetDownloadedText(c, std::move(text));
}
