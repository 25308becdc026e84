/*
 * Builds a GET path from the title and artist, sends it and turns the XML answer into candidates
 * that already hold their lyric text. SearchLyrics owns the request loop; ParseReply judges one
 * reply, and its verdict tells the loop to stop, to ask again at once or to sleep first. Since the
 * text comes with the search, the download step has only the loaded flag to set.
 */
#include "online/db_lyricsfly.h"
#include "online/online_sources.h"
#include "online/online_text.h"
#include "online/service_hosts.h"
#include "sources/http_text.h"
#include "sources/url_encode.h"
#include "text/xml_document.h"

namespace {
const wchar_t kAgent[] = L"Mozilla/4.0 (compatible) Greasemonkey";

// A plain decimal of at most 32 bits.
bool ParseDelay(const std::wstring& text, uint32_t& out) {
    // Ten digits keep v below 10^10, so the 64-bit sum cannot overflow; 4294967296 passes this
    // test and fails the range test below.
    if (text.empty() || text.size() > 10 || text.find_first_not_of(L"0123456789") != std::wstring::npos) return false;
    uint64_t v = 0;
    for (wchar_t c : text) v = v * 10 + (c - L'0');
    if (v > 0xFFFFFFFFull) return false;
    out = (uint32_t)v;
    return true;
}

// The text of the first child called name of the element at position (empty when none).
std::wstring ChildText(XmlDocument& doc, int parent, int element, const wchar_t* name) {
    doc.MoveTo(parent, element, 0);
    return doc.FindElement(name) ? doc.GetNodeText(doc.GetChildPos()) : std::wstring();
}
}  // namespace

std::wstring db_lyricsfly::RequestPath(const std::wstring& title, const std::wstring& artist) {
    std::wstring path = L"api/api.php?i=" + LyricsflyKey();
    if (!artist.empty()) path += L"&a=" + QueryValue(artist);
    return path + L"&t=" + QueryValue(title);
}

db_lyricsfly::verdict db_lyricsfly::ParseReply(std::wstring reply, const lyric_config* settings,
                                              lyric_data_list* candidates, uint32_t& wait_ms) const {
    XmlDocument doc;
    if (!doc.SetText(std::move(reply))) return verdict::give_up;
    if (!doc.FindElement(L"status")) return verdict::repeat;
    std::wstring status = TrimBlanks(doc.GetNodeText(doc.GetChildPos()));
    if (status == L"402") {
        // A missing delay counts as 2000 ms. One that is not a plain number ends the search, as
        // does 5001, which is over kLongestWaitMs.
        std::wstring delay = doc.FindElement(L"delay") ? TrimBlanks(doc.GetNodeText(doc.GetChildPos())) : L"2000";
        if (!ParseDelay(delay, wait_ms) || wait_ms > kLongestWaitMs) return verdict::give_up;
        return verdict::wait;
    }
    if (status != L"200") return verdict::give_up;
    int root = doc.GetCurrentPos(), top = doc.GetParentPos();
    // Child position 0 starts the search for sg at the first child again, not behind status.
    doc.MoveTo(top, root, 0);
    // The positions are gathered first because reading a song moves the document's one cursor,
    // which this loop relies on to advance.
    std::vector<int> songs;
    while (doc.FindElement(L"sg")) songs.push_back(doc.GetChildPos());
    // Counted from the size on entry, since the list may hold other candidates: with 30 in it, the
    // loop stops at 130.
    size_t limit = candidates->size() + kMostCandidatesPerSearch;
    for (int sg : songs) {
        if (candidates->size() >= limit) break;
        doc.MoveTo(root, sg, 0);
        if (!doc.FindElement(L"tx")) continue;
        std::wstring text = doc.GetNodeText(doc.GetChildPos());
        // Must come before the test for '[' below, or each text with a [br] mark would count as
        // synced.
        RemoveAll(text, L"[br]");
        if (IsBlankLyric(text)) continue;  // a tx without text is no lyric
        lyric_data d = NewCandidate(settings);
        d.path = L"lyricsfly";
        MakeCrLfLines(text);
        d.text = std::move(text);
        d.loaded = true;
        d.synced = d.text.find(L'[') != std::wstring::npos;
        d.title = ChildText(doc, root, sg, L"tt");
        d.artist = ChildText(doc, root, sg, L"ar");
        d.album = ChildText(doc, root, sg, L"al");
        d.quality = 1;
        candidates->push_back(std::move(d));
    }
    return verdict::done;
}

void db_lyricsfly::SearchLyrics(const lyric_config* settings, lyric_data_list* candidates, std::wstring title,
                                std::wstring artist, std::wstring album) const {
    ApplyQueryPrologue(title, artist);
    std::wstring path = RequestPath(title, artist);
    for (int request = 0; request < kMostRequests; request++) {
        std::wstring reply;
        if (!AskService(reply, kAgent, lyric_service::lyricsfly_api, path, settings->timeout_ms, *settings)) return;
        uint32_t wait_ms = 0;
        switch (ParseReply(std::move(reply), settings, candidates, wait_ms)) {
        case verdict::done:
        case verdict::give_up: return;
        // Leaves only the switch; the loop then sends the same path again.
        case verdict::repeat: break;
        case verdict::wait:
            // After the last request allowed there is nothing to wait for.
            if (request + 1 == kMostRequests || !WaitUnlessStopping(wait_ms)) return;
            break;
        }
    }
}

void db_lyricsfly::DownloadLyrics(const lyric_config*, lyric_data* c) const { c->loaded = true; }
