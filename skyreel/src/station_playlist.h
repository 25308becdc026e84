// Station playlists: opening a station (a fetch on a worker, then the fill on the main thread), the
// properties that mark station playlists, and the silent refills still running.
#pragma once
#include "fb/playlist.h"

// The station's lastfm:// address, saved with the playlist (its bytes, no terminating zero).
constexpr GUID station_uri_property = {0x714ce65f, 0x3125, 0x4b05, {0xbb, 0x5b, 0x68, 0xae, 0x3d, 0x77, 0xff, 0x63}};
// Set while a request that names the playlist runs (run-time only). Its data is the request's token, so
// the request finds its playlist again however the playlists moved meanwhile.
constexpr GUID update_in_progress_marker = {0x420fabd8, 0x4c57, 0x44c0, {0xa3, 0x99, 0xe8, 0xc0, 0xb5, 0xf0, 0xb2, 0xa2}};

constexpr size_t no_playlist = SIZE_MAX;

// Main thread. `index` names the playlist to fill (refills, start-up) or no_playlist (the fill finds or
// makes one). A named playlist already being updated makes the call do nothing.
void OpenStation(const string8& uri, size_t index, bool clear, bool focus, bool silent, bool play, int quiet,
                 const string8& display_name);
void OpenStation(const string8& uri, size_t index, bool clear, bool focus, bool silent, bool play, int quiet);

// Main thread: finds or makes the target, locks it when taken over or made, stores the URI, backs up,
// optionally clears, appends the tracks unselected, optionally focuses and plays.
void FillStationPlaylist(size_t index, const string8& uri, const string8& display_name, bool clear, bool focus, bool play,
                         const metadb_handle_list& tracks);

// The play callback tells each stop of playback: a fill that would start playing does not after the
// listener's own Stop. A station the listener opens forgets it (main thread).
void RememberPlaybackStop(playback_control::t_stop_reason reason);
void ForgetPlaybackStop();

// A playlist that carries station_uri_property; uri receives it.
bool IsStationPlaylist(playlist_manager& pm, size_t playlist, string8* uri = nullptr);
// A playlist the component may take over by name: empty, or holding only radio entries.
bool HoldsOnlyRadioEntries(playlist_manager& pm, size_t playlist);

// Silent refills still running, aborted and waited for (at quit); none reports afterwards.
void StopSilentUpdates();
size_t RunningSilentUpdates();
