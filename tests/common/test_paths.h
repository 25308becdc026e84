// Paths of the source tree and the build tree as Windows paths (Wine maps Z: to the Unix root).
#pragma once
#include <windows.h>
#include <cstdlib>
#include <string>

inline std::wstring test_unix_to_windows(const char* unix_path) {
    std::wstring out = L"Z:";
    for (const char* p = unix_path; *p; ++p) out += (*p == '/') ? L'\\' : (wchar_t)(unsigned char)*p;
    return out;
}

// A path below the source tree, e.g. test_source_path(L"tests\\fixtures\\a.lrc").
inline std::wstring test_source_path(const std::wstring& rel = L"") {
    const char* s = getenv("PROJECT_SOURCE");
    std::wstring base = s ? test_unix_to_windows(s) : L".";
    return rel.empty() ? base : base + L"\\" + rel;
}

// A fresh scratch folder below the build tree (removed and recreated by the caller as needed).
inline std::wstring test_scratch_path(const std::wstring& name) {
    const char* b = getenv("PROJECT_BINARY");
    std::wstring base = b ? test_unix_to_windows(b) : L".";
    std::wstring dir = base + L"\\scratch";
    CreateDirectoryW(dir.c_str(), nullptr);
    dir += L"\\" + name;
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

inline int test_server_port() {
    const char* p = getenv("FAKE_SERVER_PORT");
    return p ? atoi(p) : 0;
}

// Removes a folder with everything in it; linked folders are removed, not entered.
inline void test_remove_tree(const std::wstring& dir) {
    WIN32_FIND_DATAW e;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &e);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring n = e.cFileName;
            if (n == L"." || n == L"..") continue;
            std::wstring p = dir + L"\\" + n;
            if (!(e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW(p.c_str());
            else if (e.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) RemoveDirectoryW(p.c_str());
            else test_remove_tree(p);
        } while (FindNextFileW(h, &e));
        FindClose(h);
    }
    RemoveDirectoryW(dir.c_str());
}
