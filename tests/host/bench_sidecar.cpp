// Reading a track's sidecar description with many names: the time per name must not grow with their number.
// Prints the median of several reads for each size, and of a length a million digits long.
#include "bench_timer.h"
#include "host_tracks.h"
#include <cstdio>
#include <string>
#include <vector>

namespace {

double median_parse_ms(const string8& text) {
    std::vector<double> ms;
    for (int r = 0; r < 5; r++) {
        file_info info;
        double start = bench_now_ms();
        host::parse_track_description(text, info);
        ms.push_back(bench_now_ms() - start);
    }
    return bench_median(ms);
}

}  // namespace

int main() {
    for (size_t names : {4000u, 40000u, 400000u}) {
        string8 text;
        for (size_t i = 0; i < names; i++) text += "name" + std::to_string(i) + "=value\n";
        double median = median_parse_ms(text);
        std::printf("sidecar with %u names: median %.1f ms, %.2f us per name\n", (unsigned)names, median,
                    median * 1000 / names);
    }
    // A length of a million digits after the point (no length): read in time linear in its size.
    double median = median_parse_ms("title=T\nlength=0." + string8(1000000, '7') + "\n");
    std::printf("sidecar with length=0. and 1,000,000 digits: median %.1f ms (target under 50 ms)\n", median);
    return 0;
}
