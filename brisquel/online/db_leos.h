// LeosLyrics: an XML search whose exact matches carry an id (hid); the lyric comes as XML too.
#pragma once
#include "online/lyrics_db.h"

class db_leos : public lyrics_db {
public:
    void SearchLyrics(const lyric_config* settings, lyric_data_list* candidates, std::wstring title, std::wstring artist,
                      std::wstring album) const override;
    void DownloadLyrics(const lyric_config* settings, lyric_data* candidate) const override;
    const wchar_t* GetName() const override { return L"LeosLyrics"; }
    int GetId() const override { return 4; }

    static std::wstring RequestPath(const std::wstring& title, const std::wstring& artist);
    bool ParseReply(std::wstring reply, const lyric_config* settings, lyric_data_list* candidates,
                    const std::wstring& title) const;
    // The lyric of a download reply; false for a reply that is not well formed.
    static bool ParseLyric(std::wstring reply, std::wstring& text);
};
