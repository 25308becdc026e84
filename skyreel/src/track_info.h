// Records of the radio tracks the station playlists brought in, keyed by their SKYREEL:// location.
// Loaders add them on request workers; the player's decoder threads, the album-art extractor and the
// menus look them up; the main thread purges old ones. One lock guards the map, the list and the
// arrival counter; nothing is called outside this file while it is held.
#pragma once
#include "fb/services.h"
#include <memory>
#include <optional>
#include <vector>

class lastfm_radio_track_info {
public:
    // Absent (null) texts leave their fields empty. Takes the next arrival number.
    lastfm_radio_track_info(const char* creator, const char* album, const char* title, const char* comment,
                            const char* location, const char* image, const char* track_id, const char* trackauth,
                            const char* album_id, const char* artist_id, double duration);
    ~lastfm_radio_track_info();

    string8 get_creator() const { return m_creator; }
    string8 get_album() const { return m_album; }
    string8 get_title() const { return m_title; }
    string8 get_comment() const { return m_comment; }
    string8 get_location() const { return m_location; }
    string8 get_image() const { return m_image; }
    string8 get_track_id() const { return m_track_id; }
    string8 get_trackauth() const { return m_trackauth; }
    string8 get_album_id() const { return m_album_id; }
    string8 get_artist_id() const { return m_artist_id; }
    double get_duration() const { return m_duration; }
    uint32_t get_link_count() const { return m_link_count; }
    // Two strings per link: its first attribute's value, then its text.
    std::vector<string8> get_links() const { return m_links; }
    uint32_t get_sequence() const { return m_sequence; }

    void add_link(const char* value, const char* text);

private:
    string8 m_creator;
    string8 m_album;
    string8 m_title;
    string8 m_comment;
    string8 m_location;
    string8 m_image;
    string8 m_track_id;
    string8 m_trackauth;
    string8 m_album_id;
    string8 m_artist_id;
    double m_duration;
    uint32_t m_link_count = 0;
    std::vector<string8> m_links;
    uint32_t m_sequence;
};

// The store's operations, each under its lock.
void InsertTrackInfo(std::unique_ptr<lastfm_radio_track_info> record);
std::optional<lastfm_radio_track_info> FindTrackInfo(const char* location);
bool ContainsTrackInfo(const char* location);
size_t CountTrackInfos();
// Drops the records that arrived before `threshold` and removes their tracks from every playlist, except
// where a later record still uses the same location (main thread).
void PurgeTrackInfos(uint32_t threshold);

// The form of a radio track's location: "SKYREEL" + the stream address from its "://" on + "LASTFM".
constexpr char kTrackLocationPrefix[] = "SKYREEL://";
constexpr char kTrackLocationSuffix[] = "LASTFM";
// "http://host/x.mp3" -> "SKYREEL://host/x.mp3LASTFM"; false for addresses not starting with "http://".
bool MakeTrackLocation(const string8& address, string8& out);
// A location of that form (byte-exact prefix), whether the store knows it or not.
bool IsTrackLocation(const char* path);
// A location of that form with a record in the store: what the input and the album-art extractor claim.
bool IsKnownTrackLocation(const char* path);
