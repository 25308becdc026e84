// The player's playlists and playback orders, saved in the profile's "playlists.dat".
#include "playlists.h"
#include "playlist_view.h"
#include "host_playback.h"
#include "host_tracks.h"
#include "fb/config_object.h"
#include <algorithm>

namespace host {

namespace {
const char kFileMagic[4] = {'F', 'B', 'P', 'L'};
const uint32_t kFileVersion = 1;
// 64 MiB, the limit load() gives when it reads the file.
const size_t kMaxFile = 64u << 20;
// Snapshots kept per playlist; a 17th backup drops the oldest.
const size_t kUndoDepth = 16;
const wchar_t kFileName[] = L"\\playlists.dat";

struct order_def {
    const char* name;
    GUID guid;
};
// An entry's position here is what m_order holds, what the file stores and what next_index()
// switches on. Reordering the entries would change the meaning of saved files, so a new order
// belongs at the end, with its own case in next_index().
const order_def kOrders[] = {
    {"Default", {0x7b3c1a90, 0x2e45, 0x4d61, {0x9f, 0x08, 0x3a, 0xc5, 0x12, 0x6e, 0xb7, 0x40}}},
    {"Repeat (playlist)", {0x1f6d82c4, 0x5a37, 0x4b9e, {0x8d, 0x21, 0x6b, 0x04, 0xe9, 0x73, 0x5c, 0xa2}}},
    {"Repeat (track)", {0x94e0b7d3, 0x0c1a, 0x4f58, {0xa3, 0x6e, 0x27, 0x9d, 0x41, 0xc8, 0x0f, 0x65}}},
    {"Random", {0x3a58f9e1, 0x7d62, 0x40c3, {0xb4, 0x9a, 0x5e, 0x13, 0x80, 0x2f, 0xd6, 0x7b}}},
};
const size_t kOrderCount = sizeof(kOrders) / sizeof(kOrders[0]);

// Folds case by the invariant locale, so the result doesn't vary with the user's language
// settings. A failed comparison returns 0, not CSTR_EQUAL, and so counts as different.
bool utf8_equal_nocase(const string8& a, const string8& b) {
    std::wstring wa = fb_utf16(a), wb = fb_utf16(b);
    return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, wa.c_str(), (int)wa.size(), wb.c_str(), (int)wb.size()) == CSTR_EQUAL;
}
}  // namespace

struct playlist_data {
    // Handed out from ++m_next_id, so it is never 0 and never used twice in one run; 0 is free to
    // mean "none".
    uint64_t id = 0;
    string8 name;
    std::vector<metadb_handle_ptr> items;
    // One flag per entry of items, at the same index. Code that adds, drops or moves entries must
    // do the same to both vectors.
    std::vector<bool> selected;
    // properties go into the file; runtime values last only as long as this object.
    std::map<GUID, std::vector<uint8_t>, guid_compare> properties, runtime;
    // At most one lock; null when the playlist is unlocked.
    playlist_lock_ptr lock;
    // Whole copies of items, oldest first, newest at the back.
    std::vector<std::vector<metadb_handle_ptr>> undo;
    // The entry last passed to playlist_ensure_visible(), or SIZE_MAX. Edits to the entries don't
    // adjust it, so it must be checked against items.size() before use.
    size_t visible = SIZE_MAX;
};

// Holds the playlists and tells playback what comes next. The playing entry is kept as a playlist
// id plus a position, apart from the active playlist, which is an index. An insert, removal or
// reorder of entries is range checked, put to the playlist's lock if the lock's mask covers that
// operation, applied to items and selected together, then announced through notify().
class playlist_service : public playlist_manager {
public:
    // Loads the stored lists before hooking into playback, so a request for a track finds them in
    // place. The three hooks capture this, which is why the destructor has to clear them.
    explicit playlist_service(player_host& h) : m_host(h) {
        load();
        auto& pb = h.playback();
        pb.track_source = [this](playback_control::t_track_command cmd, const metadb_handle_ptr& current, metadb_handle_ptr& out) {
            return pick_track(cmd, current, out);
        };
        pb.next_at_end = [this](const metadb_handle_ptr&, metadb_handle_ptr& next) { return next_track(next); };
        // With the id at 0 no playlist counts as playing, and the next start is chosen from the
        // active playlist.
        pb.on_stopped = [this] { m_playing_id = 0; };
    }
    ~playlist_service() {
        if (player_host::current() != &m_host) return;  // outlived its player: nothing left to save into
        auto& pb = m_host.playback();
        pb.track_source = nullptr;
        pb.next_at_end = nullptr;
        pb.on_stopped = nullptr;
        // An exception must not leave a destructor, so a failed save is only reported on the
        // console.
        try {
            save();
        } catch (const std::exception& e) {
            m_host.console_out().print_line((string8("Playlists not saved: ") + e.what()).c_str());
        }
    }

    // ---- playlists
    size_t get_playlist_count() override { return m_lists.size(); }
    size_t get_active_playlist() override { return m_active; }
    // An index out of range is ignored, and that includes SIZE_MAX, so this can't be used to leave
    // no playlist active.
    void set_active_playlist(size_t p) override {
        if (p >= m_lists.size() || p == m_active) return;
        size_t old = m_active;
        m_active = p;
        notify(playlist_callback::flag_on_playlist_activate, [&](playlist_callback& c) { c.on_playlist_activate(old, p); });
    }
    // SIZE_MAX both when nothing plays from a playlist and when the playing playlist has been
    // removed, since its id is then no longer found.
    size_t get_playing_playlist() override { return m_playing_id ? index_of_id(m_playing_id) : SIZE_MAX; }
    // False also when the playing entry has left its playlist: m_playing_item then marks a gap and
    // no longer names the track being heard. p may have been set even so.
    bool get_playing_item_location(size_t& p, size_t& item) override {
        p = get_playing_playlist();
        if (p == SIZE_MAX || m_playing_removed || m_playing_item >= m_lists[p].items.size()) return false;
        item = m_playing_item;
        return true;
    }
    bool playlist_get_name(size_t p, string8& out) override {
        if (p >= m_lists.size()) return false;
        out = m_lists[p].name;
        return true;
    }
    // Returns the first match, ignoring case. Names needn't be unique, so later playlists of the
    // same name aren't reached this way.
    size_t find_playlist(const char* name) override {
        for (size_t i = 0; i < m_lists.size(); i++)
            if (utf8_equal_nocase(m_lists[i].name, name ? name : "")) return i;
        return SIZE_MAX;
    }
    // An index past the end, such as SIZE_MAX, appends. The new playlist doesn't become the active
    // one.
    size_t create_playlist(const char* name, size_t index) override {
        playlist_data d;
        d.id = ++m_next_id;
        d.name = name ? name : "";
        if (index > m_lists.size()) index = m_lists.size();
        m_lists.insert(m_lists.begin() + index, std::move(d));
        // Keeps the same playlist active: with 2 active, an insert at 2 or before pushes it to 3,
        // while an insert at 3 leaves it alone.
        if (m_active != SIZE_MAX && m_active >= index) m_active++;
        // The playlists behind the new one have moved up by one, and their locks are told their
        // new index.
        tell_index_changes(index + 1);
        notify(playlist_callback::flag_on_playlist_created, [&](playlist_callback& c) { c.on_playlist_created(index, name); });
        return index;
    }
    bool playlist_rename(size_t p, const char* name) override {
        if (p >= m_lists.size()) return false;
        // The lock is asked before anything changes, so a refusal leaves the name as it was and
        // sends no callback.
        if (filtered(p, playlist_lock::filter_rename) && !m_lists[p].lock->query_playlist_rename(name)) return false;
        m_lists[p].name = name ? name : "";
        notify(playlist_callback::flag_on_playlist_renamed, [&](playlist_callback& c) { c.on_playlist_renamed(p, name); });
        return true;
    }
    bool remove_playlist(size_t p) override {
        if (p >= m_lists.size()) return false;
        if (filtered(p, playlist_lock::filter_remove_playlist) && !m_lists[p].lock->query_playlist_remove()) return false;
        // A reference of its own, because erasing the playlist drops the one it held and the lock
        // is still to be told of the removal.
        playlist_lock_ptr lock = m_lists[p].lock;
        size_t old_count = m_lists.size();
        m_lists.erase(m_lists.begin() + p);
        if (lock) lock->on_playlist_remove();
        // What stood at p + 1 now stands at p, so the new indexes start at p itself.
        tell_index_changes(p);
        size_t old_active = m_active;
        // With 3 active, removing 1 makes it 2. Removing the active playlist hands over to the one
        // that took its place, or to the new last one: of three playlists with 2 active, removing
        // 2 gives min(2, 1) = 1. Once none are left it is SIZE_MAX.
        if (m_active != SIZE_MAX && m_active > p) m_active--;
        else if (m_active == p) m_active = m_lists.empty() ? SIZE_MAX : std::min(p, m_lists.size() - 1);
        notify(playlist_callback::flag_on_playlists_removed, [&](playlist_callback& c) { c.on_playlists_removed(old_count, m_lists.size()); });
        // Sent only when the active playlist itself went. The old index is given as SIZE_MAX
        // because the playlist it named no longer exists.
        if (old_active == p && m_active != SIZE_MAX)
            notify(playlist_callback::flag_on_playlist_activate, [&](playlist_callback& c) { c.on_playlist_activate(SIZE_MAX, m_active); });
        return true;
    }
    // The argument to is the position the playlist ends up at, counted after it has been taken
    // out: moving 0 to 2 in A B C D leaves B C D, then gives B C A D.
    bool move_playlist(size_t from, size_t to) override {
        if (from >= m_lists.size() || to >= m_lists.size()) return false;
        if (from == to) return true;
        // The active playlist is remembered by id, since its index may shift whether or not it is
        // the one moved.
        uint64_t active_id = m_active == SIZE_MAX ? 0 : m_lists[m_active].id;
        playlist_data d = std::move(m_lists[from]);
        m_lists.erase(m_lists.begin() + from);
        m_lists.insert(m_lists.begin() + to, std::move(d));
        if (active_id) m_active = index_of_id(active_id);
        // Playlists below the lower of the two positions keep their index, so their locks needn't
        // be told.
        tell_index_changes(std::min(from, to));
        return true;
    }

    // ---- entries
    size_t playlist_get_item_count(size_t p) override { return p < m_lists.size() ? m_lists[p].items.size() : 0; }
    bool playlist_get_item_handle(metadb_handle_ptr& out, size_t p, size_t item) override {
        if (p >= m_lists.size() || item >= m_lists[p].items.size()) return false;
        out = m_lists[p].items[item];
        return true;
    }
    // out is emptied even when p is out of range, so the caller never keeps entries from an
    // earlier call.
    void playlist_get_all_items(size_t p, metadb_handle_list& out) override {
        out.clear();
        if (p < m_lists.size()) out = m_lists[p].items;
    }
    bool playlist_is_item_selected(size_t p, size_t item) override {
        return p < m_lists.size() && item < m_lists[p].selected.size() && m_lists[p].selected[item];
    }
    // Returns the position the first new entry really got, which is the old count if base lay past
    // the end, or SIZE_MAX if the playlist doesn't exist or its lock refused.
    size_t playlist_insert_items(size_t p, size_t base, const metadb_handle_list& items, bool select) override {
        if (p >= m_lists.size()) return SIZE_MAX;
        auto& d = m_lists[p];
        if (base > d.items.size()) base = d.items.size();
        if (filtered(p, playlist_lock::filter_add) && !d.lock->query_items_add(base, items)) return SIZE_MAX;
        d.items.insert(d.items.begin() + base, items.begin(), items.end());
        d.selected.insert(d.selected.begin() + base, items.size(), select);
        // Entries put at or before the playing one push it down: playing 3, two inserted at 1,
        // gives 5. If the playing entry was removed and the insert lands right in its gap, the
        // position stays, so that the first new entry is the one to follow.
        if (m_playing_id == d.id && m_playing_item >= base && !(m_playing_removed && m_playing_item == base))
            m_playing_item += items.size();
        notify(playlist_callback::flag_on_items_added, [&](playlist_callback& c) { c.on_items_added(p, base, items); });
        return base;
    }
    // The mask has one flag per entry. A shorter one is padded with false and a longer one cut, so
    // the steps below can index it freely.
    bool playlist_remove_items(size_t p, const std::vector<bool>& mask) override {
        if (p >= m_lists.size()) return false;
        auto& d = m_lists[p];
        std::vector<bool> m = mask;
        m.resize(d.items.size(), false);
        // Nothing marked counts as success, without asking the lock or running callbacks.
        if (std::find(m.begin(), m.end(), true) == m.end()) return true;
        if (filtered(p, playlist_lock::filter_remove) && !d.lock->query_items_remove(m)) return false;
        size_t old_count = d.items.size();
        // Unlike the other notifications this one runs before the change, so callbacks can still
        // look up the entries about to go. The last argument is the count there will be
        // afterwards.
        notify(playlist_callback::flag_on_items_removing,
               [&](playlist_callback& c) { c.on_items_removing(p, m, old_count, old_count - std::count(m.begin(), m.end(), true)); });
        std::vector<metadb_handle_ptr> kept;
        std::vector<bool> kept_sel;
        // The loop compares against the old m_playing_item and counts down in a copy, as changing
        // the member midway would upset later comparisons. In A B C D E with D (3) playing,
        // removing B and D gives A C E: one entry before it went, so the position is 2, and it is
        // marked as gone. Position 2 is now E, the entry that followed D.
        size_t playing = m_playing_item;
        bool playing_gone = m_playing_removed;
        for (size_t i = 0; i < old_count; i++) {
            if (m_playing_id == d.id && i == m_playing_item && m[i]) playing_gone = true;
            if (m_playing_id == d.id && i < m_playing_item && m[i]) playing--;
            if (!m[i]) kept.push_back(d.items[i]), kept_sel.push_back(d.selected[i]);
        }
        if (m_playing_id == d.id) m_playing_item = playing, m_playing_removed = playing_gone;
        d.items.swap(kept);
        d.selected.swap(kept_sel);
        size_t new_count = d.items.size();
        notify(playlist_callback::flag_on_items_removed, [&](playlist_callback& c) { c.on_items_removed(p, m, old_count, new_count); });
        return true;
    }
    // Goes through playlist_remove_items(), so a lock that filters removals can refuse this too.
    // Clearing an empty playlist succeeds.
    bool playlist_clear(size_t p) override {
        if (p >= m_lists.size()) return false;
        return playlist_remove_items(p, std::vector<bool>(m_lists[p].items.size(), true));
    }
    // order[i] is the old index of the entry that goes to i: {2, 0, 1} turns A B C into C A B.
    bool playlist_reorder_items(size_t p, const std::vector<size_t>& order) override {
        if (p >= m_lists.size()) return false;
        auto& d = m_lists[p];
        if (order.size() != d.items.size()) return false;
        // Accepts only a true permutation. With the size equal, each index in range and none
        // repeated, no entry can be lost or doubled.
        std::vector<bool> seen(order.size(), false);
        for (size_t o : order) {
            if (o >= order.size() || seen[o]) return false;
            seen[o] = true;
        }
        if (filtered(p, playlist_lock::filter_reorder) && !d.lock->query_items_reorder(order)) return false;
        std::vector<metadb_handle_ptr> items(order.size());
        std::vector<bool> sel(order.size());
        for (size_t i = 0; i < order.size(); i++) {
            items[i] = d.items[order[i]];
            sel[i] = d.selected[order[i]];
            if (m_playing_id == d.id && !m_playing_removed && order[i] == m_playing_item) m_playing_item = i;
        }
        d.items.swap(items);
        d.selected.swap(sel);
        notify(playlist_callback::flag_on_items_reordered, [&](playlist_callback& c) { c.on_items_reordered(p); });
        return true;
    }
    // Finds the first occurrence only; the same track may be in a playlist more than once. out is
    // left alone when it isn't found.
    bool playlist_find_item(size_t p, const metadb_handle_ptr& item, size_t& out) override {
        if (p >= m_lists.size()) return false;
        auto& items = m_lists[p].items;
        auto it = std::find(items.begin(), items.end(), item);
        if (it == items.end()) return false;
        out = (size_t)(it - items.begin());
        return true;
    }
    // Just remembered here. pick_track() starts from this entry when playback begins on the active
    // playlist.
    void playlist_ensure_visible(size_t p, size_t item) override {
        if (p < m_lists.size() && item < m_lists[p].items.size()) m_lists[p].visible = item;
    }
    bool playlist_execute_default_action(size_t p, size_t item) override {
        if (p >= m_lists.size() || item >= m_lists[p].items.size()) return false;
        // The lock gets the first chance; if it returns true it has handled the action and nothing
        // is played here.
        if (filtered(p, playlist_lock::filter_default_action) && m_lists[p].lock->execute_default_action(item)) return true;
        play_entry(p, item, playback_control::track_command_settrack);
        return true;
    }
    // Removes by way of playlist_remove_items(), so a playlist whose lock refuses keeps its
    // entries while the others are still processed.
    void remove_items_from_all_playlists(const metadb_handle_list& tracks) override {
        for (size_t p = 0; p < m_lists.size(); p++) {
            std::vector<bool> mask(m_lists[p].items.size(), false);
            bool any = false;
            for (size_t i = 0; i < mask.size(); i++)
                if (std::find(tracks.begin(), tracks.end(), m_lists[p].items[i]) != tracks.end()) mask[i] = any = true;
            if (any) playlist_remove_items(p, mask);
        }
    }

    // ---- undo
    void playlist_undo_backup(size_t p) override {
        // The editing methods here don't take a backup themselves; a caller that wants an edit to
        // be undoable calls this before it.
        if (p >= m_lists.size()) return;
        auto& u = m_lists[p].undo;
        u.push_back(m_lists[p].items);
        if (u.size() > kUndoDepth) u.erase(u.begin());
    }
    // Takes back the newest snapshot and uses it up; the state it replaces isn't kept, so there is
    // no redo.
    bool playlist_undo_restore(size_t p) override {
        if (p >= m_lists.size() || m_lists[p].undo.empty()) return false;
        auto& d = m_lists[p];
        d.items = std::move(d.undo.back());
        d.undo.pop_back();
        // Snapshots hold no selection, so the restored entries start unselected, with one flag
        // each.
        d.selected.assign(d.items.size(), false);
        // Where the playing entry stands in the restored list isn't known, so it counts as gone
        // and its old position is kept as a gap. The position is capped at the count: playing 5
        // with 3 entries restored gives 3, just past the last.
        if (m_playing_id == d.id) m_playing_removed = true, m_playing_item = std::min(m_playing_item, d.items.size());
        notify(playlist_callback::flag_on_items_reordered, [&](playlist_callback& c) { c.on_items_reordered(p); });
        return true;
    }
    size_t undo_depth(size_t p) const { return p < m_lists.size() ? m_lists[p].undo.size() : 0; }

    // ---- properties
    bool playlist_set_property(size_t p, const GUID& g, const void* data, size_t size) override { return set_prop(p, g, data, size, false); }
    bool playlist_get_property(size_t p, const GUID& g, std::vector<uint8_t>& out) override { return get_prop(p, g, out, false); }
    bool playlist_have_property(size_t p, const GUID& g) override { return p < m_lists.size() && m_lists[p].properties.count(g); }
    bool playlist_remove_property(size_t p, const GUID& g) override { return p < m_lists.size() && m_lists[p].properties.erase(g); }
    bool playlist_set_runtime_property(size_t p, const GUID& g, const void* data, size_t size) override { return set_prop(p, g, data, size, true); }
    bool playlist_get_runtime_property(size_t p, const GUID& g, std::vector<uint8_t>& out) override { return get_prop(p, g, out, true); }
    bool playlist_have_runtime_property(size_t p, const GUID& g) override { return p < m_lists.size() && m_lists[p].runtime.count(g); }
    bool playlist_remove_runtime_property(size_t p, const GUID& g) override { return p < m_lists.size() && m_lists[p].runtime.erase(g); }

    // ---- locks
    bool playlist_lock_install(size_t p, const playlist_lock_ptr& lock) override {
        // A playlist that has a lock takes no second one; the first must be uninstalled before
        // another can go in.
        if (p >= m_lists.size() || !lock || m_lists[p].lock) return false;
        m_lists[p].lock = lock;
        notify(playlist_callback::flag_on_playlist_locked, [&](playlist_callback& c) { c.on_playlist_locked(p, true); });
        return true;
    }
    // Only the lock that is installed can be taken off: the caller has to present the same one.
    bool playlist_lock_uninstall(size_t p, const playlist_lock_ptr& lock) override {
        if (p >= m_lists.size() || !m_lists[p].lock || !(m_lists[p].lock == lock)) return false;
        m_lists[p].lock.release();
        notify(playlist_callback::flag_on_playlist_locked, [&](playlist_callback& c) { c.on_playlist_locked(p, false); });
        return true;
    }
    bool playlist_lock_is_present(size_t p) override { return p < m_lists.size() && m_lists[p].lock.is_valid(); }
    bool playlist_lock_query_name(size_t p, string8& out) override {
        if (!playlist_lock_is_present(p)) return false;
        m_lists[p].lock->get_lock_name(out);
        return true;
    }
    unsigned playlist_lock_get_filter_mask(size_t p) override {
        return playlist_lock_is_present(p) ? m_lists[p].lock->get_filter_mask() : 0;
    }

    // ---- callbacks
    void register_callback(playlist_callback* cb, unsigned flags) override {
        if (!cb) return;
        // Registering again replaces the flags instead of adding a second entry, so a callback is
        // run once per event. The pointer isn't owned and must be unregistered before its object
        // goes away.
        for (auto& r : m_callbacks)
            if (r.first == cb) return void(r.second = flags);
        m_callbacks.emplace_back(cb, flags);
    }
    void unregister_callback(playlist_callback* cb) override {
        m_callbacks.erase(std::remove_if(m_callbacks.begin(), m_callbacks.end(), [&](auto& r) { return r.first == cb; }),
                          m_callbacks.end());
    }

    // ---- orders
    size_t playback_order_get_count() override { return kOrderCount; }
    string8 playback_order_get_name(size_t i) override { return i < kOrderCount ? kOrders[i].name : ""; }
    GUID playback_order_get_guid(size_t i) override { return i < kOrderCount ? kOrders[i].guid : GUID{}; }
    size_t playback_order_get_active() override { return m_order; }
    // Takes effect at the next choice of a track; what is playing now goes on.
    void playback_order_set_active(size_t i) override {
        if (i >= kOrderCount || i == m_order) return;
        m_order = i;
        notify(playlist_callback::flag_on_playback_order_changed, [&](playlist_callback& c) { c.on_playback_order_changed(i); });
    }

    bool follows_cursor() const { return m_follow_cursor; }
    void set_follows_cursor(bool v) { m_follow_cursor = v; }
    // Points into m_lists, so it holds only until playlists are added, removed or moved. Null when
    // p is out of range.
    const playlist_data* data(size_t p) const { return p < m_lists.size() ? &m_lists[p] : nullptr; }

    // Neither p nor item is checked here, so the caller must have done it. No callback is sent,
    // which is why the view is refreshed directly and not by notify().
    void play_entry(size_t p, size_t item, playback_control::t_track_command cmd) {
        m_playing_id = m_lists[p].id;
        m_playing_item = item;
        m_playing_removed = false;
        m_host.playback().play(m_lists[p].items[item], cmd, false);
        refresh_playlist_view(m_host);
    }

private:
    // p must be in range. The mask is asked for at each call, so a lock may change what it filters
    // while installed.
    bool filtered(size_t p, unsigned bit) { return m_lists[p].lock && (m_lists[p].lock->get_filter_mask() & bit); }

    size_t index_of_id(uint64_t id) const {
        for (size_t i = 0; i < m_lists.size(); i++)
            if (m_lists[i].id == id) return i;
        return SIZE_MAX;
    }
    // Only locks are told, and only those of playlists at from or later.
    void tell_index_changes(size_t from) {
        for (size_t i = from; i < m_lists.size(); i++)
            if (m_lists[i].lock) m_lists[i].lock->on_playlist_index_change(i);
    }
    // Null data stores an empty value whatever the size, and the property then still counts as
    // present. An existing value is replaced.
    bool set_prop(size_t p, const GUID& g, const void* data, size_t size, bool runtime) {
        if (p >= m_lists.size()) return false;
        auto& map = runtime ? m_lists[p].runtime : m_lists[p].properties;
        const uint8_t* b = static_cast<const uint8_t*>(data);
        map[g] = std::vector<uint8_t>(b, b + (b ? size : 0));
        return true;
    }
    // out is written only when the property exists, so a caller can fill in a default beforehand.
    bool get_prop(size_t p, const GUID& g, std::vector<uint8_t>& out, bool runtime) {
        if (p >= m_lists.size()) return false;
        auto& map = runtime ? m_lists[p].runtime : m_lists[p].properties;
        auto it = map.find(g);
        if (it == map.end()) return false;
        out = it->second;
        return true;
    }
    // Callbacks run after the change; one that throws is reported and the others still run.
    void notify(unsigned flag, const std::function<void(playlist_callback&)>& fn) {
        // Brings the window up to date first, for any flag and even when no callback is
        // registered.
        refresh_playlist_view(m_host);
        // A callback may register or unregister others, which would break a loop over m_callbacks
        // itself. One added meanwhile isn't told of this event.
        auto copy = m_callbacks;
        for (auto& [cb, flags] : copy) {
            if (!(flags & flag)) continue;
            if (std::find_if(m_callbacks.begin(), m_callbacks.end(), [&](auto& r) { return r.first == cb; }) == m_callbacks.end())
                continue;  // unregistered by an earlier one
            try {
                fn(*cb);
            } catch (const std::exception& e) {
                m_host.console_out().print_line((string8("playlist callback failed: ") + e.what()).c_str());
            }
        }
    }

    // The entry that follows the playing one under the active order.
    bool next_index(size_t p, size_t& out) {
        size_t n = m_lists[p].items.size();
        if (n == 0) return false;
        size_t cur = m_playing_item;
        switch (m_order) {
        case 2:  // repeat track
            // The position can lie one past the end after the last entry was removed while
            // playing: 4 entries, 3 playing and removed, leaves n = 3, and min(3, 2) picks the
            // last one left.
            out = std::min(cur, n - 1);
            return true;
        case 3:
            // The millisecond tick count reduced to 0 to n - 1. The entry now playing can come up
            // again.
            out = (size_t)GetTickCount() % n;
            return true;
        default:
            // After a removal the entry that followed already stands in the gap. Playing 4 goes on
            // to 5, but with 4 removed the next is 4 itself; adding one would skip a track.
            out = m_playing_removed ? cur : cur + 1;
            if (out < n) return true;
            // Past the last entry the repeating order starts over at 0, while the default order
            // has nothing more to give.
            if (m_order == 1) return out = 0, true;
            return false;
        }
    }
    // Moves the playing position as soon as the next track is asked for, not when it is heard. On
    // false the position is unchanged.
    bool next_track(metadb_handle_ptr& next) {
        size_t p = get_playing_playlist();
        size_t item;
        // The playlist has to be checked first: next_index() uses p without a range check.
        if (p == SIZE_MAX || !next_index(p, item)) return false;
        m_playing_item = item;
        m_playing_removed = false;
        next = m_lists[p].items[item];
        // Posted to the main queue because the list is to be rebuilt on the main thread, while
        // this runs inside playback's request for a track.
        m_host.main_queue().post([this] { refresh_playlist_view(m_host); });
        return true;
    }
    // Chooses in this order: a step from the playing entry, then the active playlist, then
    // playback's own source. Stepping needs a current track and a playing playlist that still
    // exists; a step that finds nothing returns false and doesn't fall back to the active
    // playlist.
    bool pick_track(playback_control::t_track_command cmd, const metadb_handle_ptr& current, metadb_handle_ptr& out) {
        size_t p = get_playing_playlist();
        if (p != SIZE_MAX && current.is_valid()) {
            // Both commands follow the active order, so a request for a random track picks by
            // chance only when that order is set.
            if (cmd == playback_control::track_command_next || cmd == playback_control::track_command_rand) return next_track(out);
            if (cmd == playback_control::track_command_prev) {
                // Stepping back goes by position and ignores the order. A position equal to the
                // count is allowed, as it is the gap left by a removed last entry: with 3 entries
                // left and the position at 3, the step gives 2.
                if (m_playing_item == 0 || m_playing_item > m_lists[p].items.size()) return false;
                m_playing_item--;
                m_playing_removed = false;
                out = m_lists[p].items[m_playing_item];
                return true;
            }
        }
        if (m_active != SIZE_MAX && !m_lists[m_active].items.empty()) {
            // Starts at the entry last made visible, or at the first if there is none or the
            // playlist has since become shorter.
            size_t item = m_lists[m_active].visible < m_lists[m_active].items.size() ? m_lists[m_active].visible : 0;
            m_playing_id = m_lists[m_active].id;
            m_playing_item = item;
            m_playing_removed = false;
            out = m_lists[m_active].items[item];
            return true;
        }
        // A track from playback's own source belongs to no playlist, so none may count as playing.
        m_playing_id = 0;
        return m_host.playback().track_list_source(cmd, current, out);
    }

    // ---- the file: magic, version, active, order, follows-cursor, count, then per playlist its name,
    // entries (location, subsong) and persistent properties (GUID, bytes).
    std::wstring file_path() const { return m_host.profile_dir() + kFileName; }
    // Meant for the constructor, with m_lists still empty. If the file can't be read or has
    // another magic or version, the defaults stay: no playlists and none active.
    void load() {
        std::string bytes;
        // Eight bytes are the magic and the version, the least that can be looked at. The reader
        // below starts behind the magic.
        if (!read_whole_file(file_path(), kMaxFile, bytes) || bytes.size() < 8 || memcmp(bytes.data(), kFileMagic, 4) != 0) return;
        stream_reader_memblock r(bytes.data() + 4, bytes.size() - 4);
        abort_callback_dummy abort;
        uint32_t active = UINT32_MAX;
        try {
            if (r.read_lendian<uint32_t>(abort) != kFileVersion) return;
            active = r.read_lendian<uint32_t>(abort);
            uint32_t order = r.read_lendian<uint32_t>(abort);
            // An order not in kOrders is ignored and the default stays, which keeps m_order a
            // valid index.
            if (order < kOrderCount) m_order = order;
            m_follow_cursor = r.read_lendian<uint8_t>(abort) != 0;
            uint32_t count = r.read_lendian<uint32_t>(abort);
            for (uint32_t i = 0; i < count; i++) {
                playlist_data d;
                // Ids aren't in the file; playlists get new ones at each load.
                d.id = ++m_next_id;
                d.name = r.read_string(abort, (uint32_t)r.remaining());
                uint32_t items = r.read_lendian<uint32_t>(abort);
                for (uint32_t k = 0; k < items; k++) {
                    string8 path = r.read_string(abort, (uint32_t)r.remaining());
                    uint32_t subsong = r.read_lendian<uint32_t>(abort);
                    d.items.push_back(m_host.tracks().handle(path.c_str(), subsong));
                }
                d.selected.assign(d.items.size(), false);
                uint32_t props = r.read_lendian<uint32_t>(abort);
                for (uint32_t k = 0; k < props; k++) {
                    GUID g;
                    r.read_object(&g, sizeof(g), abort);
                    // Property bytes are written in the same form as strings, so they are read as
                    // one and copied out.
                    string8 v = r.read_string(abort, (uint32_t)r.remaining());
                    d.properties[g] = std::vector<uint8_t>(v.begin(), v.end());
                }
                // Added only once it has been read whole. If reading throws in the third playlist,
                // the first two are kept and the unfinished one is dropped.
                m_lists.push_back(std::move(d));
            }
        } catch (const std::exception&) {
            m_host.console_out().print_line("The stored playlists are damaged; what could be read was kept");
        }
        // Also reached after damage, when fewer playlists may have been read than were saved:
        // active 4 with two read becomes 0. The stored mark for "none" lies past any count too, so
        // it gives the first playlist if there is one.
        m_active = active < m_lists.size() ? active : (m_lists.empty() ? SIZE_MAX : 0);
    }
    // Must write the fields in the order load() reads them; a changed layout needs a new
    // kFileVersion. Selection, undo, locks and run-time properties are left out.
    void save() {
        abort_callback_dummy abort;
        stream_writer_buffer w;
        w.write(kFileMagic, 4, abort);
        w.write_lendian<uint32_t>(kFileVersion, abort);
        w.write_lendian<uint32_t>(m_active == SIZE_MAX ? UINT32_MAX : (uint32_t)m_active, abort);
        w.write_lendian<uint32_t>((uint32_t)m_order, abort);
        w.write_lendian<uint8_t>(m_follow_cursor ? 1 : 0, abort);
        w.write_lendian<uint32_t>((uint32_t)m_lists.size(), abort);
        for (auto& d : m_lists) {
            w.write_string(d.name, abort);
            w.write_lendian<uint32_t>((uint32_t)d.items.size(), abort);
            for (auto& t : d.items) {
                w.write_string(string8(t->get_path()), abort);
                w.write_lendian<uint32_t>(t->get_subsong_index(), abort);
            }
            w.write_lendian<uint32_t>((uint32_t)d.properties.size(), abort);
            for (auto& [g, v] : d.properties) {
                w.write(&g, sizeof(g), abort);
                w.write_string(reinterpret_cast<const char*>(v.data()), v.size(), abort);
            }
        }
        // The content is built in memory first, so an exception while gathering it leaves the file
        // on disk untouched.
        write_file_replacing(file_path(), w.m_buffer.data(), w.m_buffer.size());
    }

    player_host& m_host;
    std::vector<playlist_data> m_lists;
    // SIZE_MAX when no playlist is active, otherwise an index into m_lists.
    size_t m_active = SIZE_MAX;
    uint64_t m_next_id = 0;
    // Id of the playlist being played from, 0 for none. As an id it stays right when playlists are
    // inserted, moved or removed.
    uint64_t m_playing_id = 0;
    size_t m_playing_item = 0;
    bool m_playing_removed = false;  // the playing entry left its playlist; m_playing_item is where it was
    // Index into kOrders.
    size_t m_order = 0;
    bool m_follow_cursor = true;
    // Each callback appears once, with the flags of the events it wants.
    std::vector<std::pair<playlist_callback*, unsigned>> m_callbacks;
};

namespace {

// Throws when the service is absent or is some other implementation, so callers can use the result
// without a check.
playlist_service& service_of(player_host& h) {
    auto pm = h.get_service<playlist_manager>();
    auto* p = dynamic_cast<playlist_service*>(pm.get_ptr());
    if (!p) throw std::logic_error("the player's playlists are missing");
    return *p;  // held by the host's registry
}

// Keeps no value of its own: it reads and sets the one in playlist_service, which is how the
// setting gets saved in the playlist file.
class follow_cursor_object : public config_object {
public:
    explicit follow_cursor_object(player_host& h) : m_host(h) {}
    GUID get_guid() override { return standard_config_objects::bool_playback_follows_cursor; }
    bool get_data_bool() override { return service_of(m_host).follows_cursor(); }
    void set_data_bool(bool v) override { service_of(m_host).set_follows_cursor(v); }

private:
    player_host& m_host;
};

// Registered as playlist_manager, the interface service_of() asks for before it casts back to this
// class.
host_service<playlist_service, playlist_manager> g_playlists("playlists");
host_service<follow_cursor_object> g_follow_cursor("playback follows cursor", 1);
class_name n1(playlist_manager::class_guid, "playlist_manager"), n2(config_object::class_guid, "config_object");

}  // namespace

playlist_manager& playlists_of(player_host& h) { return service_of(h); }

// Returns a copy, so the caller may keep it while playlists change. An empty map can mean no
// properties or no such playlist.
std::map<GUID, std::vector<uint8_t>, guid_compare> playlist_properties(player_host& h, size_t p, bool runtime) {
    const playlist_data* d = service_of(h).data(p);
    if (!d) return {};
    return runtime ? d->runtime : d->properties;
}

bool describe_active_playlist(player_host& h, playlist_view_row& out) {
    auto& pl = service_of(h);
    size_t a = pl.get_active_playlist();
    const playlist_data* d = pl.data(a);
    // With no active playlist the index is SIZE_MAX, for which data() gives null.
    if (!d) return false;
    out.name = d->name;
    out.lines.clear();
    // Compiled once for all entries. The bracketed part drops out when there is no artist: "X - Y"
    // with one, just "Y" without.
    titleformat_object_ptr script = compile_title_format("[%artist% - ]%title%");
    for (auto& t : d->items) {
        string8 line;
        t->format_title(nullptr, line, script, nullptr);
        out.lines.push_back(line);
    }
    size_t pp, item;
    // Marks an entry only if the playing playlist is the active one; a track playing from another
    // playlist leaves SIZE_MAX.
    out.playing = pl.get_playing_item_location(pp, item) && pp == a ? item : SIZE_MAX;
    return true;
}

}  // namespace host
