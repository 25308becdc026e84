// The search job: one search for the lyrics of one track on behalf of one owner window. It reads the tags on
// the owner's thread, then on a thread of its own asks the association store, the local files and the
// online sources, ranks and caches what it found, and tells the owner by posting WM_LYRIC_SEARCH_DONE. It
// then hands out the candidates one at a time through the owner's lyric_result_holder (downloading an online
// candidate first), announced by WM_LYRIC_RESULT_READY. Both messages carry the job's request number.
//
// Threads and locks: the owner's operations run on the owner's thread and refuse (false) while busy is set;
// while busy, the candidates, next, the stage, the found flags and the finder belong to the job's thread.
// Locks are taken in the order life lock, busy lock, holder lock, then the holder's own lock; no job lock is
// held while the cache or the association store is used. The owner lets a job go only through
// ReleaseLoader; a job released while its thread runs is detached and destroyed by that thread, which then
// posts nothing and writes no holder.
#pragma once
#include "win32/handles.h"
#include "fb/services.h"
#include "search/local_finder.h"
#include "config/lyric_config.h"
#include "search/lyric_data.h"
#include "search/lyric_messages.h"
#include <atomic>
#include <memory>
#include <string>
#include <vector>


// How far a search has come; a continued search skips the stages it has passed.
enum search_stage : int32_t {
    search_stage_none = 0,
    search_stage_cache = 1,   // the candidates came from the cache
    search_stage_tags = 2,    // the tags have been read
    search_stage_local = 4,   // association and local files searched
    search_stage_online = 6,  // the online stage has run, or the track was filtered
};

class lyrics_db;

// An online lyric source as the job asks it. The sources register themselves in the order they are asked
// (Viewlyrics, LrcDB, LyrDB, LeosLyrics, ailrc, Lyricsfly); until they do, the online stage asks nobody.
struct online_source {
    const lyrics_db* db;          // what the source's candidates carry as their source
    bool lyric_config::*enabled;  // the setting that switches it on
    // Appends candidates; never removes or reorders.
    void (*search)(const lyrics_db* db, const lyric_config* settings, lyric_data_list* candidates,
                   const std::wstring& title, const std::wstring& artist, const std::wstring& album);
    // Fills the candidate's text and sets loaded on success.
    void (*download)(const lyrics_db* db, const lyric_config* settings, lyric_data* candidate);
};
void SetOnlineSources(const std::vector<online_source>& sources);
std::vector<online_source> GetOnlineSources();

class lyric_loader;
// The association stage, installed by the association store: unless the track's association is disabled,
// appends the candidate of the first matching association (AddCandidate) and answers whether it did. Runs
// on the search thread. Until a store installs it, the stage finds nothing.
typedef bool (*association_stage)(lyric_loader& job);
void SetAssociationStage(association_stage stage);

// The target of one save.
enum lyric_save_mode : int32_t {
    lyric_save_profile_folder = 0,  // a file in the profile's "lyrics" folder
    lyric_save_track_folder = 1,    // a file beside the track
    lyric_save_user_folder = 2,     // a file in "Define directory:" (a pattern when "Scriptable")
    lyric_save_tag = 3,             // the track's tag
    lyric_save_none = 4,            // nothing; counts as success
    lyric_save_associate = 5,       // an association with the candidate's file (local files only)
    lyric_save_nothing = 6,         // nothing; counts as success (any other setting value)
};
// A "Save scheme:" or "Fail to embed:" value as a mode: 0 to 5 stay, anything else is 6.
lyric_save_mode MapSaveMode(int setting);

// What the writing of one save came to.
enum class save_outcome {
    saved,
    failed,           // the candidate is still marked and cached as saved
    failed_unmarked,  // nothing changed at all (the profile's folder could not be made)
};
// Writes candidate for track in mode (0, 1, 2, 3 or 5), installed by the store; until it is, every save
// fails. Owner's thread.
typedef save_outcome (*lyric_saver)(lyric_save_mode mode, const metadb_handle_ptr& track, const lyric_data& candidate,
                                    const lyric_config& settings);
void SetLyricSaver(lyric_saver saver);
lyric_saver GetLyricSaver();

class lyric_loader {
public:
    // owner receives the messages; settings are copied; the new request number is also written to
    // *request_out (the owner's field); holder is the owner's mailbox (not owned). query_key: the cache key
    // also holds the query artist and title (stream tracks, the online search dialog).
    lyric_loader(HWND owner, const lyric_config& settings, uint32_t* request_out, lyric_result_holder* holder,
                 bool query_key);
    lyric_loader(const lyric_loader&) = delete;
    lyric_loader& operator=(const lyric_loader&) = delete;

    // Automatic search with the query built from the settings. false while busy, or when the search thread
    // cannot start (the job is then idle and not done, and nothing is posted).
    bool SearchTrack(const metadb_handle_ptr& track, bool skip_cache, bool force_online);
    // Search for a query the caller gives; no cache lookup. false as for SearchTrack.
    bool SearchQuery(const metadb_handle_ptr& track, bool force_online, const std::wstring& title,
                     const std::wstring& artist, const std::wstring& album);
    // Delivers the next candidate, or continues the search after the last one. false while not done or busy,
    // or when the continued search cannot start its thread.
    bool NextResult(const metadb_handle_ptr& track, bool wrap, bool* delivered = nullptr);
    // Copies a loaded candidate into the holder, without a message.
    bool GetResult(size_t index);
    // Replaces the current candidate's text (after an offset or code-page change). false while busy.
    bool SetResultText(const std::wstring& text);

    // --- saving, on the owner's thread; false (or nothing) while busy ---
    // Saves candidate index for track, which must be the job's own track. A save marks the candidate,
    // which then ranks first, and stores the list in the cache again; the current candidate stays the one
    // it was.
    bool SaveResult(lyric_save_mode mode, const metadb_handle_ptr& track, size_t index);
    // The current candidate (next - 1, or 0 before the first); false when there is none.
    bool SaveCurrent(lyric_save_mode mode, const metadb_handle_ptr& track);
    bool SaveCurrentToTag(const metadb_handle_ptr& track);
    // After the owner has shown a lyric: the saving the settings ask for, at most once per search.
    void AutoSave(const metadb_handle_ptr& track);
    // Part of AutoSave: keeps a synced candidate where the save scheme writes, when none is there yet.
    void ReplaceUnsynced(const metadb_handle_ptr& track);
    bool Saved() const { return m_saved; }

    // --- state, for the owner and the stages ---
    uint32_t Request() const { return m_request; }
    bool IsDone();
    bool IsBusy();
    // The job's last thread has passed its end-of-thread step.
    bool HasThreadEnded();
    // Read only while not busy (or by the stage that runs).
    search_stage Stage() const { return m_stage; }
    const lyric_data_list& Candidates() const { return m_candidates; }
    size_t Next() const { return m_next; }
    bool FoundTag() const { return m_found_tag; }
    bool FoundAssociation() const { return m_found_association; }
    bool FoundLocal() const { return m_found_local; }
    bool FoundOnline() const { return m_found_online; }
    bool SyncedSeen() const { return m_synced_seen; }
    const std::string& TrackPath() const { return m_track_path; }
    uint32_t Subsong() const { return m_subsong; }
    const std::wstring& QueryTitle() const { return m_title; }
    const std::wstring& QueryArtist() const { return m_artist; }
    const std::wstring& QueryAlbum() const { return m_album; }
    const lyric_config& Settings() const { return m_settings; }
    const lyric_file_finder* Finder() const { return m_finder.get(); }

    // Appends a loaded candidate of kind tag, association or local file: synced when the text holds "[",
    // which also sets synced_seen. A blank text is no lyric and is not appended (false). For the stages on
    // the job's thread.
    bool AddCandidate(int32_t kind, const std::wstring& path, const std::wstring& text);

    // Jobs alive in the process (made and not yet destroyed).
    static long LiveJobs() { return s_live; }
    // How threads are started (null on failure); tests replace it to see a start fail. null restores
    // CreateThread.
    typedef HANDLE (*thread_starter)(LPTHREAD_START_ROUTINE proc, void* arg);
    static void SetThreadStarter(thread_starter starter);

private:
    friend void ReleaseLoader(lyric_loader*& job);
    ~lyric_loader();

    struct pending_message {
        HWND window = nullptr;
        UINT message = 0;
        WPARAM wparam = 0;
        LPARAM lparam = 0;
        bool pending = false;
    };

    void SetDone(bool v);
    void SetBusy(bool v);
    bool TakeBusy();                     // sets busy unless it is set already
    bool BeginSearch(const metadb_handle_ptr& track, bool force_online);
    bool EndFiltered(const metadb_handle_ptr& track);
    void BeginThread();                  // under the busy lock: finished cleared
    bool StartThread(LPTHREAD_START_ROUTINE proc);
    void Post(UINT message, WPARAM wparam);
    void Leave(UINT message, WPARAM wparam);
    void StoreInHolder(size_t index, bool announce_now);
    bool StartSearchThread();            // false (job idle, not done) when the thread cannot start

    bool ReadTags(const metadb_handle_ptr& track);
    bool FindAssociated();
    bool FindLocalFile();
    void PrepareFileFinder(const metadb_handle_ptr& track);
    bool IsFiltered(const metadb_handle_ptr& track);
    bool SearchOnline();
    void SortResults();
    // The candidate list under the job's cache key, and that entry removed.
    void StoreInCache();
    void RemoveFromCache();
    size_t CurrentIndex() const { return m_next ? m_next - 1 : 0; }
    void RunSearch();
    void RunDownload();

    static void RunThread(lyric_loader* job, void (lyric_loader::*body)());
    static DWORD WINAPI SearchThreadProc(void* job);
    static DWORD WINAPI DownloadThreadProc(void* job);
    // The end-of-thread step: destroys a detached job (false), or ends the thread's work and posts the
    // message it left (true). The job is not touched after it.
    static bool EndLoaderThread(lyric_loader* job);

    win32::critical_section m_done_lock;
    bool m_done = false;
    win32::critical_section m_life_lock;
    bool m_detached = false;
    win32::critical_section m_busy_lock;
    bool m_busy = false;
    bool m_finished = false;
    HWND m_owner;
    std::string m_track_path;
    uint32_t m_subsong = 0;
    std::wstring m_title;
    std::wstring m_artist;
    std::wstring m_album;
    search_stage m_stage = search_stage_none;
    lyric_data_list m_candidates;
    std::unique_ptr<lyric_file_finder> m_finder;
    size_t m_next = 0;
    bool m_force_online = false;
    bool m_saved = false;
    bool m_found_tag = false;
    bool m_found_association = false;
    bool m_found_local = false;
    bool m_found_online = false;
    bool m_synced_seen = false;
    bool m_unsynced_replaced = false;
    lyric_config m_settings;
    win32::unique_handle m_thread;
    uint32_t m_request;
    pending_message m_pending;
    win32::critical_section m_holder_lock;
    lyric_result_holder* m_holder;
    bool m_query_key;

    static std::atomic<long> s_live;
    static thread_starter s_start_thread;
};

// The owner lets the job go (job may be null) and forgets it: destroyed at once when no thread of it runs,
// otherwise detached and destroyed by its thread. Owner's thread only.
void ReleaseLoader(lyric_loader*& job);

// The file name of the location (after its last '/', '\', ':' or '|') matches "Do not read tags from these
// files:": its tags are neither read nor written.
bool IsNoTagFile(const std::string& location, const lyric_config& settings);

