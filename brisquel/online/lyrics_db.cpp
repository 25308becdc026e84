/*
 * Gives the sources their shared steps: stamping a new candidate, sending a search, and fetching
 * and storing a lyric. DownloadPlain joins the last two, passing the text to a setter that a
 * source may replace.
 */
#include "online/lyrics_db.h"
#include "online/online_text.h"
#include "sources/http_text.h"
#include "text/string_utils.h"

lyric_data lyrics_db::NewCandidate(const lyric_config* settings) const {
    lyric_data d(settings);
    d.kind = lyric_kind_online;
    d.source = this;
    // One character whose code is the id: 3 gives the character with code 3, not the digit "3".
    d.source_id = std::wstring(1, (wchar_t)GetId());
    d.save_tick = 0;
    return d;
}

bool lyrics_db::FetchAddress(std::wstring& out, const wchar_t* agent, const std::wstring& address, int timeout_ms,
                             const lyric_config& settings) {
    if (!IsPlainHttpAddress(address)) return false;
    return ReadInternetTextFromUrl(out, agent, address, timeout_ms, settings);
}

bool lyrics_db::AskService(std::wstring& reply, const wchar_t* agent, lyric_service service, const std::wstring& path,
                           int timeout_ms, const lyric_config& settings) {
    return ReadInternetText(reply, agent, ServiceHost(service), 80, path, L"", false, timeout_ms, settings);
}

void lyrics_db::SetDownloadedText(lyric_data* c, std::wstring text) {
    MakeCrLfLines(text);
    c->text = std::move(text);
    c->loaded = true;
    const wchar_t* t = c->text.c_str();
    // FindUnit returns the end when there is no "[".
    c->synced = FindUnit(t, t + c->text.size(), L'[', L'[') != t + c->text.size();
}

void lyrics_db::DownloadPlain(const wchar_t* agent, const lyric_config* settings, lyric_data* c,
                              void (*set)(lyric_data*, std::wstring)) {
    // Cleared first, so a failed fetch leaves no old text behind.
    c->text.clear();
    std::wstring text;
    if (FetchAddress(text, agent, c->path, settings->timeout_ms, *settings)) set(c, std::move(text));
}
