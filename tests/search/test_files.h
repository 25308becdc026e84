// Scratch files for the search tests.
#pragma once
#include <windows.h>
#include <fstream>
#include <string>

inline void WriteTestFile(const std::wstring& path, const std::string& content) {
    std::ofstream f(path.c_str(), std::ios::binary | std::ios::trunc);
    f << content;
}

// Removes a folder with everything in it; linked folders are removed, not entered.
inline void RemoveTree(const std::wstring& dir) {
    WIN32_FIND_DATAW e;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &e);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring n = e.cFileName;
            if (n == L"." || n == L"..") continue;
            std::wstring p = dir + L"\\" + n;
            if (!(e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW(p.c_str());
            else if (e.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) RemoveDirectoryW(p.c_str());
            else RemoveTree(p);
        } while (FindNextFileW(h, &e));
        FindClose(h);
    }
    RemoveDirectoryW(dir.c_str());
}
