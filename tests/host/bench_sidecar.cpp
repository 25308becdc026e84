// Reading a track's sidecar description with many names: the time per name must not grow with their number.
// Prints the median of several reads for each size.
#include "bench_timer.h"
#include "host_tracks.h"
#include <cstdio>
#include <string>
#include <vector>

int main() {
    for (size_t names : {4000u, 40000u, 400000u}) {
        string8 text;
        for (size_t i = 0; i < names; i++) text += "name" + std::to_string(i) + "=value\n";
        std::vector<double> ms;
        for (int r = 0; r < 5; r++) {
            file_info info;
            double start = bench_now_ms();
            host::parse_track_description(text, info);
            ms.push_back(bench_now_ms() - start);
        }
        double median = bench_median(ms);
        std::printf("sidecar with %u names: median %.1f ms, %.2f us per name\n", (unsigned)names, median,
                    median * 1000 / names);
    }
    return 0;
}
