// An online lyric source: stateless, one static object per service, shared by every search job and
// dialog. A search appends candidates (never removes or reorders); a download fills one candidate's text
// and sets its loaded flag. Neither throws; a failure adds nothing or leaves the candidate unloaded.
#pragma once
#include "config/lyric_config.h"
#include "online/service_hosts.h"
#include "search/lyric_data.h"
#include <string>

class lyrics_db {
public:
    virtual void SearchLyrics(const lyric_config* settings, lyric_data_list* candidates, std::wstring title,
                              std::wstring artist, std::wstring album) const {}
    virtual void DownloadLyrics(const lyric_config* settings, lyric_data* candidate) const {}
    virtual const wchar_t* GetName() const { return L"NULL"; }
    virtual int GetId() const { return 0; }

    // A downloaded text: CR LF line breaks, loaded, synced when it holds "[".
    static void SetDownloadedText(lyric_data* candidate, std::wstring text);

protected:
    // A candidate of this source: kind online, its settings, this source and its id character.
    lyric_data NewCandidate(const lyric_config* settings) const;
    // A GET of a candidate's address into out; an address that is not plain http is not opened.
    static bool FetchAddress(std::wstring& out, const wchar_t* agent, const std::wstring& address, int timeout_ms,
                             const lyric_config& settings);
    // A search GET to the service's host (port 80 unless the host names one).
    static bool AskService(std::wstring& reply, const wchar_t* agent, lyric_service service, const std::wstring& path,
                           int timeout_ms, const lyric_config& settings);
    // The common download: the address's text as it comes, set by set.
    static void DownloadPlain(const wchar_t* agent, const lyric_config* settings, lyric_data* candidate,
                              void (*set)(lyric_data*, std::wstring) = SetDownloadedText);
};
