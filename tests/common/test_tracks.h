// Tracks for tests that run the stand-in player in-process: a scratch file with a sidecar of tags.
#pragma once
#include "host.h"
#include "host_tracks.h"
#include "test_files.h"

// Writes dir\name (its bytes do not matter) and dir\name.tags, and returns the player's handle for it,
// its cached info forgotten so that the tags just written are the ones read.
inline metadb_handle_ptr test_sidecar_track(host::player_host& player, const std::wstring& dir, const std::wstring& name,
                                            const std::string& tags, const std::string& bytes = "audio") {
    std::wstring path = dir + L"\\" + name;
    WriteTestFile(path, bytes);
    WriteTestFile(path + L".tags", tags);
    metadb_handle_ptr track = player.tracks().handle(fb_utf8(path).c_str());
    player.tracks().forget_cached_info(track);
    return track;
}
