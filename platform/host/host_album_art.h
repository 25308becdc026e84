// The stand-in player's album art. A local track names its pictures in its sidecar file with the technical
// fields "@art.front", "@art.disc", "@art.icon" and "@art.back" (a file path, relative to the track's
// folder); anything else has none. Tracks without art get the stub picture: a built-in 64x64 grey BMP
// unless replaced.
#pragma once
#include "host.h"

namespace host {

// Replaces the stub picture by the file's bytes (read at each query); an empty path means no stub at all.
void set_album_art_stub(player_host& h, const std::wstring& file);
// Back to the built-in stub.
void reset_album_art_stub(player_host& h);
// The built-in stub: a 64x64 24-bit BMP of RGB(128,128,128).
std::vector<uint8_t> builtin_album_art_stub();

}  // namespace host
