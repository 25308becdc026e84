// Lyricsfly: an XML search that carries the lyric texts itself. The server may ask the client to wait
// (status 402 with a delay) or answer without a status; both repeat the request, at most three requests in
// all, and a wait over five seconds ends the search. Waits end early when the component stops.
#pragma once
#include "online/lyrics_db.h"

class db_lyricsfly : public lyrics_db {
public:
    void SearchLyrics(const lyric_config* settings, lyric_data_list* candidates, std::wstring title, std::wstring artist,
                      std::wstring album) const override;
    void DownloadLyrics(const lyric_config* settings, lyric_data* candidate) const override;
    const wchar_t* GetName() const override { return L"Lyricsfly"; }
    int GetId() const override { return 6; }

    static constexpr int kMostRequests = 3;
    static constexpr uint32_t kLongestWaitMs = 5000;

    static std::wstring RequestPath(const std::wstring& title, const std::wstring& artist);
    // What one reply asks for.
    enum class verdict { done, repeat, wait, give_up };
    verdict ParseReply(std::wstring reply, const lyric_config* settings, lyric_data_list* candidates,
                       uint32_t& wait_ms) const;
};
