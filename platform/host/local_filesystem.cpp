// The player's filesystem for local files: "file://C:\x" locations and plain paths, through Win32.
#include "host.h"

namespace host {
namespace {

// Turns a Win32 error into the exception types that callers of the filesystem tell apart: a
// missing or malformed path is "not found", a locked or protected file is "denied", and the rest
// is a general I/O error with its number. It never returns. The error code must be read before any
// other Win32 call can replace it.
[[noreturn]] void throw_win32_io(DWORD err, const std::wstring& path) {
    string8 where = fb_utf8(path);
    switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_DIRECTORY:
        throw exception_io_not_found("Object not found: " + where);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        throw exception_io_denied();
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        throw exception_io("Disk full: " + where);
    default:
        throw exception_io("I/O error " + std::to_string(err) + ": " + where);
    }
}

// Joins the halves into one count of 100-nanosecond steps since 1601; high 1 and low 0 give
// 4294967296.
uint64_t filetime_ticks(const FILETIME& ft) { return ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime; }

// For operations that cannot go on without a local path: what the is_our_path style methods answer
// with false is an exception here. A null location is shown as empty text in the message.
std::wstring path_of(const char* location) {
    std::wstring p;
    if (!local_path_from_location(location, p)) throw exception_io_not_found(string8("Not a local path: ") + (location ? location : ""));
    return p;
}

// An open file over a Win32 handle that it owns. The position is the handle's own, so read, write
// and seek all move the same pointer; the path is kept only for error messages.
class local_file : public file {
public:
    local_file(win32::unique_handle h, std::wstring path) : m_handle(std::move(h)), m_path(std::move(path)) {}

    size_t read(void* buffer, size_t n, abort_callback& abort) override {
        size_t done = 0;
        // Reads in pieces of at most 1 MiB, so an abort is noticed between pieces and the count
        // fits a DWORD whatever n is. A request for 2.5 MiB takes two full pieces and one of 0.5
        // MiB.
        while (done < n) {
            abort.check();
            DWORD chunk = (DWORD)((n - done) > (1u << 20) ? (1u << 20) : (n - done)), got = 0;
            if (!ReadFile(m_handle.get(), static_cast<uint8_t*>(buffer) + done, chunk, &got, nullptr)) throw_win32_io(GetLastError(), m_path);
            // A successful read of zero bytes is the end of the file; the result is then shorter
            // than n, without an exception.
            if (got == 0) break;
            done += got;
        }
        return done;
    }
    void write(const void* buffer, size_t n, abort_callback& abort) override {
        size_t done = 0;
        while (done < n) {
            abort.check();
            DWORD chunk = (DWORD)((n - done) > (1u << 20) ? (1u << 20) : (n - done)), put = 0;
            // A write that succeeds but stores nothing counts as a failure too, or the loop would
            // never end.
            if (!WriteFile(m_handle.get(), static_cast<const uint8_t*>(buffer) + done, chunk, &put, nullptr) || put == 0)
                throw_win32_io(GetLastError(), m_path);
            done += put;
        }
    }
    uint64_t get_size(abort_callback& abort) override {
        LARGE_INTEGER s;
        if (!GetFileSizeEx(m_handle.get(), &s)) throw_win32_io(GetLastError(), m_path);
        return (uint64_t)s.QuadPart;
    }
    uint64_t get_position(abort_callback& abort) override {
        LARGE_INTEGER zero = {}, pos;
        // Moving by zero from the current place changes nothing and reports the position.
        if (!SetFilePointerEx(m_handle.get(), zero, &pos, FILE_CURRENT)) throw_win32_io(GetLastError(), m_path);
        return (uint64_t)pos.QuadPart;
    }
    void seek(uint64_t position, abort_callback& abort) override {
        abort.check();
        LARGE_INTEGER to;
        to.QuadPart = (LONGLONG)position;
        // Win32 takes a signed offset, so a position above INT64_MAX would turn negative; the test
        // comes first and the call is not made.
        if (position > (uint64_t)INT64_MAX || !SetFilePointerEx(m_handle.get(), to, nullptr, FILE_BEGIN)) throw_win32_io(GetLastError(), m_path);
    }
    bool can_seek() override { return true; }
    bool get_content_type(string8&) override { return false; }
    bool is_remote() override { return false; }
    t_filestats get_stats(abort_callback& abort) override {
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(m_handle.get(), &info)) throw_win32_io(GetLastError(), m_path);
        t_filestats s;
        s.m_size = ((uint64_t)info.nFileSizeHigh << 32) | info.nFileSizeLow;
        s.m_timestamp = filetime_ticks(info.ftLastWriteTime);
        return s;
    }
    // Rewinds the same handle; the file is not opened again.
    void reopen(abort_callback& abort) override { seek(0, abort); }
    void resize(uint64_t size, abort_callback& abort) override {
        // SetEndOfFile cuts or extends the file at the current position, so the pointer has to go
        // to the new size first and back afterwards. From position 100, a resize to 40 ends at 40,
        // while a resize to 200 returns to 100.
        uint64_t pos = get_position(abort);
        seek(size, abort);
        if (!SetEndOfFile(m_handle.get())) throw_win32_io(GetLastError(), m_path);
        seek(pos < size ? pos : size, abort);
    }

private:
    win32::unique_handle m_handle;
    std::wstring m_path;
};

// Maps locations to Win32 paths and calls. The path queries return false for a location that is
// not local, so they can be used to probe; the operations that touch the disk throw instead,
// through path_of and throw_win32_io.
class local_filesystem : public filesystem {
public:
    bool is_our_path(const char* path) override {
        std::wstring p;
        return local_path_from_location(path, p);
    }
    bool get_canonical_path(const char* path, string8& out) override {
        std::wstring p;
        if (!local_path_from_location(path, p)) return false;
        out = location_from_local_path(p);
        return true;
    }
    bool get_display_path(const char* path, string8& out) override {
        std::wstring p;
        if (!local_path_from_location(path, p)) return false;
        out = fb_utf8(p);
        return true;
    }
    void open(file_ptr& out, const char* path, t_open_mode mode, abort_callback& abort) override {
        abort.check();
        std::wstring p = path_of(path);
        // A reader lets others read, write, rename and delete the file meanwhile. The write modes
        // narrow this to other readers, so a second writer is denied.
        DWORD access = GENERIC_READ, disposition = OPEN_EXISTING, share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        // CREATE_ALWAYS empties a file that is already there; write_existing keeps the contents
        // and fails when there is no file.
        if (mode == open_mode_write_new) access |= GENERIC_WRITE, disposition = CREATE_ALWAYS, share = FILE_SHARE_READ;
        else if (mode == open_mode_write_existing) access |= GENERIC_WRITE, share = FILE_SHARE_READ;
        else if (mode != open_mode_read) throw exception_io("Unknown open mode");
        win32::unique_handle h(CreateFileW(p.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h) throw_win32_io(GetLastError(), p);
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileInformationByHandle(h.get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            throw exception_io_denied();
        // out is set only here, so a failed open leaves it as it was.
        out = fb_new<local_file>(std::move(h), p);
    }
    void remove(const char* path, abort_callback& abort) override {
        abort.check();
        std::wstring p = path_of(path);
        // Files and folders need different Win32 calls, so the attributes decide. RemoveDirectoryW
        // takes only an empty folder; a full one ends as a general I/O error.
        DWORD attr = GetFileAttributesW(p.c_str());
        if (attr == INVALID_FILE_ATTRIBUTES) throw_win32_io(GetLastError(), p);
        bool ok = (attr & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(p.c_str()) : DeleteFileW(p.c_str());
        if (!ok) throw_win32_io(GetLastError(), p);
    }
    void move(const char* from, const char* to, abort_callback& abort) override {
        abort.check();
        std::wstring a = path_of(from), b = path_of(to);
        // An existing target file is replaced, and a file may go to another volume by copy and
        // delete. A failure is reported with the source path, even when the target caused it.
        if (!MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) throw_win32_io(GetLastError(), a);
    }
    bool is_remote(const char*) override { return false; }
    void get_stats(const char* path, t_filestats& stats, bool& is_writeable, abort_callback& abort) override {
        abort.check();
        std::wstring p = path_of(path);
        WIN32_FILE_ATTRIBUTE_DATA d;
        // Asks by path without opening the file, so another program's lock on its contents does
        // not matter.
        if (!GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &d)) throw_win32_io(GetLastError(), p);
        stats.m_size = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : (((uint64_t)d.nFileSizeHigh << 32) | d.nFileSizeLow);
        stats.m_timestamp = filetime_ticks(d.ftLastWriteTime);
        // Looks at the read-only attribute alone; access rights can still deny a later write.
        is_writeable = !(d.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    }
    void create_directory(const char* path, abort_callback& abort) override {
        abort.check();
        std::wstring p = path_of(path);
        if (CreateDirectoryW(p.c_str(), nullptr)) return;
        // Kept before GetFileAttributesW, which can overwrite the last error. A folder that
        // already exists counts as success, a file of that name does not.
        DWORD err = GetLastError();
        DWORD attr = GetFileAttributesW(p.c_str());
        if (err == ERROR_ALREADY_EXISTS && attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY)) return;
        if (err == ERROR_ALREADY_EXISTS) throw exception_io("A file of that name exists: " + fb_utf8(p));
        throw_win32_io(err, p);
    }
    void list_directory(const char* path, directory_callback& out, abort_callback& abort) override {
        abort.check();
        // Separators at the end are dropped below, so that the search pattern and the entry
        // locations get exactly one: "C:\music\" is listed as "C:\music\*".
        std::wstring dir = path_of(path);
        while (!dir.empty() && (dir.back() == L'\\' || dir.back() == L'/')) dir.pop_back();
        DWORD attr = GetFileAttributesW(dir.c_str());
        if (attr == INVALID_FILE_ATTRIBUTES) throw_win32_io(GetLastError(), dir);
        if (!(attr & FILE_ATTRIBUTE_DIRECTORY)) throw exception_io_not_found("Not a folder: " + fb_utf8(dir));
        WIN32_FIND_DATAW fd;
        win32::find_handle f(FindFirstFileW((dir + L"\\*").c_str(), &fd));
        if (!f) {
            DWORD err = GetLastError();
            if (err == ERROR_FILE_NOT_FOUND) return;  // empty
            throw_win32_io(err, dir);
        }
        do {
            // continue in a do-while jumps to the condition, so FindNextFileW still moves on to
            // the next entry.
            if (!wcscmp(fd.cFileName, L".") || !wcscmp(fd.cFileName, L"..")) continue;
            abort.check();
            bool sub = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            t_filestats st;
            st.m_size = sub ? 0 : (((uint64_t)fd.nFileSizeHigh << 32) | fd.nFileSizeLow);
            st.m_timestamp = filetime_ticks(fd.ftLastWriteTime);
            string8 url = "file://" + fb_utf8(dir + L"\\" + fd.cFileName);
            // The callback ends the listing early by returning false; that is not an error.
            if (!out.on_entry(url.c_str(), sub, st, abort)) break;
        } while (FindNextFileW(f.get(), &fd));
    }
    bool supports_content_types() override { return false; }
    bool relative_path_create(const char* file_path, const char* playlist_path, string8& out) override {
        std::wstring f, pl;
        if (!local_path_from_location(file_path, f) || !local_path_from_location(playlist_path, pl)) return false;
        size_t slash = pl.find_last_of(L"\\/");
        if (slash == std::wstring::npos) return false;
        // The separator stays in dir, so "C:\m\" does not match a file in "C:\mx\". With the
        // playlist C:\m\list.m3u, C:\m\a\b.mp3 becomes a\b.mp3.
        std::wstring dir = pl.substr(0, slash + 1);
        // Only files below the playlist's folder get a relative path; no ".." steps are made. Case
        // is ignored in the comparison.
        if (f.size() <= dir.size() || _wcsnicmp(f.c_str(), dir.c_str(), dir.size()) != 0) return false;
        out = fb_utf8(f.substr(dir.size()));
        return true;
    }
    bool relative_path_parse(const char* relative_path, const char* playlist_path, string8& out) override {
        // Whatever stands on its own is refused: a location with a scheme here, a drive or a
        // leading separator below. The rest is appended to the playlist's folder.
        if (!relative_path || strstr(relative_path, "://")) return false;
        string8 rel = relative_path;
        bool absolute = (rel.size() >= 2 && rel[1] == ':') || (!rel.empty() && (rel[0] == '\\' || rel[0] == '/'));
        if (absolute) return false;
        std::wstring pl;
        if (!local_path_from_location(playlist_path, pl)) return false;
        size_t slash = pl.find_last_of(L"\\/");
        if (slash == std::wstring::npos) return false;
        out = location_from_local_path(pl.substr(0, slash + 1) + fb_utf16(rel));
        return true;
    }
};

host_service<local_filesystem> g_local_filesystem("local files");

}  // namespace
}  // namespace host
