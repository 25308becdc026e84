/*
 * Holds the one object of each source, registers them with the search job, and owns the event that
 * cuts server-requested waits short. The job reaches a source through the plain functions Search
 * and Download, which forward to its virtual methods. The hook at the end ties registering and
 * stopping to the module.
 */
#include "online/online_sources.h"
#include "base/attach_hook.h"
#include "online/db_ailrc.h"
#include "online/db_leos.h"
#include "online/db_lrcdb.h"
#include "online/db_lyrdb.h"
#include "online/db_lyricsfly.h"
#include "online/db_viewlyrics.h"
#include "search/lyric_loader.h"

namespace {
const db_viewlyrics g_viewlyrics;
const db_lrcdb g_lrcdb;
const db_lyrdb g_lyrdb;
const db_leos g_leos;
const db_ailrc g_ailrc;
const db_lyricsfly g_lyricsfly;

void Search(const lyrics_db* db, const lyric_config* settings, lyric_data_list* candidates, const std::wstring& title,
            const std::wstring& artist, const std::wstring& album) {
    db->SearchLyrics(settings, candidates, title, artist, album);
}
void Download(const lyrics_db* db, const lyric_config* settings, lyric_data* candidate) {
    db->DownloadLyrics(settings, candidate);
}

// Manual reset: once stopping, it stays signalled until the component starts again.
HANDLE StopEvent() {
    static HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}
}  // namespace

const std::vector<const lyrics_db*>& OnlineSources() {
    // InstallOnlineSources pairs this list with its switches by position, so both must change
    // together.
    static const std::vector<const lyrics_db*> all = {&g_viewlyrics, &g_lrcdb, &g_lyrdb, &g_leos, &g_ailrc, &g_lyricsfly};
    return all;
}

void InstallOnlineSources() {
    // Entry i switches source i: the fifth, use_ailrc, belongs to g_ailrc. With fewer switches
    // than sources the loop would read past the array.
    bool lyric_config::*const switches[] = {&lyric_config::use_viewlyrics, &lyric_config::use_lrcdb,
                                            &lyric_config::use_lyrdb,      &lyric_config::use_leoslyrics,
                                            &lyric_config::use_ailrc,      &lyric_config::use_lyricsfly};
    std::vector<online_source> list;
    for (size_t i = 0; i < OnlineSources().size(); i++) list.push_back({OnlineSources()[i], switches[i], Search, Download});
    SetOnlineSources(list);
}

bool WaitUnlessStopping(DWORD ms) {
    HANDLE e = StopEvent();
    // Without the event a wait could not be cut short, so it counts as stopping.
    if (!e) return false;
    // Only a full timeout gives true; a signalled event or a failed wait gives false.
    return WaitForSingleObject(e, ms) == WAIT_TIMEOUT;
}

void StopOnlineWaits() {
    if (HANDLE e = StopEvent()) SetEvent(e);
}

void StartOnlineWaits() {
    if (HANDLE e = StopEvent()) ResetEvent(e);
}

namespace {
// Unloading: a source still waiting as a server asked must not sleep on in unloaded code.
attach_hook g_online_hook(InstallOnlineSources, StopOnlineWaits);
}
