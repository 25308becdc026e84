// The search job's saving: the bookkeeping of a save (mark, rank, cache, current candidate) and the
// automatic saving after a lyric was shown. The writing itself is the store's (SetLyricSaver).
#include "search/lyric_loader.h"
#include <algorithm>
#include <atomic>
#include <numeric>

namespace {
std::atomic<lyric_saver> g_saver{nullptr};

// The kind of candidate a save in this "Save scheme:" value produces, or -1 for none.
int KindSavedBy(int scheme) {
    switch (scheme) {
    case lyric_save_profile_folder:
    case lyric_save_track_folder:
    case lyric_save_user_folder: return lyric_kind_local_file;
    case lyric_save_tag: return lyric_kind_tag;
    case lyric_save_associate: return lyric_kind_association;
    default: return -1;
    }
}
}  // namespace

void SetLyricSaver(lyric_saver saver) { g_saver = saver; }
lyric_saver GetLyricSaver() { return g_saver; }

lyric_save_mode MapSaveMode(int setting) {
    return setting >= 0 && setting <= 5 ? (lyric_save_mode)setting : lyric_save_nothing;
}

bool lyric_loader::SaveResult(lyric_save_mode mode, const metadb_handle_ptr& track, size_t i) {
    if (IsBusy()) return false;
    // A save handled after the owner moved to another track would mix the two.
    if (!track || m_track_path != track->get_path() || m_subsong != track->get_subsong_index()) return false;
    // A blank text is no lyric: as a candidate without text, nothing is marked.
    if (i >= m_candidates.size() || !m_candidates[i].loaded || IsBlankLyric(m_candidates[i].text)) return false;
    if (mode == lyric_save_none || mode == lyric_save_nothing) return true;
    RemoveFromCache();
    lyric_saver saver = g_saver;
    save_outcome r = saver ? saver(mode, track, m_candidates[i], m_settings) : save_outcome::failed;
    if (r == save_outcome::failed_unmarked) return false;
    DWORD tick = GetTickCount();
    m_candidates[i].save_tick = tick ? tick : 1;  // 0 means never saved

    // The sort moves candidates; the current one is followed so that it stays current.
    std::vector<size_t> order(m_candidates.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [this](size_t a, size_t b) { return m_candidates[a].RanksBefore(m_candidates[b]); });
    lyric_data_list sorted;
    sorted.reserve(order.size());
    const size_t next = m_next;
    for (size_t k = 0; k < order.size(); k++) {
        if (next && order[k] == next - 1) m_next = k + 1;
        sorted.push_back(std::move(m_candidates[order[k]]));
    }
    m_candidates = std::move(sorted);
    StoreInCache();
    return r == save_outcome::saved;
}

bool lyric_loader::SaveCurrent(lyric_save_mode mode, const metadb_handle_ptr& track) {
    if (IsBusy() || CurrentIndex() >= m_candidates.size()) return false;
    return SaveResult(mode, track, CurrentIndex());
}

bool lyric_loader::SaveCurrentToTag(const metadb_handle_ptr& track) { return SaveCurrent(lyric_save_tag, track); }

void lyric_loader::ReplaceUnsynced(const metadb_handle_ptr& track) {
    int scheme = m_settings.save_scheme;
    if (scheme == lyric_save_none || m_unsynced_replaced) return;
    int kind = KindSavedBy(scheme);
    if (kind < 0) return;
    for (const lyric_data& c : m_candidates)
        if (c.synced && c.kind == kind) return;  // a synced lyric is already where the save would put it
    auto first = std::find_if(m_candidates.begin(), m_candidates.end(), [](const lyric_data& c) { return c.synced; });
    if (first == m_candidates.end()) return;
    SaveResult(MapSaveMode(scheme), track, first - m_candidates.begin());
    m_saved = m_unsynced_replaced = true;
}

void lyric_loader::AutoSave(const metadb_handle_ptr& track) {
    if (IsBusy() || m_stage == search_stage_cache) return;
    if (m_settings.replace_unsynced) ReplaceUnsynced(track);
    if (m_saved) return;
    if (m_found_tag || m_found_association) {
        // never saved again
    } else if (m_found_local) {
        switch (m_settings.local_file_action) {
        case 1: SaveCurrent(lyric_save_tag, track); break;
        case 2: SaveCurrent(lyric_save_associate, track); break;
        default: SaveCurrent(lyric_save_none, track); break;
        }
    } else if (m_found_online && CurrentIndex() < m_candidates.size() &&
               (!m_settings.save_synced_only || m_candidates[CurrentIndex()].synced)) {
        bool ok = SaveCurrent(MapSaveMode(m_settings.save_scheme), track);
        if (!ok && m_settings.save_scheme == lyric_save_tag) SaveCurrent(MapSaveMode(m_settings.tag_fallback_scheme), track);
    }
    m_saved = true;
}
