// XSPF playlist loading for station requests.
#include "xspf_loader.h"
#include "fb/metadb_io.h"
#include "registration.h"
#include "track_info.h"
#include <tinyxml2.h>

// Turns a station's XSPF reply into playlist entries. ReadXspfPlaylist reads the reply under a
// size limit, parses it and, for each track with a plain http location, makes a handle, gathers
// its tags, puts a record in the track store and passes the handle to the callback. The tags are
// collected as hints and completed in one batch at the end. playlist_loader_lastfm_radio offers
// the same reading to the player as a service that recognises one content type.
const char* const lastfm_radio_content_type = "application/xspf+xml;version=last.fm";

void lastfm_radio_playlist_loader_callback::handle_create(metadb_handle_ptr& out, const char* path, uint32_t subsong) {
    standard_api_create_t<metadb>()->handle_create(out, path, subsong);
}

void playlist_loader_lastfm_radio::open(const char* path, const file_ptr& file, playlist_loader_callback& callback,
                                        abort_callback& abort) {
    ReadXspfPlaylist(path, file, callback, abort);
}

bool playlist_loader_lastfm_radio::is_our_content_type(const char* content_type) {
    // The match is exact: null, a bare application/xspf+xml or different letter case is refused.
    return content_type && strcmp(content_type, lastfm_radio_content_type) == 0;
}

namespace {

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";
static_assert(sizeof(kDeclaration) - 1 == 39);

// The text of the first child element of that name, when its first child is text.
string8 child_text(const tinyxml2::XMLElement* parent, const char* name) {
    const tinyxml2::XMLElement* e = parent->FirstChildElement(name);
    const char* t = e ? e->GetText() : nullptr;
    // A missing element and an empty one look the same to the caller.
    return t ? string8(t) : string8();
}

// Leading decimal digits only; none gives 0.
double milliseconds_to_seconds(const string8& text) {
    uint64_t ms = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        ms = ms * 10 + (uint64_t)(c - '0');
        // Capping at 4294967295 in each round keeps the multiplication within 64 bits. "215000"
        // gives 215.0, "12x" gives 0.012, and anything larger than the cap gives 4294967.295.
        if (ms > UINT32_MAX) {
            ms = UINT32_MAX;
            break;
        }
    }
    return (double)ms / 1000.0;
}

}  // namespace

string8 ReadServiceReply(const file_ptr& f, abort_callback& abort, size_t max_bytes, const char* too_large) {
    string8 data;
    char buf[256];
    for (;;) {
        size_t got = f->read(buf, sizeof(buf), abort);
        if (got == 0) break;
        // Checked before the append, so data never exceeds the limit and a reply of exactly that
        // size passes. With a limit of 1000, three full blocks bring 768 bytes and a fourth,
        // making 1024, throws.
        if (data.size() + got > max_bytes) throw exception_io_data(too_large);
        data.append(buf, got);
    }
    return data;
}

void ReadXspfPlaylist(const char* path, const file_ptr& file, playlist_loader_callback& callback, abort_callback& abort) {
    callback.on_progress(path);
    file_ptr f = file;
    // A caller that already has the reply open passes it in; only otherwise is the path opened.
    if (!f) filesystem::g_open_read(f, path, abort);
    string8 reply = ReadServiceReply(f, abort, kMaxPlaylistReply, "The playlist is too large");
    abort.check();

    service_ptr_t<metadb_hint_list> hints = standard_api_create_t<metadb_io_v2>()->create_hint_list();

    string8 text = kDeclaration + reply;
    tinyxml2::XMLDocument doc(true, tinyxml2::COLLAPSE_WHITESPACE);
    doc.Parse(text.data(), text.size());  // on an error the document is left empty

    const tinyxml2::XMLElement* track = nullptr;
    // An unreadable reply leaves track null, so the function ends with no entries and no
    // exception.
    if (auto* playlist = doc.FirstChildElement("playlist"))
        if (auto* list = playlist->FirstChildElement("trackList")) track = list->FirstChildElement("track");

    // Only the first element is sought by name; later siblings are read whatever they are called,
    // and those without a usable location are skipped below.
    for (; track; track = track->NextSiblingElement()) {
        string8 location = child_text(track, "location");
        string8 title = child_text(track, "title");
        string8 album = child_text(track, "album");
        string8 creator = child_text(track, "creator");
        string8 duration = child_text(track, "duration");
        string8 image = child_text(track, "image");
        string8 id = child_text(track, "id");
        string8 trackauth = child_text(track, "lastfm:trackauth");
        string8 album_id = child_text(track, "lastfm:albumId");
        string8 artist_id = child_text(track, "lastfm:artistId");

        // Asks for the element itself because child_text cannot tell an empty location from a
        // missing one.
        if (track->FirstChildElement("location")) callback.on_progress(location.c_str());
        console::print("Skyreel Radio: Retrieved track \"" + creator + " [" + album + "] - " + title + "\"");

        string8 our_location;
        if (location.empty() || !MakeTrackLocation(location, our_location)) continue;

        metadb_handle_ptr handle;
        callback.handle_create(handle, our_location.c_str(), 0);
        if (!handle) continue;

        file_info info;
        // Starting from the handle's present info keeps the fields that this reply lacks.
        handle->get_info(info);
        if (!creator.empty()) info.meta_set("artist", creator.c_str());
        if (!album.empty()) info.meta_set("album", album.c_str());
        if (!title.empty()) info.meta_set("title", title.c_str());
        if (!trackauth.empty()) info.info_set("lastfm:trackauth", trackauth.c_str());
        if (!id.empty()) info.info_set("lastfm:trackId", id.c_str());
        if (!album_id.empty()) info.info_set("lastfm:albumId", album_id.c_str());
        if (!artist_id.empty()) info.info_set("lastfm:artistId", artist_id.c_str());
        if (!image.empty()) info.info_set("lastfm:imageURL", image.c_str());
        double seconds = duration.empty() ? 0.0 : milliseconds_to_seconds(duration);
        if (!duration.empty()) info.set_length(seconds);

        auto record = std::make_unique<lastfm_radio_track_info>(creator.c_str(), album.c_str(), title.c_str(), "",
                                                                our_location.c_str(), image.c_str(), id.c_str(),
                                                                trackauth.c_str(), album_id.c_str(), artist_id.c_str(), seconds);
        // The first link element, then every later sibling whatever its name.
        for (auto* link = track->FirstChildElement("link"); link; link = link->NextSiblingElement()) {
            const tinyxml2::XMLAttribute* attr = link->FirstAttribute();
            // A link without attributes has no first value to store and is left out.
            if (!attr) continue;
            const char* t = link->GetText();
            record->add_link(attr->Value(), t ? t : "");
        }
        // Done after the links, since other threads can read the record from here on, and before
        // on_entry, since a station playlist's lock admits only stored locations.
        InsertTrackInfo(std::move(record));

        hints->add_hint(handle, info, handle->get_filestats(), false);
        callback.on_entry(handle, playlist_loader_callback::entry_from_container, t_filestats(), false);
    }
    hints->on_done();
}

// Place 5 gives init priority 1005.
SKYREEL_SERVICE(reg_playlist_loader) service_factory_single_t<playlist_loader_lastfm_radio> g_playlist_loader_lastfm_radio;
