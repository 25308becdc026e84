// The radio component's stored settings, favourites and histories.
#include "radio_settings.h"
#include "registration.h"
#include <algorithm>
#include <cstdlib>
#include <wincrypt.h>

// ---------------------------------------------------------------------------------------------------------
// Protected text

namespace {
// Marks a protected record; a plain one is text and never starts with a zero byte.
const uint8_t kProtectedTag[4] = {0, 'D', 'P', '1'};
}  // namespace

// Uses the Windows data protection API under the current user's credentials. The flag that forbids
// UI makes the call fail rather than show a prompt. The cast drops const only because DATA_BLOB
// has no const form; the input is just read.
bool ProtectForUser(const string8& plain, std::vector<uint8_t>& out) {
    out.clear();
    DATA_BLOB in = {(DWORD)plain.size(), (BYTE*)plain.data()};
    DATA_BLOB blob = {};
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &blob)) return false;
    out.assign(blob.pbData, blob.pbData + blob.cbData);
    // Windows allocates the result, and the caller must release it with LocalFree once it has been
    // copied.
    LocalFree(blob.pbData);
    return true;
}

// The reverse of ProtectForUser, taking the record without its tag. On failure out stays empty,
// which set_data_raw relies on.
bool UnprotectForUser(const uint8_t* data, size_t size, string8& out) {
    out.clear();
    DATA_BLOB in = {(DWORD)size, (BYTE*)data};
    DATA_BLOB blob = {};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &blob)) return false;
    out.assign((const char*)blob.pbData, blob.cbData);
    // The buffer holds the plain text, so it is wiped before going back to the heap, where it
    // would otherwise linger.
    SecureZeroMemory(blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
    return true;
}

// Returns a copy made under the lock, so a worker can read the value while another thread assigns
// a new one.
string8 cfg_string_protected::get() const {
    std::lock_guard<std::mutex> l(m_lock);
    return m_value;
}

cfg_string_protected& cfg_string_protected::operator=(const string8& v) {
    std::lock_guard<std::mutex> l(m_lock);
    m_value = v;
    return *this;
}

// Writes the four tag bytes and then the protected blob, with no length field, since set_data_raw
// is told the record's size. The value is copied out first, so the lock is not held while Windows
// protects it or the stream is written.
void cfg_string_protected::get_data_raw(stream_writer* out, abort_callback& abort) {
    string8 v = get();
    // An empty value writes nothing; an empty record read back takes the plain branch of
    // set_data_raw and gives an empty value again.
    if (v.empty()) return;
    std::vector<uint8_t> blob;
    // Never stored in clear: when Windows cannot protect it, the value is not kept across runs.
    if (!ProtectForUser(v, blob)) return;
    out->write(kProtectedTag, sizeof(kProtectedTag), abort);
    out->write(blob.data(), blob.size(), abort);
}

void cfg_string_protected::set_data_raw(stream_reader* in, size_t size, abort_callback& abort) {
    string8 raw;
    in->read_string_body(raw, size, abort);
    string8 v;
    // The size test must come before memcmp, which would otherwise read past a short record. The
    // result of UnprotectForUser can be ignored because v is left empty when it fails.
    if (raw.size() >= sizeof(kProtectedTag) && memcmp(raw.data(), kProtectedTag, sizeof(kProtectedTag)) == 0) {
        // Another user's or machine's record reads as empty: the user signs in again.
        UnprotectForUser((const uint8_t*)raw.data() + sizeof(kProtectedTag), raw.size() - sizeof(kProtectedTag), v);
    } else {
        v = raw;  // written by an older version
    }
    // In the plain case raw holds the digest itself, so this buffer is wiped before it is freed.
    // The assignment after it takes the lock only for the copy.
    SecureZeroMemory(raw.data(), raw.size());
    *this = v;
}

// ---------------------------------------------------------------------------------------------------------
// Favourites

lastfm_radio_fav_ptr NewFavourite(const string8& name, const string8& uri) {
    // The digest covers the URI's bytes exactly as given and not the name. Renaming a favourite
    // therefore keeps its GUID, while a change of letter case in the URI makes a new one.
    hasher_md5_result digest = standard_api_create_t<hasher_md5>()->process_single(uri.data(), uri.size());
    return std::make_shared<lastfm_radio_fav>(name, uri, digest.as_guid());
}

// The GUIDs are written out here instead of being computed by NewFavourite, so this needs no MD5
// service. That matters because the list's constructor calls it while the settings are still being
// built.
void lastfm_radio_fav_list::ResetFavourites() {
    static const struct {
        const char* name;
        const char* uri;
        GUID guid;
    } defaults[] = {
        {"Your personal Last.fm radio", "lastfm://user/<user>/personal",
         {0x7c283356, 0xae3c, 0x4b98, {0x9d, 0xb3, 0x09, 0xff, 0x69, 0x23, 0x4f, 0x00}}},
        {"Your recommended Last.fm radio", "lastfm://user/<user>/recommended/100",
         {0xdcd5e16f, 0xc111, 0x475e, {0x97, 0x47, 0xc0, 0x5d, 0x7e, 0xae, 0xb4, 0xfa}}},
        {"Your neighbours' Last.fm radio", "lastfm://user/<user>/neighbours",
         {0x9de6c512, 0x7a45, 0x433d, {0xa6, 0x73, 0xcf, 0xda, 0x68, 0x46, 0xa0, 0x8d}}},
        {"Your playlist Last.fm radio", "lastfm://user/<user>/playlist",
         {0x0ac4bc14, 0x4d11, 0x4aa1, {0x84, 0x1f, 0x9f, 0xe4, 0x10, 0xd5, 0x5c, 0xb9}}},
        {"Friends of foobar2000 Last.fm group", "lastfm://group/Friends of foobar2000",
         {0x338d45f1, 0x2406, 0x43ce, {0x99, 0x74, 0xa9, 0xcf, 0xa0, 0x36, 0xc0, 0x5c}}},
    };
    m_items.clear();
    for (auto& d : defaults) m_items.push_back(std::make_shared<lastfm_radio_fav>(d.name, d.uri, d.guid));
}

// The GUID goes out field by field in little-endian order rather than as a memory image. The order
// must match set_data_raw exactly, or lists already stored can no longer be read.
void lastfm_radio_fav_list::get_data_raw(stream_writer* out, abort_callback& abort) {
    out->write_lendian<uint32_t>((uint32_t)m_items.size(), abort);
    for (auto& f : m_items) {
        out->write_string(f->get_name(), abort);
        out->write_string(f->get_uri(), abort);
        const GUID& g = f->get_guid();
        out->write_lendian<uint32_t>(g.Data1, abort);
        out->write_lendian<uint16_t>(g.Data2, abort);
        out->write_lendian<uint16_t>(g.Data3, abort);
        out->write(g.Data4, sizeof(g.Data4), abort);
    }
}

void lastfm_radio_fav_list::set_data_raw(stream_reader* in, size_t size, abort_callback& abort) {
    m_items.clear();
    uint32_t count = in->read_lendian<uint32_t>(abort);
    // No string can be longer than the record that holds it, so the record's size serves as the
    // limit for each one. It is clamped because size_t may be wider than the 32-bit limit.
    uint32_t max_len = (uint32_t)std::min<size_t>(size, UINT32_MAX);
    // The stored count only bounds the loop and reserves no memory. If it is larger than the data,
    // a read fails, and only favourites read completely have been added by then.
    for (uint32_t i = 0; i < count; i++) {
        string8 name = in->read_string(abort, max_len);
        string8 uri = in->read_string(abort, max_len);
        GUID g;
        g.Data1 = in->read_lendian<uint32_t>(abort);
        g.Data2 = in->read_lendian<uint16_t>(abort);
        g.Data3 = in->read_lendian<uint16_t>(abort);
        in->read_object(g.Data4, sizeof(g.Data4), abort);
        m_items.push_back(std::make_shared<lastfm_radio_fav>(name, uri, g));
    }
}

// ---------------------------------------------------------------------------------------------------------

void AddToHistory(cfg_string_list& history, const string8& value) {
    // Moves a known value to the front instead of adding it twice: a, b, c plus c becomes c, a, b.
    // The value must not refer to an element of this same list, because the erase would shift or
    // destroy it before the insert copies it.
    auto& items = history.items();
    // An exact comparison, so entries that differ only in letter case are kept apart.
    auto it = std::find(items.begin(), items.end(), value);
    if (it != items.end()) items.erase(it);
    items.insert(items.begin(), value);
    // Drops entries from the end, the oldest ones: a full list of 20 plus a new value makes 21 and
    // is cut back to 20.
    if (items.size() > kHistoryLimit) items.resize(kHistoryLimit);
}

// ---------------------------------------------------------------------------------------------------------
// The settings, built before any of the component's services (whose factories other files define) and
// in this order (registration.h); destroyed in the reverse order.

const char* const default_album_art_url = "http://art.skyreel.invalid/logo_black.png";

// The environment variable SKYREEL_ALBUM_ART_URL replaces the default (a demo or test profile pointed at a
// fake service); a stored value wins over either.
const char* AlbumArtFallbackDefault() {
    // A variable that is set but empty counts as not set. The returned pointer belongs to the C
    // runtime or is a literal, so callers must not free it.
    const char* env = getenv("SKYREEL_ALBUM_ART_URL");
    return env && *env ? env : default_album_art_url;
}

// The GUID is the key under which the player stores each setting. Changing one loses the user's
// stored value, and no two settings may share one.
SKYREEL_SETTING cfg_string cfg_user_name({0x64240dd3, 0xea6a, 0x4aab, {0xa8, 0x01, 0x0a, 0x37, 0x46, 0x80, 0x4d, 0x4b}}, "");
SKYREEL_SETTING cfg_string_protected cfg_password_md5({0xa2f7a558, 0x631c, 0x4270, {0x89, 0xa3, 0x3e, 0xe3, 0x76, 0x9a, 0xf5, 0xf1}}, "");
// The default is worked out while the settings are being built. That is early enough, because
// default_album_art_url is a constant pointer to a literal and is set before any constructor runs.
SKYREEL_SETTING cfg_string cfg_album_art_fallback({0x49cbf3bd, 0x326d, 0x4e0a, {0x92, 0x93, 0xb5, 0x30, 0x37, 0x0f, 0x42, 0x92}},
                                                  AlbumArtFallbackDefault());
SKYREEL_SETTING cfg_guid cfg_saved_playback_order({0x841c53e3, 0x666a, 0x4c59, {0xb1, 0xa3, 0x83, 0x13, 0x1a, 0x2b, 0xb3, 0x4a}},
                                                  GUID{});
SKYREEL_SETTING cfg_bool cfg_follow_cursor_disabled({0xe93429d7, 0x7175, 0x4739, {0xbd, 0xcf, 0x8e, 0x8e, 0xe7, 0xb7, 0x7b, 0x31}}, false);
SKYREEL_SETTING cfg_bool cfg_same_playlist({0xc8b67040, 0x5b72, 0x44ff, {0xbf, 0x6b, 0xa3, 0x99, 0xfe, 0xfd, 0xa0, 0xf5}}, false);
// Starts with the built-in stations from the constructor; a stored list then replaces them
// entirely, because set_data_raw clears first. A user who removed a built-in station does not get
// it back at the next start.
SKYREEL_SETTING lastfm_radio_fav_list cfg_favourites({0xb7a8d86a, 0xc2c7, 0x4fba, {0xb5, 0xd9, 0x41, 0xf4, 0x73, 0x7f, 0xb1, 0xf0}});
SKYREEL_SETTING cfg_string_list cfg_history_artists({0xd1a46fda, 0xabd4, 0x478c, {0xb6, 0x2f, 0xf3, 0x7a, 0xad, 0x62, 0x95, 0x27}});
SKYREEL_SETTING cfg_string_list cfg_history_users({0x734de605, 0xa6b7, 0x4a44, {0xa5, 0xde, 0xee, 0x53, 0x20, 0xf6, 0x5f, 0x78}});
SKYREEL_SETTING cfg_string_list cfg_history_groups({0x10a004f3, 0xc1de, 0x4970, {0xb2, 0x0d, 0xc0, 0x0b, 0xf5, 0x58, 0x01, 0x82}});
SKYREEL_SETTING cfg_string_list cfg_history_tags({0x66f71b5a, 0xb0ec, 0x4076, {0x81, 0x51, 0x71, 0xb9, 0x70, 0x29, 0x5b, 0xf9}});
SKYREEL_SETTING cfg_string_list cfg_history_track_ids({0x348fbb33, 0x0101, 0x4bd0, {0x9f, 0xdc, 0xaf, 0xfe, 0x6a, 0x30, 0xac, 0xa6}});
SKYREEL_SETTING cfg_string_list cfg_history_custom({0x464392bd, 0x18a9, 0x4127, {0x85, 0x51, 0x81, 0x5f, 0xfe, 0x0c, 0x6e, 0x68}});
// The first two services of the component's registration.
SKYREEL_SERVICE(reg_advconfig_branch) advconfig_branch_factory advconfig_branch_lastfm_radio("Skyreel Radio", guid_advconfig_branch_lastfm_radio,
                                                                       guid_advconfig_branch_parent, 0.0);
// Names the branch above as its parent by GUID, which places it under "Skyreel Radio". The final
// false leaves the box unticked until the user changes it.
SKYREEL_SERVICE(reg_advconfig_default_order_checkbox) advconfig_checkbox_factory advconfig_default_order_checkbox(
    "Set playback order to 'Default' and disable 'Playback Follows Cursor' when playing Last.fm radio.",
    guid_advconfig_default_order_checkbox, guid_advconfig_branch_lastfm_radio, 0.0, false);
