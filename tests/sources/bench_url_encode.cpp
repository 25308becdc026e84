// Encoding and replacing in long texts, as a hostile reply can make them: 800,000 units of one kind each
// (an id of that many spaces in a LyrDB or LeosLyrics reply is encoded into its download address). Median
// and 95th percentile of many runs; the target is under 20 ms for each, whatever the units.
#include "bench_timer.h"
#include "sources/url_encode.h"
#include <cstdio>
#include <functional>
#include <string>

namespace {
constexpr size_t kUnits = 800000;
constexpr int kRounds = 21;
constexpr double kTargetMs = 20;

void Row(const char* name, const std::function<size_t()>& run) {
    std::vector<double> ms;
    size_t out = 0;
    for (int i = 0; i < kRounds; i++) {
        double t0 = bench_now_ms();
        out = run();
        ms.push_back(bench_now_ms() - t0);
    }
    double median = bench_median(ms), p95 = bench_percentile(ms, 0.95);
    printf("%-40s median %7.2f ms, p95 %7.2f ms (%zu units out) %s\n", name, median, p95, out,
           median < kTargetMs ? "ok" : "OVER TARGET");
}
}  // namespace

int main() {
    printf("%d runs each of 800,000 units; target: under %.0f ms each\n", kRounds, kTargetMs);
    struct { const char* name; wchar_t unit; } inputs[] = {
        {"UrlEncode, all letters", L'a'},
        {"UrlEncode, all spaces", L' '},
        {"UrlEncode, all U+4E2D", 0x4E2D},
        {"UrlEncode, all U+D800", 0xD800},
    };
    for (auto& in : inputs) {
        std::wstring text(kUnits, in.unit);
        Row(in.name, [&] { return UrlEncode(text, false).size(); });
    }
    std::wstring spaces(kUnits, L' ');
    Row("UrlEncode reserved too, all spaces", [&] { return UrlEncode(spaces, true).size(); });
    std::wstring amps(kUnits, L'&');
    Row("ReplaceAll & -> and", [&] { return ReplaceAll(L"&", L"and", amps).size(); });
    Row("ReplaceAllInPlace & -> %26", [&] {
        std::wstring t = amps;
        return ReplaceAllInPlace(t, L"&", L"%26").size();
    });
    std::wstring lines;
    for (size_t i = 0; i < kUnits / 2; i++) lines += L"x\n";
    Row("ReplaceAll LF -> CR LF", [&] { return ReplaceAll(L"\n", L"\r\n", lines).size(); });
    return 0;
}
