// Scratch files for the tests.
#pragma once
#include "test_paths.h"
#include <windows.h>
#include <fstream>
#include <sstream>
#include <string>

// Whole-file helpers that open their streams in binary mode, so CRLF and LF pass through
// unchanged; writing replaces the old content.
inline void WriteTestFile(const std::wstring& path, const std::string& content) {
    std::ofstream f(path.c_str(), std::ios::binary | std::ios::trunc);
    f << content;
}

// A file that cannot be opened reads as an empty string.
inline std::string ReadTestFile(const std::wstring& path) {
    std::ifstream f(path.c_str(), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A folder counts too.
inline bool TestFileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
