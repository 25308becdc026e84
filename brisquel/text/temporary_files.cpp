#include "text/temporary_files.h"

#include <windows.h>

#include <cwchar>

#include "win32/handles.h"

namespace {

// Reads a run of digits at p; false when there is none. The value saturates, so a long run names no
// process that can exist.
bool ReadDigits(const wchar_t*& p, unsigned long long& value) {
    const wchar_t* start = p;
    value = 0;
    for (; *p >= L'0' && *p <= L'9'; ++p)
        value = value > 0xFFFFFFFFull ? value : value * 10 + (unsigned)(*p - L'0');
    return p != start;
}

// The process id of a leftover of name ("<name>.<digits>.<digits>.tmp"), or false when file is not one.
bool LeftoverProcess(const wchar_t* file, const std::wstring& name, unsigned long long& pid) {
    if (_wcsnicmp(file, name.c_str(), name.size()) != 0 || file[name.size()] != L'.') return false;
    const wchar_t* p = file + name.size() + 1;
    unsigned long long tid;
    if (!ReadDigits(p, pid) || *p++ != L'.' || !ReadDigits(p, tid)) return false;
    return _wcsicmp(p, L".tmp") == 0;
}

bool IsRunning(unsigned long long pid) {
    if (pid > 0xFFFFFFFFull) return false;
    win32::unique_handle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, (DWORD)pid));
    // A process we may not open still runs.
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

}  // namespace

std::wstring TemporaryPathFor(const std::wstring& path) {
    return path + L"." + std::to_wstring(GetCurrentProcessId()) + L"." + std::to_wstring(GetCurrentThreadId()) +
           L".tmp";
}

void RemoveStaleTemporaries(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    if (name.empty() || name.find_first_of(L"*?") != std::wstring::npos) return;
    WIN32_FIND_DATAW found;
    win32::find_handle search(FindFirstFileW((folder + name + L".*.tmp").c_str(), &found));
    if (!search) return;
    const DWORD self = GetCurrentProcessId();
    do {
        unsigned long long pid;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (!LeftoverProcess(found.cFileName, name, pid) || pid == self || IsRunning(pid)) continue;
        DeleteFileW((folder + found.cFileName).c_str());
    } while (FindNextFileW(search.get(), &found));
}
