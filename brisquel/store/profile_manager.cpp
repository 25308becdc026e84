// Visits of the profile's association file: the lock, the document kept between visits, and the rules for
// missing, unreadable and malformed files.
#include "store/profile_manager.h"
#include "fb/services.h"
#include "text/path_text.h"
#include "win32/handles.h"
#include <cwctype>

const wchar_t LyricProfileManager::kDeclaration[] =
    L"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\r\n\r\n";

namespace {

// A kept document is reused only when both the write time and the size match.
struct file_stamp {
    FILETIME time{};
    uint64_t size = 0;
    bool operator==(const file_stamp& o) const {
        return time.dwLowDateTime == o.time.dwLowDateTime && time.dwHighDateTime == o.time.dwHighDateTime &&
               size == o.size;
    }
};

// Everything below is guarded by StoreLock().
win32::critical_section& StoreLock() {
    // A local static is built on first use, so the lock is ready even for a caller that runs
    // during static initialisation.
    static win32::critical_section lock;
    return lock;
}
std::unique_ptr<XmlDocument> g_kept;
std::vector<association_entry> g_kept_entries;  // read from g_kept when valid
bool g_kept_entries_valid = false;
file_stamp g_kept_stamp;
std::wstring g_kept_path;
// Set while a visit works on g_kept. The lock lets its holder in again, so only this flag keeps a
// nested visit off the outer visit's document.
bool g_kept_in_use = false;

// missing and failed must stay apart: Open answers missing by writing an empty file, which after a
// mere access error could replace real associations.
enum class stat_result { ok, missing, failed };

stat_result Stat(const std::wstring& path, file_stamp& out) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? stat_result::missing : stat_result::failed;
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return stat_result::failed;
    out.time = data.ftLastWriteTime;
    // The two halves make one 64-bit size: high 1 and low 5 give 4294967301. The cast comes first
    // because shifting a 32-bit value by 32 is undefined.
    out.size = ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
    return stat_result::ok;
}

std::unique_ptr<XmlDocument> FreshDocument() {
    auto doc = std::make_unique<XmlDocument>();
    doc->SetText(LyricProfileManager::kDeclaration);
    doc->AddElement(L"Lyrics", nullptr, 0);
    return doc;
}

// A malformed file keeps its bytes under a name no earlier copy has.
bool MoveAside(const std::wstring& path) {
    for (int n = 1; n < 10000; n++) {
        std::wstring target = path + L".malformed." + std::to_wstring(n);
        // Without the replace flag the move fails when the target exists, so earlier copies
        // survive and the loop tries the next number. Any other error ends it at once.
        if (MoveFileExW(path.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
        DWORD e = GetLastError();
        if (e != ERROR_ALREADY_EXISTS && e != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

}  // namespace

std::wstring FoldForCompare(std::wstring text) {
    for (wchar_t& c : text) c = (wchar_t)towlower(c);
    return text;
}

// "D:\Lyrics\\A.LRC" becomes "d:\lyrics\a.lrc". Keys are for comparing only; the entry keeps the
// path as written beside them.
std::wstring PathKey(const std::wstring& path) { return FoldForCompare(FoldSeparatorRuns(path)); }

std::wstring LyricProfileManager::FilePath() {
    try {
        string8 display;
        filesystem::g_get_display_path(core_api::get_profile_path().c_str(), display);
        if (display.empty()) return {};
        return fb_utf16(display) + L"\\brisquel.xml";
    } catch (const std::exception&) {
        return {};
    }
}

void LyricProfileManager::ForgetKeptDocument() {
    win32::section_lock l(StoreLock());
    // The calling thread may itself have a visit open, whose m_doc points into g_kept; dropping it
    // then would leave that pointer dangling.
    if (!g_kept_in_use) g_kept.reset();
}

// Call it after each edit: until then Associations may return the list read before the edit, with
// outdated values and positions.
void LyricProfileManager::MarkChanged() {
    m_changed = true;
    (m_kept ? g_kept_entries_valid : m_own_entries_valid) = false;
}

const std::vector<association_entry>& LyricProfileManager::Associations() {
    std::vector<association_entry>& entries = m_kept ? g_kept_entries : m_own_entries;
    bool& valid = m_kept ? g_kept_entries_valid : m_own_entries_valid;
    // With no visit open this returns the visit's own list, which Close has emptied.
    if (valid || !m_doc) return entries;
    entries.clear();
    XmlDocument& doc = *m_doc;
    // A rescan moves the document's cursor and leaves it at the start, while a call answered from
    // the list does not touch it. Callers should go by an entry's position, not by where the
    // cursor was.
    doc.MoveTo(0, 0, 0);
    while (doc.FindElement(L"Association")) {
        if (!doc.EnterElement()) break;
        int pos = doc.GetCurrentPos();
        association_entry e{doc.GetAttribute(L"src"), doc.GetAttribute(L"index"), doc.GetAttribute(L"disabled"),
                            doc.GetAttribute(L"codepage"), doc.GetNodeText(pos), pos, {}, {}};
        e.src_key = PathKey(e.src);
        e.file_key = PathKey(e.file);
        entries.push_back(std::move(e));
        doc.LeaveElement();
    }
    doc.MoveTo(0, 0, 0);
    // Set even when nothing was found, so a file without associations is not scanned again on each
    // lookup.
    valid = true;
    return entries;
}

LyricProfileManager::LyricProfileManager() {}

LyricProfileManager::~LyricProfileManager() { Close(); }

// On success the lock stays held until Close; each failing path goes through Close, which releases
// it. A second call during an open visit changes nothing.
bool LyricProfileManager::Open() {
    if (m_doc) return true;
    if (!m_locked) {
        EnterCriticalSection(StoreLock().get());
        m_locked = true;
    }
    m_changed = false;
    m_path = FilePath();
    file_stamp stamp;
    stat_result s = m_path.empty() ? stat_result::failed : Stat(m_path, stamp);
    std::unique_ptr<XmlDocument> doc;
    bool fresh = false;
    if (s == stat_result::failed) {
        Close();
        return false;
    }
    if (s == stat_result::ok && !g_kept_in_use && g_kept && g_kept_path == m_path && g_kept_stamp == stamp) {
        m_doc = g_kept.get();
        m_doc->MoveTo(0, 0, 0);
        m_kept = g_kept_in_use = true;
        return true;
    }
    if (s == stat_result::missing) {
        fresh = true;
    } else {
        // Held open through the load, so that a file others keep locked fails here and not half way.
        win32::unique_handle probe(CreateFileW(m_path.c_str(), GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!probe) {
            Close();
            return false;
        }
        doc = std::make_unique<XmlDocument>();
        bool loaded = doc->LoadFile(m_path.c_str());
        probe.reset();
        if (!loaded) {
            // A file error means the content was never judged, so the file stays where it is and
            // the visit fails. Only a file that was read but did not parse is moved aside, and if
            // that move fails nothing is written over it.
            if (doc->GetResult().find(L"<file_error") != std::wstring::npos || !MoveAside(m_path)) {
                Close();
                return false;
            }
            fresh = true;
        }
    }
    if (fresh) {
        doc = FreshDocument();
        // The stamp is taken again after the save, since the earlier one describes no file or the
        // malformed one.
        if (!doc->SaveFile(m_path.c_str()) || Stat(m_path, stamp) != stat_result::ok) {
            // Not on disk: this visit works on its own copy, and the next one tries again.
            m_own = std::move(doc);
            m_doc = m_own.get();
            return true;
        }
    }
    // Reached when there is no kept document or its stamp or path no longer fits, which replaces
    // it, or when an outer visit is using it, which gives this visit a copy of its own.
    if (!g_kept_in_use) {
        g_kept = std::move(doc);
        g_kept_entries_valid = false;
        // For a loaded file this stamp was taken before the load, so a write in between makes the
        // next visit see a difference and read again.
        g_kept_stamp = stamp;
        g_kept_path = m_path;
        m_doc = g_kept.get();
        m_kept = g_kept_in_use = true;
    } else {
        m_own = std::move(doc);
        m_doc = m_own.get();
    }
    return true;
}

bool LyricProfileManager::Close() {
    // Makes a repeated call harmless, such as the destructor's after an explicit Close. The
    // destructor drops the result, so a caller that must know whether its edit was saved calls
    // Close itself.
    if (!m_locked) return true;
    bool saved = true;
    if (m_doc && m_changed) {
        saved = m_doc->SaveFile(m_path.c_str());
        file_stamp stamp;
        if (m_kept) {
            // Without the new stamp the visit's own save would look like a foreign change and
            // force a reload.
            if (saved && Stat(m_path, stamp) == stat_result::ok) g_kept_stamp = stamp;
            else g_kept.reset();  // the file does not hold what the document does
        }
    }
    // The shared flag is cleared while the lock is still held; leaving the lock comes last.
    if (m_kept) g_kept_in_use = false;
    m_kept = false;
    m_changed = false;
    m_doc = nullptr;
    m_own.reset();
    m_own_entries.clear();
    m_own_entries_valid = false;
    m_locked = false;
    LeaveCriticalSection(StoreLock().get());
    return saved;
}
