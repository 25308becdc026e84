// Lyric candidates, their ranking, the mailbox through which a search job hands one to its owner, and the
// process-wide cache of ranked candidates per track.
#pragma once
#include <windows.h>
#include "win32/handles.h"
#include <cstdint>
#include <string>
#include <vector>

class lyric_config;
class lyrics_db;

// Where a candidate came from.
enum lyric_kind : int32_t {
    lyric_kind_tag = 0,
    lyric_kind_association = 1,
    lyric_kind_local_file = 2,
    lyric_kind_online = 3,
    lyric_kind_none = 4,
};

class lyric_data {
public:
    explicit lyric_data(const lyric_config* settings = nullptr) : settings(settings) {}
    lyric_data(const lyric_data&) = default;
    lyric_data& operator=(const lyric_data&) = default;
    virtual ~lyric_data() = default;

    // True when this candidate ranks ahead of other, by the switches of this candidate's settings.
    // A strict weak ordering: sort with std::stable_sort so equal ranks keep the order found.
    virtual bool RanksBefore(const lyric_data& other) const;

    int32_t kind = lyric_kind_none;
    std::wstring path;       // tag: "%NAME%"; association/local: the file; online: the download address
    bool synced = false;
    bool loaded = false;
    std::wstring text;
    std::wstring source_id;  // online: one character, the source's id
    int32_t quality = 0;     // online rating, higher is better
    std::wstring title;
    std::wstring artist;
    std::wstring album;
    const lyrics_db* source = nullptr;       // not owned; online only
    const lyric_config* settings = nullptr;  // not owned; must be alive whenever the candidate is ranked
    uint32_t save_tick = 0;                  // GetTickCount of the last save through a job; 0 never
};

typedef std::vector<lyric_data> lyric_data_list;

// A text that is empty or holds only blanks, tabs, CR and LF: no lyric. No stage keeps such a candidate, a
// download that yields one leaves its candidate unloaded, and it is never saved.
bool IsBlankLyric(const std::wstring& text);

// One candidate handed from a job to a window or dialog, and the request number whose results it takes.
// Every access holds the lock. A stored copy points at the owner's settings (given at construction), not
// at those of the job that made it: the holder outlives jobs.
class lyric_result_holder {
public:
    explicit lyric_result_holder(const lyric_config* settings = nullptr) : m_settings(settings), m_result(settings) {}
    lyric_result_holder(const lyric_result_holder&) = delete;
    lyric_result_holder& operator=(const lyric_result_holder&) = delete;

    // Stores a copy of data only when number is the holder's current request.
    void StoreIfCurrent(const lyric_data& data, uint32_t number);
    // Stores a copy of data whatever the request: a lyric the user chose elsewhere (the online search
    // dialog's download), which the owner is then told about.
    void Replace(const lyric_data& data);
    void SetRequest(uint32_t number);
    uint32_t GetRequest();
    lyric_data GetResult();

private:
    void Store(const lyric_data& data);  // under the lock

    const lyric_config* const m_settings;  // the owner's; not owned
    uint32_t m_request = 0;
    lyric_data m_result;
    win32::critical_section m_lock;
};

// The result cache: at most kCapacity tracks, keyed by location, subsong and (optionally) the query. When
// full, storing a new key evicts the entry stored longest ago. artist and title are both given or both
// null. Every operation creates the lock when it does not exist yet. Stored copies point at no settings
// (the job that made them may be gone): whoever takes them out points them at its own.
namespace lyric_cache {
constexpr size_t kCapacity = 50;

bool CacheLookup(const char* path, uint32_t subsong, const wchar_t* artist, const wchar_t* title, lyric_data_list& out);
void CacheStore(const char* path, uint32_t subsong, const wchar_t* artist, const wchar_t* title, const lyric_data_list& list);
void CacheRemove(const char* path, uint32_t subsong, const wchar_t* artist, const wchar_t* title);
void CacheClear();
size_t CacheSize();
void CacheInitLock();
// Clears the cache and deletes its lock. Not for process exit, where a killed thread may hold the lock.
void CacheShutdown();
}  // namespace lyric_cache
