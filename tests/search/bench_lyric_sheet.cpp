// Speed of the lyric sheet: parsing a 32 KB LRC, writing it back with stamps, the per-tick current-line lookup
// of the lyric display (every 40 ms of playback, times increasing), and how Parse and ToText grow with the
// size of the text. Prints medians beside their targets.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_timer.h"
#include "search/lyric_sheet.h"

namespace {

double now_us() { return bench_now_ms() * 1000.0; }

const wchar_t* const k_words[] = {L"Walking down the empty road again tonight", L"Oh oh oh, la la la",
                                  L"Every single line has its time", L"Chorus: sing it loud and sing it long",
                                  L"(instrumental)"};

// A synced lyric of about 32 KB in UTF-8 (ASCII), with headers, an offset, repeated choruses and
// unsorted stamps.
std::wstring make_lrc() {
    std::wstring text = L"[ti:Benchmark Song]\r\n[ar:The Testers]\r\n[al:Timing]\r\n[by:bench]\r\n[offset:-250]\r\n";
    int i = 0;
    while (text.size() < 32 * 1024) {
        double t = 2.0 + i * 3.7;
        text += lyric_sheet::FormatStamp(t);
        if (i % 5 == 3) text += lyric_sheet::FormatStamp(t + 600);
        text += k_words[i % 5];
        text += L" #" + std::to_wstring(i) + L"\r\n";
        ++i;
    }
    return text;
}

// The same kind of lyric at about `chars` characters, with every stamp under one hour at any size: the lines
// spread over 2 to 2900 s, every fifth one sung again 600 s later. So the stamps keep one form and one order
// whatever the size, and only the amount of text changes.
std::wstring make_sized_lrc(size_t chars) {
    const std::wstring head = L"[ti:Benchmark Song]\r\n[ar:The Testers]\r\n[al:Timing]\r\n[by:bench]\r\n[offset:-250]\r\n";
    auto line_size = [](int i) { return 10 + (i % 5 == 3 ? 10 : 0) + wcslen(k_words[i % 5]) + 2 + std::to_wstring(i).size() + 2; };
    int n = 0;
    for (size_t size = head.size(); size + line_size(n) <= chars; size += line_size(n)) ++n;
    std::wstring text = head;
    text.reserve(chars);
    for (int i = 0; i < n; ++i) {
        double t = 2.0 + 2898.0 * i / n;
        text += lyric_sheet::FormatStamp(t);
        if (i % 5 == 3) text += lyric_sheet::FormatStamp(t + 600);
        text += k_words[i % 5];
        text += L" #" + std::to_wstring(i) + L"\r\n";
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

const char* verdict(bool ok) { return ok ? "OK" : "SLOW"; }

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
                    "target <= 30 us %s\n",
                    c.name, (unsigned)c.text->size(), (unsigned)c.lines, parses, s.median, s.low, s.high,
                    verdict(s.median <= 30));
    }

    // ToText with stamps, as on every scroll-wheel notch of a synced lyric: the sheet writes its text and the
    // window parses it back.
    {
        std::vector<double> us;
        size_t chars = 0;
        sheet.Parse(lrc.c_str());
        for (int k = 0; k < 20; ++k) sheet.ToText(true);
        for (int k = 0; k < parses; ++k) {
            double start = now_us();
            chars = sheet.ToText(true).size();
            us.push_back(now_us() - start);
        }
        spread s = spread_of(us);
        std::printf("lyric_sheet::ToText(true), the text: %u characters written, %d runs: median %.1f us "
                    "(10%%-90%% %.1f-%.1f us), target <= 140 us %s\n",
                    (unsigned)chars, parses, s.median, s.low, s.high, verdict(s.median <= 140));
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
                verdict(lineat < 0.2));
    if (!found) std::printf("(no line found)\n");

    // Growth with the size of the text, in ns per character, the sizes taking turns so that a change in the
    // machine's load falls on all of them alike. A reused sheet is cleared and parsed, as the window does for
    // every new track; a new sheet is made for each parse.
    const size_t sizes[] = {32768, 65536, 131072, 262144, 524288, 1000000};
    const size_t count = sizeof(sizes) / sizeof(sizes[0]);
    struct growth {
        std::wstring text;
        lyric_sheet reused;
        std::vector<double> reused_ns, fresh_ns, totext_ns;
        size_t lines = 0;
    };
    std::vector<growth> rows(count);
    for (size_t i = 0; i < count; ++i) rows[i].text = make_sized_lrc(sizes[i]);
    const int rounds = 25;
    for (int round = -2; round < rounds; ++round)  // two rounds of warm-up
        for (growth& g : rows) {
            const double chars = (double)g.text.size();
            // Enough parses per round that the small sizes are not timed on a clock's grain.
            const int reps = std::max(1, (int)(262144 / g.text.size()));
            double best_reused = 1e300, best_fresh = 1e300, best_totext = 1e300;
            for (int k = 0; k < reps; ++k) {
                double start = now_us();
                g.reused.Clear();
                g.reused.Parse(g.text.c_str());
                best_reused = std::min(best_reused, now_us() - start);

                lyric_sheet* fresh = new lyric_sheet;
                start = now_us();
                fresh->Parse(g.text.c_str());
                best_fresh = std::min(best_fresh, now_us() - start);
                g.lines = fresh->lines.size();
                delete fresh;

                start = now_us();
                g.reused.ToText(true);
                best_totext = std::min(best_totext, now_us() - start);
            }
            if (round < 0) continue;
            g.reused_ns.push_back(best_reused * 1000 / chars);
            g.fresh_ns.push_back(best_fresh * 1000 / chars);
            g.totext_ns.push_back(best_totext * 1000 / chars);
        }
    std::vector<double> reused(count), fresh(count), totext(count);
    for (size_t i = 0; i < count; ++i) {
        reused[i] = bench_median(rows[i].reused_ns);
        fresh[i] = bench_median(rows[i].fresh_ns);
        totext[i] = bench_median(rows[i].totext_ns);
        std::printf("growth, %7u characters, %5u lines, stamps under one hour: Parse reused sheet (Clear, Parse) %.3f ns/char "
                    "(%.1f us), new sheet %.3f ns/char (%.1f us); ToText(true) %.3f ns/char (%.1f us)\n",
                    (unsigned)rows[i].text.size(), (unsigned)rows[i].lines, reused[i], reused[i] * rows[i].text.size() / 1000,
                    fresh[i], fresh[i] * rows[i].text.size() / 1000, totext[i], totext[i] * rows[i].text.size() / 1000);
    }
    const size_t at_32k = 0, at_256k = 3, at_1m = count - 1;
    double r = reused[at_1m] / reused[at_32k], f = fresh[at_1m] / fresh[at_256k], t = totext[at_1m] / totext[at_32k];
    std::printf("growth, Parse reused sheet: 1,000,000 characters at %.2fx the cost per character of 32K, target <= 1.3x %s\n",
                r, verdict(r <= 1.3));
    std::printf("growth, Parse new sheet: 1,000,000 characters at %.2fx the cost per character of 256K, target <= 1.3x %s\n",
                f, verdict(f <= 1.3));
    std::printf("growth, ToText(true): 1,000,000 characters at %.2fx the cost per character of 32K, target <= 1.3x %s\n",
                t, verdict(t <= 1.3));
    double p32 = reused[at_32k] * rows[at_32k].text.size() / 1000;
    std::printf("growth, Parse of 32K on a reused sheet: %.1f us, target <= 30 us %s\n", p32, verdict(p32 <= 30));
    return 0;
}
