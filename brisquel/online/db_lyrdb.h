// LyrDB: a plain-text lookup, one candidate per "id\title\artist\" line; lyrics come from its web host.
#pragma once
#include "online/lyrics_db.h"

class db_lyrdb : public lyrics_db {
public:
    void SearchLyrics(const lyric_config* settings, lyric_data_list* candidates, std::wstring title, std::wstring artist,
                      std::wstring album) const override;
    void DownloadLyrics(const lyric_config* settings, lyric_data* candidate) const override;
    const wchar_t* GetName() const override { return L"LyrDB"; }
    int GetId() const override { return 3; }

    // The lookup path for the query (after the prologue).
    static std::wstring RequestPath(const std::wstring& title, const std::wstring& artist);
    // A downloaded lyric: the common text rules, then the service's marker removed.
    static void SetLyricText(lyric_data* candidate, std::wstring text);
    void ParseReply(const std::wstring& reply, const lyric_config* settings, lyric_data_list* candidates) const;
};
