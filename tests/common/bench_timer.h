// Timing for the benchmark executables: a high-resolution clock and the median of runs.
#pragma once
#include <windows.h>
#include <algorithm>
#include <vector>

inline double bench_now_ms() {
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart * 1000.0 / (double)freq.QuadPart;
}

inline double bench_median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The value below which the share p (0..1) of the runs lies: the nearest-rank percentile.
inline double bench_percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t rank = (size_t)(p * (double)v.size() + 0.999999);
    return v[rank ? rank - 1 : 0];
}
