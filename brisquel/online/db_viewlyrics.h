// Viewlyrics: an XML search by POST (port 1212 unless the host names one); candidates carry the address
// of their lyric file.
#pragma once
#include "online/lyrics_db.h"

class db_viewlyrics : public lyrics_db {
public:
    void SearchLyrics(const lyric_config* settings, lyric_data_list* candidates, std::wstring title, std::wstring artist,
                      std::wstring album) const override;
    void DownloadLyrics(const lyric_config* settings, lyric_data* candidate) const override;
    const wchar_t* GetName() const override { return L"Viewlyrics"; }
    int GetId() const override { return 1; }

    // The request body for the query (after the prologue).
    static std::wstring RequestBody(const std::wstring& title, const std::wstring& artist);
    // Up to 15 fileinfo entries of the reply become candidates; false for a reply that is not well formed.
    bool ParseReply(std::wstring reply, const lyric_config* settings, lyric_data_list* candidates,
                    const std::wstring& title, const std::wstring& artist) const;
};
