// The fuzzy finder over one folder of 10,000 files with 5 expected names (none matches exactly, so every
// file is looked at). Prints the median of several scans.
#include "search/local_finder.h"
#include "test_paths.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>

int main() {
    std::wstring dir = test_scratch_path(L"bench_finder");
    const int files = 10000;
    // The fixed seed yields the same file names on every machine, so timings from different runs
    // compare the same work.
    std::mt19937 rng(7);
    const wchar_t* ext[] = {L"lrc", L"txt", L"mp3", L"jpg"};
    WIN32_FIND_DATAW probe;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &probe);
    int present = 0;
    if (h != INVALID_HANDLE_VALUE) {
        do present++; while (FindNextFileW(h, &probe));
        FindClose(h);
    }
    // The listing also counts "." and "..", so a full folder shows 10,002 entries. A full one is
    // reused; a shorter one is filled again with the same names.
    if (present < files + 2) {
        for (int i = 0; i < files; i++) {
            std::wstring name;
            // Names are 12 to 31 random lower-case letters long.
            int len = 12 + rng() % 20;
            for (int k = 0; k < len; k++) name += (wchar_t)(L'a' + rng() % 26);
            std::ofstream f((dir + L"\\" + name + L"." + ext[i % 4]).c_str(), std::ios::binary);
            f << "[00:01.00]x";
        }
    }
    lyric_file_finder finder;
    // The four extensions take turns, so half of the files, 5,000, have one that is accepted here.
    finder.SetExtensions(L"lrc;txt");
    finder.AddNames(L"Some Artist - Some Title;Some Title;Another Band - Song Name;Song Name;01. Song Name");
    finder.AddFolders(dir);
    std::vector<double> ms;
    // An odd number of runs leaves one middle value after sorting, ms[4].
    for (int run = 0; run < 9; run++) {
        auto t0 = std::chrono::steady_clock::now();
        std::wstring out;
        finder.Search(out);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    printf("fuzzy finder, %d files, 5 names: median %.1f ms (min %.1f, max %.1f; target < 250 ms)\n", files, ms[ms.size() / 2],
           ms.front(), ms.back());
    return 0;
}
