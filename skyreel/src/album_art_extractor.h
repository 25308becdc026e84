// Cover art of radio tracks: the image the station's playlist named, else the user's fallback image.
#pragma once
#include "fb/album_art.h"

// Largest image read; a larger one gives no art.
constexpr size_t kMaxAlbumArtBytes = 16u << 20;

class lastfm_radio_album_art_extractor : public album_art_extractor {
public:
    bool is_our_path(const char* path, const char* extension) override;
    album_art_extractor_instance_ptr open(file_ptr hint, const char* path, abort_callback& abort) override;
};

// The address the picture of a radio track is read from; empty for none. The playlist's image counts only
// as a plain web address (it comes from the network); the fallback is the user's own and may also be a
// local file, but never a station address.
string8 AlbumArtAddress(const char* path);
