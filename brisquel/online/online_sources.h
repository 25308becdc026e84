// The six online lyric sources, registered with the search job in the order it asks them (Viewlyrics,
// LrcDB, LyrDB, LeosLyrics, ailrc, Lyricsfly), each with the setting that switches it on.
#pragma once
#include <windows.h>
#include <vector>

class lyrics_db;

void InstallOnlineSources();
// In the order above.
const std::vector<const lyrics_db*>& OnlineSources();

// A source's wait chosen by a server: true when ms passed, false at once when the component is stopping.
bool WaitUnlessStopping(DWORD ms);
// The component stops (its stop hook, or the module goes): every wait ends now and later ones at once.
void StopOnlineWaits();
// The component starts (again): waits wait.
void StartOnlineWaits();
