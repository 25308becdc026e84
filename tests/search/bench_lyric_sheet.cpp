// Speed of the lyric sheet: parsing a 32 KB LRC, and the per-tick current-line lookup of the lyric display
// (every 40 ms of playback, times increasing). Prints medians, with the spread of single parses.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_timer.h"
#include "search/lyric_sheet.h"

namespace {

double now_us() { return bench_now_ms() * 1000.0; }

// A synced lyric of about 32 KB in UTF-8 (ASCII), with headers, an offset, repeated choruses and
// unsorted stamps.
std::wstring make_lrc() {
    std::wstring text = L"[ti:Benchmark Song]\r\n[ar:The Testers]\r\n[al:Timing]\r\n[by:bench]\r\n[offset:-250]\r\n";
    const wchar_t* words[] = {L"Walking down the empty road again tonight", L"Oh oh oh, la la la",
                              L"Every single line has its time", L"Chorus: sing it loud and sing it long",
                              L"(instrumental)"};
    int i = 0;
    while (text.size() < 32 * 1024) {
        double t = 2.0 + i * 3.7;
        text += lyric_sheet::FormatStamp(t);
        if (i % 5 == 3) text += lyric_sheet::FormatStamp(t + 600);
        text += words[i % 5];
        text += L" #" + std::to_wstring(i) + L"\r\n";
        ++i;
    }
    return text;
}

// Median and spread (10th to 90th percentile) of single timings.
struct spread {
    double median, low, high;
};
spread spread_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[v.size() / 10], v[v.size() * 9 / 10]};
}

}  // namespace

int main() {
    const std::wstring lrc = make_lrc();
    // The same text with one hour stamp at its end, as in a long mix or a concert recording.
    const std::wstring hour_lrc = lrc + L"[1:00:02.00]An hour in\r\n";

    // Single parses, the two texts taking turns, after a warm-up.
    const int parses = 400;
    lyric_sheet sheet;
    struct text_case {
        const char* name;
        const std::wstring* text;
        std::vector<double> us;
        size_t lines = 0;
    } cases[] = {{"the text", &lrc, {}}, {"with one hour stamp", &hour_lrc, {}}};
    for (int k = 0; k < 20; ++k) sheet.Parse(lrc.c_str());
    for (int k = 0; k < parses; ++k)
        for (text_case& c : cases) {
            double start = now_us();
            sheet.Parse(c.text->c_str());
            c.us.push_back(now_us() - start);
            c.lines = sheet.lines.size();
        }
    for (text_case& c : cases) {
        spread s = spread_of(c.us);
        std::printf("lyric_sheet::Parse, %s: %u characters, %u lines, %d parses: median %.1f us (10%%-90%% %.1f-%.1f us), "
                    "target <= 100 us %s\n",
                    c.name, (unsigned)c.text->size(), (unsigned)c.lines, parses, s.median, s.low, s.high,
                    s.median <= 100 ? "OK" : "SLOW");
    }
    sheet.Parse(lrc.c_str());
    const int runs = 9;

    std::vector<double> lineat_us;
    const double end_time = sheet.lines.back().time + 10;
    size_t found = 0;
    for (int r = 0; r < runs; ++r) {
        sheet.current_index = 0;
        size_t calls = 0;
        double start = now_us();
        for (int pass = 0; pass < 5; ++pass) {
            sheet.current_index = 0;
            for (double t = 0; t < end_time; t += 0.04, ++calls)
                if (sheet.LineAt(t) != sheet.lines.end()) ++found;
        }
        lineat_us.push_back((now_us() - start) / (double)calls);
    }
    double lineat = bench_median(lineat_us);
    std::printf("lyric_sheet::LineAt, sequential ticks of 40 ms: median %.4f us per call (target < 0.2 us) %s\n", lineat,
                lineat < 0.2 ? "OK" : "SLOW");
    if (!found) std::printf("(no line found)\n");
    return 0;
}
