// ailrc: found through a web search engine's result page (links to the site's pages); the lyric is the
// text of the page's unblocked list item.
#pragma once
#include "online/lyrics_db.h"

class db_ailrc : public lyrics_db {
public:
    void SearchLyrics(const lyric_config* settings, lyric_data_list* candidates, std::wstring title, std::wstring artist,
                      std::wstring album) const override;
    void DownloadLyrics(const lyric_config* settings, lyric_data* candidate) const override;
    const wchar_t* GetName() const override { return L"ailrc"; }
    int GetId() const override { return 5; }

    static std::wstring RequestPath(const std::wstring& title, const std::wstring& artist);
    void ParseReply(const std::wstring& page, const lyric_config* settings, lyric_data_list* candidates,
                    const std::wstring& title, const std::wstring& artist, const std::wstring& album) const;
    // The lyric inside a page; false when a marker is missing.
    static bool ParseLyric(std::wstring page, std::wstring& text);
};
