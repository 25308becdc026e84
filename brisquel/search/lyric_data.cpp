#include "search/lyric_data.h"
#include "base/attach_hook.h"
#include "config/lyric_config.h"
#include "text/string_utils.h"
#include <map>

bool IsBlankLyric(const std::wstring& text) { return text.find_first_not_of(L" \t\r\n") == std::wstring::npos; }

// The rules apply in order, and the first that separates the two decides. Equal lyrics give false
// both ways. The settings come from this object alone, or from the defaults when it has none.
bool lyric_data::RanksBefore(const lyric_data& other) const {
    static const lyric_config defaults;
    const lyric_config& cfg = settings ? *settings : defaults;
    const lyric_data& a = *this;
    const lyric_data& b = other;

    // The lyric saved last is the one the user chose.
    if (a.save_tick != 0 || b.save_tick != 0) {
        // The higher tick ranks first: a lyric saved at 9 comes before one saved at 5.
        if (a.save_tick != 0 && b.save_tick != 0) return b.save_tick < a.save_tick;
        return a.save_tick != 0;
    }
    if (cfg.prefer_synced && a.synced != b.synced) return a.synced;
    if (a.kind == lyric_kind_online && b.kind == lyric_kind_online) return a.quality > b.quality;
    const int32_t preferred = cfg.preferred_source;
    // When exactly one of the two has the preferred kind, it wins; otherwise the lower kind value
    // does.
    if ((a.kind == preferred) != (b.kind == preferred)) return a.kind == preferred;
    return a.kind < b.kind;
}

void lyric_result_holder::Store(const lyric_data& data) {
    m_result = data;
    m_result.settings = m_settings;
}

void lyric_result_holder::StoreIfCurrent(const lyric_data& data, uint32_t number) {
    win32::section_lock l(m_lock);
    if (number == m_request) Store(data);
}

void lyric_result_holder::Replace(const lyric_data& data) {
    win32::section_lock l(m_lock);
    Store(data);
}

void lyric_result_holder::SetRequest(uint32_t number) {
    win32::section_lock l(m_lock);
    m_request = number;
}

uint32_t lyric_result_holder::GetRequest() {
    win32::section_lock l(m_lock);
    return m_request;
}

lyric_data lyric_result_holder::GetResult() {
    win32::section_lock l(m_lock);
    return m_result;
}

// ---------------------------------------------------------------------------------------------------------

namespace lyric_cache {
namespace {
struct entry {
    uint64_t stored;  // store sequence: the smallest is evicted first
    lyric_data_list list;
};
std::map<std::string, entry> g_map;
uint64_t g_sequence = 0;
// Created on first use: a job thread may be the first to use the cache.
constinit win32::lazy_critical_section g_lock;

void AppendUtf8(std::string& out, const wchar_t* text) {
    util::utf8::string_utf8_from_utf16 u(text);
    out.append(u.get_ptr(), u.length());
}
// The key: path, NUL, subsong in decimal, and with a query NUL artist NUL title (UTF-8). The NULs keep
// "x1"+0 apart from "x"+10, and artist/title splits apart from each other.
std::string CacheKey(const char* path, uint32_t subsong, const wchar_t* artist, const wchar_t* title) {
    std::string key(path ? path : "");
    key.push_back('\0');
    key += std::to_string(subsong);
    if (artist && title) {
        key.push_back('\0');
        AppendUtf8(key, artist);
        key.push_back('\0');
        AppendUtf8(key, title);
    }
    return key;
}
}  // namespace

bool CacheLookup(const char* path, uint32_t subsong, const wchar_t* artist, const wchar_t* title, lyric_data_list& out) {
    std::string key = CacheKey(path, subsong, artist, title);
    lyric_data_list copy;
    {
        win32::section_lock g(g_lock);
        auto it = g_map.find(key);
        if (it == g_map.end()) return false;
        copy = it->second.list;
    }
    out.swap(copy);
    return true;
}

void CacheStore(const char* path, uint32_t subsong, const wchar_t* artist, const wchar_t* title, const lyric_data_list& list) {
    std::string key = CacheKey(path, subsong, artist, title);
    entry e{0, list};  // copied before the lock, so a failed copy leaves the map untouched
    // The cache outlives the job whose settings the candidates point at; a lookup points them at its own.
    for (lyric_data& c : e.list) c.settings = nullptr;
    win32::section_lock g(g_lock);
    g_map.erase(key);
    if (g_map.size() >= kCapacity) {
        auto oldest = g_map.begin();
        for (auto it = g_map.begin(); it != g_map.end(); ++it)
            if (it->second.stored < oldest->second.stored) oldest = it;
        g_map.erase(oldest);
    }
    e.stored = ++g_sequence;
    g_map.emplace(std::move(key), std::move(e));
}

void CacheRemove(const char* path, uint32_t subsong, const wchar_t* artist, const wchar_t* title) {
    std::string key = CacheKey(path, subsong, artist, title);
    win32::section_lock g(g_lock);
    g_map.erase(key);
}

void CacheClear() {
    std::map<std::string, entry> gone;
    {
        win32::section_lock g(g_lock);
        gone.swap(g_map);
    }
}

size_t CacheSize() {
    win32::section_lock g(g_lock);
    return g_map.size();
}

void CacheInitLock() { g_lock.ensure(); }

void CacheShutdown() {
    if (!g_lock.exists()) return;
    CacheClear();
    g_lock.destroy();
}

namespace {
// The lock exists before any job thread can race to create it; it goes when the DLL is unloaded.
attach_hook g_cache_hook(CacheInitLock, CacheShutdown);
}  // namespace
}  // namespace lyric_cache
