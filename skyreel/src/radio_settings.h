// What the radio component keeps between runs: account settings, favourite stations, the histories of
// values typed or picked for stations, and a few switches.
#pragma once
#include "fb/advconfig.h"
#include "fb/cfg_var.h"
#include "fb/services.h"
#include <memory>

// A text that the player stores protected for the current Windows user (the password digest: it is as
// good as the password, since the service takes it in place of one). A plain stored value is still read.
class cfg_string_protected : public cfg_var_base {
public:
    cfg_string_protected(const GUID& g, const char* def) : cfg_var_base(g), m_value(def) {}
    string8 get() const;
    operator string8() const { return get(); }
    cfg_string_protected& operator=(const string8& v);
    void get_data_raw(stream_writer* out, abort_callback& abort) override;
    void set_data_raw(stream_reader* in, size_t size, abort_callback& abort) override;

private:
    mutable std::mutex m_lock;
    string8 m_value;
};

// Protection for the current user; false when Windows refuses (nothing is returned then).
bool ProtectForUser(const string8& plain, std::vector<uint8_t>& out);
bool UnprotectForUser(const uint8_t* data, size_t size, string8& out);

// ---------------------------------------------------------------------------------------------------------
// Favourite stations

class lastfm_radio_fav {
public:
    lastfm_radio_fav(const string8& name, const string8& uri, const GUID& guid) : m_name(name), m_uri(uri), m_guid(guid) {}
    const string8& get_name() const { return m_name; }
    const string8& get_uri() const { return m_uri; }
    const GUID& get_guid() const { return m_guid; }

private:
    string8 m_name;
    string8 m_uri;  // may hold "<user>", replaced when the station opens
    GUID m_guid;
};
typedef std::shared_ptr<lastfm_radio_fav> lastfm_radio_fav_ptr;

// A favourite whose GUID is the MD5 digest of its URI (the player's MD5 service), so the same station
// always gets the same identity.
lastfm_radio_fav_ptr NewFavourite(const string8& name, const string8& uri);

// Stored as: u32 count; per favourite u32 name length + name, u32 URI length + URI, GUID (Data1 u32,
// Data2 u16, Data3 u16, Data4 8 bytes). Main thread only.
class lastfm_radio_fav_list : public cfg_var_base {
public:
    explicit lastfm_radio_fav_list(const GUID& g) : cfg_var_base(g) { ResetFavourites(); }
    size_t get_count() const { return m_items.size(); }
    string8 get_name(size_t i) const { return m_items[i]->get_name(); }
    string8 get_uri(size_t i) const { return m_items[i]->get_uri(); }
    lastfm_radio_fav_ptr get_item(size_t i) const { return m_items[i]; }
    const std::vector<lastfm_radio_fav_ptr>& get_list() const { return m_items; }
    void add(const lastfm_radio_fav_ptr& fav) { m_items.push_back(fav); }
    void remove_at(size_t i) { if (i < m_items.size()) m_items.erase(m_items.begin() + i); }
    void replace_at(size_t i, const lastfm_radio_fav_ptr& fav) { if (i < m_items.size()) m_items[i] = fav; }
    void swap_items(size_t a, size_t b) { if (a < m_items.size() && b < m_items.size()) std::swap(m_items[a], m_items[b]); }
    void clear() { m_items.clear(); }
    // The five built-in stations, in place of whatever the list held.
    void ResetFavourites();

    void get_data_raw(stream_writer* out, abort_callback& abort) override;
    // Clears the list, then reads; on bad data the error goes to the caller and what was read stays.
    void set_data_raw(stream_reader* in, size_t size, abort_callback& abort) override;

private:
    std::vector<lastfm_radio_fav_ptr> m_items;
};

// ---------------------------------------------------------------------------------------------------------
// Histories: most recent first, at most this many entries.
constexpr size_t kHistoryLimit = 20;
void AddToHistory(cfg_string_list& history, const string8& value);

// ---------------------------------------------------------------------------------------------------------
// The stored settings.

extern const char* const default_album_art_url;
// What cfg_album_art_fallback starts as, and what the preferences page's Reset puts back.
const char* AlbumArtFallbackDefault();

extern cfg_string cfg_user_name;
extern cfg_string_protected cfg_password_md5;  // MD5 of the password, 32 lower-case hexadecimal digits
extern cfg_string cfg_album_art_fallback;
extern cfg_guid cfg_saved_playback_order;
extern cfg_bool cfg_follow_cursor_disabled;
extern cfg_bool cfg_same_playlist;
extern lastfm_radio_fav_list cfg_favourites;
extern cfg_string_list cfg_history_artists;
extern cfg_string_list cfg_history_users;
extern cfg_string_list cfg_history_groups;
extern cfg_string_list cfg_history_tags;
extern cfg_string_list cfg_history_track_ids;
extern cfg_string_list cfg_history_custom;

// The advanced-settings branch "Skyreel Radio" and its one check box.
constexpr GUID guid_advconfig_branch_lastfm_radio = {0x942677f5, 0x323a, 0x4744, {0x9b, 0x53, 0xab, 0x60, 0x82, 0xa9, 0x8d, 0xe8}};
constexpr GUID guid_advconfig_default_order_checkbox = {0x072894fb, 0x0fab, 0x4b43, {0x93, 0x06, 0xea, 0x7c, 0x78, 0x18, 0x04, 0x5d}};
// The player's branch that holds ours.
constexpr GUID guid_advconfig_branch_parent = {0x35365484, 0xcc58, 0x4926, {0x97, 0xe1, 0x5e, 0x63, 0xf3, 0xab, 0xb9, 0xe2}};
extern advconfig_branch_factory advconfig_branch_lastfm_radio;
extern advconfig_checkbox_factory advconfig_default_order_checkbox;
