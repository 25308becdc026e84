/*
 * Supplies the front cover of radio tracks as picture bytes. open has AlbumArtAddress choose one
 * address for the path, reads it through the player's own filesystem and hands back the bytes in
 * an instance.
 */
#include "album_art_extractor.h"
#include "radio_settings.h"
#include "registration.h"
#include "track_info.h"

namespace {

bool starts_with_nocase(const string8& s, const char* prefix) {
    size_t n = strlen(prefix);
    return s.size() >= n && _strnicmp(s.c_str(), prefix, n) == 0;
}

bool is_web_address(const string8& s) {
    return (starts_with_nocase(s, "http://") && s.size() > 7) || (starts_with_nocase(s, "https://") && s.size() > 8);
}

}  // namespace

string8 AlbumArtAddress(const char* path) {
    std::optional<lastfm_radio_track_info> record = FindTrackInfo(path);
    if (record && is_web_address(record->get_image())) return record->get_image();
    string8 fallback = cfg_album_art_fallback;
    // Reading a station address through the filesystem would schedule that station to open, so a
    // mere cover lookup must never reach one.
    if (starts_with_nocase(fallback, "lastfm:")) return string8();
    return fallback;
}

bool lastfm_radio_album_art_extractor::is_our_path(const char* path, const char*) {
    return IsKnownTrackLocation(path);
}

album_art_extractor_instance_ptr lastfm_radio_album_art_extractor::open(file_ptr, const char* path, abort_callback& abort) {
    auto instance = fb_new<album_art_extractor_instance_simple>();
    string8 address = AlbumArtAddress(path);
    // No address is not an error: the player gets an instance without a picture.
    if (address.empty()) return instance;
    // Errors (a missing image, one over the cap) reach the player's request, which then shows no art.
    file_ptr f;
    filesystem::g_open_read(f, address.c_str(), abort);
    instance->set(album_art_ids::cover_front, album_art_data_from(f->read_all(abort, kMaxAlbumArtBytes)));
    return instance;
}

SKYREEL_SERVICE(reg_album_art_extractor) service_factory_single_t<lastfm_radio_album_art_extractor> g_album_art_extractor;
