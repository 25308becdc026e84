// The radio track records and their store.
#include "track_info.h"
#include "fb/playlist.h"
#include <map>
#include <mutex>

namespace {
// The store. The map does not own its records; the list (arrival order) does. The lock guards both and
// the arrival counter.
std::mutex track_store_lock;
std::map<string8, lastfm_radio_track_info*> track_info_map;
std::vector<std::unique_ptr<lastfm_radio_track_info>> track_info_list;
uint32_t g_next_sequence = 0;  // never reset

string8 text_or_empty(const char* s) { return s ? string8(s) : string8(); }
}  // namespace

lastfm_radio_track_info::lastfm_radio_track_info(const char* creator, const char* album, const char* title,
                                                 const char* comment, const char* location, const char* image,
                                                 const char* track_id, const char* trackauth, const char* album_id,
                                                 const char* artist_id, double duration)
    : m_creator(text_or_empty(creator)),
      m_album(text_or_empty(album)),
      m_title(text_or_empty(title)),
      m_comment(text_or_empty(comment)),
      m_location(text_or_empty(location)),
      m_image(text_or_empty(image)),
      m_track_id(text_or_empty(track_id)),
      m_trackauth(text_or_empty(trackauth)),
      m_album_id(text_or_empty(album_id)),
      m_artist_id(text_or_empty(artist_id)),
      m_duration(duration) {
    std::lock_guard<std::mutex> l(track_store_lock);
    // A copy made by FindTrackInfo keeps this number and does not come through here, so it can be
    // made under the lock.
    m_sequence = g_next_sequence++;
}

lastfm_radio_track_info::~lastfm_radio_track_info() {}

void lastfm_radio_track_info::add_link(const char* value, const char* text) {
    // Two links give a count of 2 and four strings. No lock is taken, so add links before
    // InsertTrackInfo shares the record.
    m_links.push_back(text_or_empty(value));
    m_links.push_back(text_or_empty(text));
    m_link_count++;
}

void InsertTrackInfo(std::unique_ptr<lastfm_radio_track_info> record) {
    std::lock_guard<std::mutex> l(track_store_lock);
    // A repeated location redirects the map to the new record, and the older one stays in the list
    // until purged. The pointer is read before the move empties record.
    track_info_map[record->get_location()] = record.get();
    track_info_list.push_back(std::move(record));
}

std::optional<lastfm_radio_track_info> FindTrackInfo(const char* location) {
    std::lock_guard<std::mutex> l(track_store_lock);
    auto it = track_info_map.find(location);
    if (it == track_info_map.end()) return std::nullopt;
    return *it->second;
}

bool ContainsTrackInfo(const char* location) {
    std::lock_guard<std::mutex> l(track_store_lock);
    return track_info_map.count(location) != 0;
}

size_t CountTrackInfos() {
    std::lock_guard<std::mutex> l(track_store_lock);
    // Superseded records count too, so this can exceed the number of locations.
    return track_info_list.size();
}

void PurgeTrackInfos(uint32_t threshold) {
    std::vector<std::unique_ptr<lastfm_radio_track_info>> removed;
    std::vector<string8> locations;
    {
        std::lock_guard<std::mutex> l(track_store_lock);
        std::vector<std::unique_ptr<lastfm_radio_track_info>> kept;
        for (auto& r : track_info_list) {
            if (r->get_sequence() >= threshold) {
                kept.push_back(std::move(r));
                continue;
            }
            // A later record with the same location owns the map entry and shares the playlist entries.
            auto it = track_info_map.find(r->get_location());
            // With threshold 5, a record numbered 2 whose location now belongs to number 7 is
            // freed, but the map entry and the playlist tracks stay.
            if (it != track_info_map.end() && it->second == r.get()) {
                track_info_map.erase(it);
                locations.push_back(r->get_location());
            }
            removed.push_back(std::move(r));
        }
        track_info_list.swap(kept);
    }
    // The lock is released by now: the removal can set off playlist callbacks, and one that looked
    // up a track would deadlock.
    if (!locations.empty()) {
        service_ptr_t<metadb> db;
        service_ptr_t<playlist_manager> playlists;
        if (try_api_create_t(db) && try_api_create_t(playlists)) {
            metadb_handle_list tracks;
            for (auto& loc : locations) {
                metadb_handle_ptr h;
                db->handle_create(h, loc.c_str(), 0);
                if (h) tracks.push_back(h);
            }
            playlists->remove_items_from_all_playlists(tracks);
        }
    }
    // `removed` frees the records here, after the lock.
}

bool MakeTrackLocation(const string8& address, string8& out) {
    if (address.compare(0, 7, "http://") != 0) return false;
    out = kTrackLocationPrefix + address.substr(7) + kTrackLocationSuffix;
    return true;
}

bool IsTrackLocation(const char* path) { return path && strncmp(path, kTrackLocationPrefix, strlen(kTrackLocationPrefix)) == 0; }

bool IsKnownTrackLocation(const char* path) { return IsTrackLocation(path) && ContainsTrackInfo(path); }
