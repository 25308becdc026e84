// The search job: stages, threads and the release protocol.
#include "search/lyric_loader.h"
#include "base/title_format.h"
#include "sources/http_text.h"
#include "text/string_utils.h"
#include "wpf/helpers/file_names.h"
#include <algorithm>
#include <mutex>

namespace {

// Guards g_online_sources alone; the association stage is a single pointer and is atomic instead.
std::mutex g_registry_lock;
std::vector<online_source> g_online_sources;
std::atomic<association_stage> g_association_stage{nullptr};

HANDLE StartWithCreateThread(LPTHREAD_START_ROUTINE proc, void* arg) {
    return CreateThread(nullptr, 0, proc, arg, 0, nullptr);
}

using win32::section_lock;

// The return value is copied before the lock is left, so the caller gets a consistent value that
// may already be out of date. A decision that depends on it needs the lock for longer, as in
// TakeBusy.
template <class T>
T ReadLocked(win32::critical_section& cs, const T& field) {
    section_lock l(cs);
    return field;
}
template <class T>
void WriteLocked(win32::critical_section& cs, T& field, T value) {
    section_lock l(cs);
    field = value;
}

// A request number no other job of the process has had: the tick count repeats within one tick, and two
// jobs would then accept each other's results.
uint32_t NewRequestNumber() {
    // The tick count repeats within one tick, and two jobs would then accept each other's results.
    static std::atomic<uint32_t> counter{0};
    uint32_t n;
    // After 4294967295 the increment wraps to 0; the loop then takes 1.
    do n = ++counter; while (n == 0);  // 0 is what a holder starts with
    return n;
}

// Sets up a finder for a track: the folders of "Search path:" (each ';'-separated piece formatted for the
// track on its own, so that a tag value cannot add folders), the profile's "lyrics" folder and the track's
// folder; the extensions "lrc;txt"; the names of the search patterns and the track's file name; "Subdirs",
// "Depth:" and the fuzzy level.
void SetUpFileFinder(lyric_file_finder& finder, const metadb_handle_ptr& track, const lyric_config& settings);

}  // namespace

void SetOnlineSources(const std::vector<online_source>& sources) {
    std::lock_guard<std::mutex> l(g_registry_lock);
    g_online_sources = sources;
}

// Hands out a copy, so g_registry_lock is not held while a search thread is inside a source's
// search or download. A later SetOnlineSources does not affect a round already running.
std::vector<online_source> GetOnlineSources() {
    std::lock_guard<std::mutex> l(g_registry_lock);
    return g_online_sources;
}

void SetAssociationStage(association_stage stage) { g_association_stage = stage; }

std::atomic<long> lyric_loader::s_live{0};
lyric_loader::thread_starter lyric_loader::s_start_thread = StartWithCreateThread;

void lyric_loader::SetThreadStarter(thread_starter starter) { s_start_thread = starter ? starter : StartWithCreateThread; }

// ---------------------------------------------------------------------------------------------------------

lyric_loader::lyric_loader(HWND owner, const lyric_config& settings, uint32_t* request_out, lyric_result_holder* holder,
                           bool query_key)
    : m_owner(owner), m_settings(settings), m_request(NewRequestNumber()), m_holder(holder), m_query_key(query_key) {
    // Written before any thread or message of this job exists, so the owner can already match the
    // first message it receives against its field.
    if (request_out) *request_out = m_request;
    ++s_live;
}

lyric_loader::~lyric_loader() { --s_live; }

bool lyric_loader::IsDone() { return ReadLocked(m_done_lock, m_done); }
void lyric_loader::SetDone(bool v) { WriteLocked(m_done_lock, m_done, v); }
bool lyric_loader::IsBusy() { return ReadLocked(m_busy_lock, m_busy); }
void lyric_loader::SetBusy(bool v) { WriteLocked(m_busy_lock, m_busy, v); }
bool lyric_loader::HasThreadEnded() { return ReadLocked(m_busy_lock, m_finished); }
void lyric_loader::BeginThread() { WriteLocked(m_busy_lock, m_finished, false); }

// Test and set under one hold of the lock. BeginSearch and NextResult both enter through here, and
// whoever gets true must clear busy again or leave that to EndLoaderThread.
bool lyric_loader::TakeBusy() {
    section_lock l(m_busy_lock);
    if (m_busy) return false;
    m_busy = true;
    return true;
}

bool lyric_loader::StartThread(LPTHREAD_START_ROUTINE proc) {
    m_thread.reset();
    // Must come before the start: a short thread could set finished before s_start_thread even
    // returns, and clearing it afterwards would make HasThreadEnded answer false for a thread that
    // is gone.
    BeginThread();
    m_thread.reset(s_start_thread(proc, this));
    return static_cast<bool>(m_thread);
}

void lyric_loader::Post(UINT message, WPARAM wparam) { PostMessageW(m_owner, message, wparam, (LPARAM)m_request); }

// Only notes the message. EndLoaderThread posts it after busy is cleared, because an owner
// reacting to an earlier post could call NextResult or GetResult and be refused as busy.
void lyric_loader::Leave(UINT message, WPARAM wparam) {
    m_pending.window = m_owner;
    m_pending.message = message;
    m_pending.wparam = wparam;
    m_pending.lparam = (LPARAM)m_request;
    m_pending.pending = true;
}

bool lyric_loader::AddCandidate(int32_t kind, const std::wstring& path, const std::wstring& text) {
    if (IsBlankLyric(text)) return false;
    lyric_data d(&m_settings);
    d.kind = kind;
    d.path = path;
    d.text = text;
    d.loaded = true;
    d.synced = text.find(L'[') != std::wstring::npos;
    if (d.synced) m_synced_seen = true;
    m_candidates.push_back(std::move(d));
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Starting a search

bool lyric_loader::BeginSearch(const metadb_handle_ptr& track, bool force_online) {
    if (!TakeBusy()) return false;
    SetDone(false);
    m_force_online = force_online;
    // The flags start over, but m_stage, m_candidates and m_next are left alone: NextResult
    // continues a search through SearchTrack and relies on the stages passed and the candidates
    // found so far.
    m_saved = m_found_tag = m_found_association = m_found_local = m_found_online = false;
    m_synced_seen = m_unsynced_replaced = false;
    m_track_path = track ? track->get_path() : "";
    m_subsong = track ? track->get_subsong_index() : 0;
    return true;
}

// The track matched a search-filter rule: the search ends at once, with nothing.
bool lyric_loader::EndFiltered(const metadb_handle_ptr& track) {
    if (!IsFiltered(track)) return false;
    // The last stage, so that NextResult does not take the filtered track for an unfinished search
    // and continue it.
    m_stage = search_stage_online;
    SetDone(true);
    SetBusy(false);
    Post(WM_LYRIC_SEARCH_DONE, m_candidates.size());
    return true;
}

// True means that the answer comes as WM_LYRIC_SEARCH_DONE, posted here for a filtered track or a
// cache hit, otherwise by the search thread. The cases are tried from cheapest to dearest, and the
// thread is started last.
bool lyric_loader::SearchTrack(const metadb_handle_ptr& track, bool skip_cache, bool force_online) {
    if (!BeginSearch(track, force_online)) return false;
    FormatTrack(m_title, track, m_settings.search_title_pattern.c_str());
    FormatTrack(m_artist, track, m_settings.search_artist_pattern.c_str());
    FormatTrack(m_album, track, L"%album%");
    if (EndFiltered(track)) return true;
    // Done here because the search thread is not given the track: FindLocalFile only runs the
    // finder, whose folders and names must be formatted beforehand.
    PrepareFileFinder(track);
    if (!skip_cache) {
        lyric_data_list cached;
        if (lyric_cache::CacheLookup(m_track_path.c_str(), m_subsong, m_query_key ? m_artist.c_str() : nullptr,
                                     m_query_key ? m_title.c_str() : nullptr, cached)) {
            m_candidates = std::move(cached);
            // Cached copies still point at the settings of the job that stored them, which may be
            // destroyed by now. SortResults ranks through this pointer, so it must be replaced
            // first.
            for (lyric_data& c : m_candidates) c.settings = &m_settings;
            // Marks the list as cached only, which lets NextResult run the real search once these
            // candidates are used up.
            m_stage = search_stage_cache;
            SortResults();
            SetDone(true);
            SetBusy(false);
            Post(WM_LYRIC_SEARCH_DONE, m_candidates.size());
            return true;
        }
    }
    // A search continued from the cache (1) reads the tags now; one continued after the local
    // stage (4) has them in its list already and would add them twice.
    if (m_stage < search_stage_tags) {
        m_found_tag = ReadTags(track);
        m_stage = search_stage_tags;
    }
    return StartSearchThread();
}

bool lyric_loader::SearchQuery(const metadb_handle_ptr& track, bool force_online, const std::wstring& title,
                               const std::wstring& artist, const std::wstring& album) {
    if (!BeginSearch(track, force_online)) return false;
    m_title = title;
    m_artist = artist;
    m_album = album;
    m_stage = search_stage_none;
    // A new query delivers from its first candidate: the old position would skip the new list's head.
    m_candidates.clear();
    m_next = 0;
    if (EndFiltered(track)) return true;
    PrepareFileFinder(track);
    m_found_tag = ReadTags(track);
    m_stage = search_stage_tags;
    return StartSearchThread();
}

// A search whose thread cannot start is not answered as if it had run: the job is left idle and not done,
// nothing is posted, and the caller hears false (the owners retry a refused search a few times).
bool lyric_loader::StartSearchThread() {
    if (StartThread(SearchThreadProc)) return true;
    // Both fields change under one hold of the lock, and ReleaseLoader then sees no running thread
    // and deletes the job itself.
    section_lock l(m_busy_lock);
    m_busy = false;
    m_finished = true;
    return false;
}

bool lyric_loader::IsFiltered(const metadb_handle_ptr& track) {
    for (const string_pair& rule : m_settings.search_filters) {
        std::wstring value;
        // The second string of a rule is the title format, the first the ';'-separated wildcards
        // its value is matched against. An empty value matches no rule, and one matching rule is
        // enough.
        if (FormatTrack(value, track, rule.second.c_str()) && !value.empty() &&
            WildcardMatchList(value.c_str(), rule.first.c_str(), L';'))
            return true;
    }
    return false;
}

bool IsNoTagFile(const std::string& location, const lyric_config& settings) {
    std::wstring path = fb_utf16(location);
    // "C:\Music\a.mp3" gives "a.mp3"; a location without any separator is matched whole.
    size_t cut = path.find_last_of(L"/\\:|");
    std::wstring name = cut == std::wstring::npos ? path : path.substr(cut + 1);
    return WildcardMatchList(name.c_str(), settings.no_tag_files.c_str(), L';');
}

bool lyric_loader::ReadTags(const metadb_handle_ptr& track) {
    if (IsNoTagFile(m_track_path, m_settings)) return false;
    size_t before = m_candidates.size();
    shared_wstring_list names;
    SplitString(m_settings.read_tags, L";", names);
    for (const auto& tag : names) {
        std::wstring pattern = L"%" + *tag + L"%";
        std::wstring value;
        // A value of just "?" is what formatting yields for a missing field, so it is not taken as
        // a lyric. The pattern, such as "%LYRICS%", also becomes the candidate's path.
        if (FormatTrack(value, track, pattern.c_str()) && value != L"?") AddCandidate(lyric_kind_tag, pattern, value);
    }
    return m_candidates.size() > before;
}

void lyric_loader::PrepareFileFinder(const metadb_handle_ptr& track) {
    m_finder = std::make_unique<lyric_file_finder>();
    SetUpFileFinder(*m_finder, track, m_settings);
}

// ---------------------------------------------------------------------------------------------------------
// The stages of the search thread

bool lyric_loader::FindAssociated() {
    // Read once, so that the null test and the call use the same pointer even if the stage is
    // replaced in between.
    association_stage stage = g_association_stage;
    return stage ? stage(*this) : false;
}

bool lyric_loader::FindLocalFile() {
    std::wstring file;
    if (!m_finder || !m_finder->Search(file)) return false;
    std::wstring text;
    if (!LoadLyricFile(file, text, m_settings, true) || !AddCandidate(lyric_kind_local_file, file, text)) return false;
    // A file in the profile's own lyrics folder was saved there from an online search.
    std::wstring profile = ProfileLyricsFolder();
    if (!profile.empty() && file.find(profile) != std::wstring::npos) {
        m_found_online = true;
        return false;
    }
    return true;
}

bool lyric_loader::SearchOnline() {
    // Checked here as well because RunSearch also calls this when only a synced lyric is wanted,
    // which does not by itself permit a download.
    if (!m_settings.auto_download_save && !m_force_online) return false;
    size_t before = m_candidates.size();
    std::vector<online_source> sources = GetOnlineSources();
    for (const online_source& s : sources)
        if (m_settings.*s.enabled && s.search) s.search(s.db, &m_settings, &m_candidates, m_title, m_artist, m_album);
    if (m_candidates.size() > before) return true;
    // A second round, only when the enabled sources added nothing: it asks just those that are
    // switched off, so no source is asked twice.
    if (m_settings.query_unchecked)
        for (const online_source& s : sources)
            if (!(m_settings.*s.enabled) && s.search) s.search(s.db, &m_settings, &m_candidates, m_title, m_artist, m_album);
    return m_candidates.size() > before;
}

void lyric_loader::StoreInCache() {
    // The key must be built exactly as in SearchTrack and RemoveFromCache, or the entry would not
    // be found again. Without m_query_key both strings are null and the track alone is the key.
    lyric_cache::CacheStore(m_track_path.c_str(), m_subsong, m_query_key ? m_artist.c_str() : nullptr,
                            m_query_key ? m_title.c_str() : nullptr, m_candidates);
}

void lyric_loader::RemoveFromCache() {
    lyric_cache::CacheRemove(m_track_path.c_str(), m_subsong, m_query_key ? m_artist.c_str() : nullptr,
                             m_query_key ? m_title.c_str() : nullptr);
}

void lyric_loader::SortResults() {
    std::stable_sort(m_candidates.begin(), m_candidates.end(),
                     [](const lyric_data& a, const lyric_data& b) { return a.RanksBefore(b); });
}

void lyric_loader::RunSearch() {
    if (m_stage < search_stage_local) {
        m_found_association = FindAssociated();
        m_found_local = FindLocalFile();
    }
    m_stage = search_stage_local;
    bool synced_wanted = (m_settings.replace_unsynced || m_settings.save_synced_only) && !m_synced_seen;
    if ((m_settings.auto_download_save && m_candidates.empty()) || synced_wanted || m_force_online) {
        bool r = SearchOnline();
        if (!m_found_online) m_found_online = r;
        m_stage = search_stage_online;
    }
    SortResults();
    StoreInCache();
    SetDone(true);
    Leave(WM_LYRIC_SEARCH_DONE, m_candidates.size());
}

// ---------------------------------------------------------------------------------------------------------
// Delivering candidates

void lyric_loader::StoreInHolder(size_t index, bool announce_now) {
    // Held across the test and the store: ReleaseLoader clears m_holder under the same lock, so
    // once it returns this job cannot write to the owner's mailbox.
    section_lock l(m_holder_lock);
    if (!m_holder) return;
    m_holder->StoreIfCurrent(m_candidates[index], m_request);
    if (announce_now) Post(WM_LYRIC_RESULT_READY, 0);
    else Leave(WM_LYRIC_RESULT_READY, 0);
}

bool lyric_loader::NextResult(const metadb_handle_ptr& track, bool wrap, bool* delivered) {
    // Busy is taken only when the job is done. From here each way out has to clear it, except a
    // started download, whose thread clears it at its end.
    if (!IsDone() || !TakeBusy()) return false;
    if (delivered) *delivered = false;
    if (m_next >= m_candidates.size()) {
        if (m_stage <= search_stage_cache) {
            // SearchTrack takes busy itself and would refuse if it were still set. The cache is
            // skipped, as it would return the same list again. True with delivered false then
            // means that the search goes on and a done message follows.
            SetBusy(false);
            return SearchTrack(track, true, false);
        }
        // Tags and files are used up but the online stage has not run, so it is forced now,
        // whatever auto_download_save says.
        if (m_stage < search_stage_online) {
            SetBusy(false);
            return SearchTrack(track, true, true);
        }
        if (wrap) m_next = 0;
    }
    // Still past the end: the list is empty, or it is used up and the caller did not ask to wrap.
    // That is no failure, so the answer is true with delivered false.
    if (m_next >= m_candidates.size()) {
        SetBusy(false);
        return true;
    }
    if (delivered) *delivered = true;
    // Advanced before the download starts, because RunDownload works on m_next - 1: from 0, i is
    // 0, m_next becomes 1 and the thread loads candidate 0.
    size_t i = m_next++;
    if (m_candidates[i].loaded) {
        SetBusy(false);
        StoreInHolder(i, true);
        return true;
    }
    if (!StartThread(DownloadThreadProc)) {
        // As a download that failed: the owner gets the candidate without text.
        SetBusy(false);
        StoreInHolder(i, true);
    }
    return true;
}

void lyric_loader::RunDownload() {
    if (m_next == 0 || m_next - 1 >= m_candidates.size()) return;
    lyric_data& c = m_candidates[m_next - 1];
    if (c.kind != lyric_kind_online) return;
    for (const online_source& s : GetOnlineSources())
        if (s.db == c.source && s.download) {
            s.download(s.db, &m_settings, &c);
            break;
        }
    // A text of blanks alone is no lyric: as a download that failed.
    if (c.loaded && IsBlankLyric(c.text)) {
        c.loaded = false;
        c.text.clear();
    }
    // The next search for the track finds the text without asking the service again.
    if (c.loaded) StoreInCache();
    StoreInHolder(m_next - 1, false);
}

bool lyric_loader::GetResult(size_t index) {
    // The list belongs to the thread while busy, so both flags are checked before it is read.
    if (!IsDone() || IsBusy()) return false;
    if (index >= m_candidates.size() || !m_candidates[index].loaded) return false;
    section_lock l(m_holder_lock);
    if (!m_holder) return false;
    m_holder->StoreIfCurrent(m_candidates[index], m_request);
    return true;
}

bool lyric_loader::SetResultText(const std::wstring& text) {
    if (IsBusy()) return false;
    // Candidate m_next - 1 was delivered last; before the first delivery the text goes to
    // candidate 0.
    size_t i = m_next ? m_next - 1 : 0;
    if (i >= m_candidates.size()) return false;
    m_candidates[i].text = text;
    m_candidates[i].loaded = true;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Threads and release

// Runs the body, then the end-of-thread step. A body that fails reports nothing.
void lyric_loader::RunThread(lyric_loader* job, void (lyric_loader::*body)()) {
    if (!job) return;
    try {
        (job->*body)();
    } catch (...) {
        // The body may have left a message before it failed. The end step still runs, because
        // otherwise busy would stay set or a detached job would never be freed.
        job->m_pending.pending = false;
    }
    EndLoaderThread(job);
}

DWORD WINAPI lyric_loader::SearchThreadProc(void* job) {
    RunThread(static_cast<lyric_loader*>(job), &lyric_loader::RunSearch);
    return 0;
}

DWORD WINAPI lyric_loader::DownloadThreadProc(void* job) {
    RunThread(static_cast<lyric_loader*>(job), &lyric_loader::RunDownload);
    return 0;
}

bool lyric_loader::EndLoaderThread(lyric_loader* job) {
    {
        // The life lock settles the race with ReleaseLoader: either the job is detached first and
        // deleted below, or it is marked finished here and the releasing owner deletes it.
        section_lock life(job->m_life_lock);
        if (!job->m_detached) {
            {
                section_lock l(job->m_busy_lock);
                job->m_finished = true;
                job->m_busy = false;
            }
            // Copied and cleared after busy is already down, so the owner can begin new work as
            // soon as the message arrives.
            pending_message m = job->m_pending;
            job->m_pending.pending = false;
            // Posted before the life lock is left: a release that follows can no longer be overtaken by it.
            if (m.pending) PostMessageW(m.window, m.message, m.wparam, m.lparam);
            return true;
        }
    }
    // Outside the block, because the life lock is a member of the job and must be left before it
    // is destroyed.
    delete job;  // released while running: the thread owns it
    return false;
}

void ReleaseLoader(lyric_loader*& job) {
    lyric_loader* j = job;
    // The owner's pointer is cleared, so a second release cannot touch a job that its thread may have freed.
    job = nullptr;
    if (!j) return;
    {
        section_lock life(j->m_life_lock);
        bool running;
        {
            section_lock l(j->m_busy_lock);
            // A job that is busy on a thread may not be deleted here, since that thread still uses
            // it.
            running = j->m_busy && !j->m_finished;
        }
        if (running) {
            j->m_detached = true;
            // Waits for a StoreInHolder in progress. Afterwards the thread finds null, so the
            // owner may destroy its holder once this function returns.
            section_lock l(j->m_holder_lock);
            j->m_holder = nullptr;
            return;  // once the life lock is left, the thread owns the job
        }
    }
    delete j;
}

// ---------------------------------------------------------------------------------------------------------

namespace {
void SetUpFileFinder(lyric_file_finder& finder, const metadb_handle_ptr& track, const lyric_config& settings) {
    finder = lyric_file_finder();
    finder.SetRecursive(settings.local_subfolders);
    double tolerance = settings.fuzzy_level * 0.01;
    finder.SetTolerance(tolerance > 0 && tolerance < 1 ? tolerance : 0.25);

    // Each piece of the search path is formatted on its own: a ';' in a tag value stays part of one folder.
    std::vector<std::wstring> pieces;
    SplitUniqueList(settings.local_folders, pieces);
    for (const std::wstring& piece : pieces) {
        std::wstring folder;
        if (FormatTrack(folder, track, piece.c_str()) && !folder.empty()) finder.AddFolder(folder);
    }
    std::wstring profile = ProfileLyricsFolder();
    finder.AddFolder(profile);
    std::wstring location = TrackDisplayPath(track);
    size_t slash = location.rfind(L'\\');
    finder.AddFolder(slash == std::wstring::npos ? location : location.substr(0, slash));

    finder.SetExtensions(L"lrc;txt");

    for (const string_pair& p : settings.search_patterns) {
        std::wstring name;
        if (FormatTrack(name, track, p.second.c_str())) {
            ReplaceInvalidFileNameChars(name, L'_');
            finder.AddNames(name);
        }
    }
    std::wstring file = slash == std::wstring::npos ? location : location.substr(slash + 1);
    size_t dot = file.rfind(L'.');
    if (dot != std::wstring::npos) file.resize(dot);
    finder.AddNames(file);

    finder.SetDepthLimit(settings.local_depth_limited, settings.local_depth);
}
}  // namespace
