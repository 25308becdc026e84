// The hosts of the online lyric services and the Lyricsfly access key: settings of the component. Each
// host may carry a port ("127.0.0.1:8080"); the defaults are names under ".invalid", which resolve
// nowhere, so that a default install sends nothing to anybody. The environment variable
// BRISQUEL_LYRIC_HOST, when set, replaces every host (and the ailrc domain): the demo's offline service.
#pragma once
#include <string>

enum class lyric_service {
    viewlyrics_search,  // port 1212 unless the host names one
    lyrdb_lookup,
    lyrdb_web,
    leos_api,
    lyricsfly_api,
    search_engine,      // the web search engine that finds ailrc pages
    ailrc_site,
    ailrc_domain,       // the site's domain as the search query names it
};
constexpr int kLyricServiceCount = 8;

std::wstring ServiceHost(lyric_service which);
void SetServiceHost(lyric_service which, const std::wstring& host);
std::wstring LyricsflyKey();
void SetLyricsflyKey(const std::wstring& key);
