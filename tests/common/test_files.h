// Scratch files for the tests.
#pragma once
#include "test_paths.h"
#include <windows.h>
#include <fstream>
#include <string>

inline void WriteTestFile(const std::wstring& path, const std::string& content) {
    std::ofstream f(path.c_str(), std::ios::binary | std::ios::trunc);
    f << content;
}

