// Each source's reply parser on a reply of about 1 MB (1,048,576 UTF-16 units, as the HTTP layer hands it
// over already converted) and on half of it, to show that the time grows linearly: median and 95th
// percentile of many runs. The reply is built, and copied afresh for each run, outside the timed part; the
// parsers take it over as the sources do in production. The rows in brackets show what the cap of
// candidates per search does not hide: the document's own parse and a walk over every element.
// Arguments (for profiling one row): a part of the names of the rows to run, and the number of runs.
#include "bench_timer.h"
#include "config/lyric_config.h"
#include "online/db_ailrc.h"
#include "online/db_leos.h"
#include "online/db_lyrdb.h"
#include "online/db_lyricsfly.h"
#include "online/db_viewlyrics.h"
#include "online/online_text.h"
#include "text/xml_document.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {
// Runs per reply size. Measure reads it, and main may replace it before the first row.
int g_rounds = 61;

// Repeats piece between head and tail until the text reaches units characters.
std::wstring Reply(const std::wstring& head, const std::wstring& piece, const std::wstring& tail, size_t units) {
    // Adds whole pieces while the text, with the tail counted in, is still short of units, so the
    // closing tags are always complete and the result may run over by part of a piece. The piece
    // must not be empty, or the loop would not end.
    std::wstring s = head;
    for (int i = 0; s.size() + tail.size() < units; i++) {
        std::wstring p = piece;
        size_t at = p.find(L'#');
        // Only the first # becomes the running number, which makes the entries differ from each
        // other; a piece without one is repeated unchanged.
        if (at != std::wstring::npos) p.replace(at, 1, std::to_wstring(i));
        s += p;
    }
    return s + tail;
}

// Both values are in milliseconds.
struct figures {
    double median, p95;
};

// Each run gets its own copy of the reply, made before the clock starts.
figures Measure(const std::wstring& reply, const std::function<void(std::wstring)>& run) {
    std::vector<double> ms;
    ms.reserve(g_rounds);
    for (int i = 0; i < g_rounds; i++) {
        std::wstring copy = reply;
        double t0 = bench_now_ms();
        // The copy is moved in, so the clock covers the parser's work and the release of the
        // string at the end of the call, but not its creation. The row "(memory: the reply freed)"
        // shows how much the release alone costs.
        run(std::move(copy));
        ms.push_back(bench_now_ms() - t0);
    }
    // Taken first, because the next line moves ms away.
    double median = bench_median(ms);
    return {median, bench_percentile(std::move(ms), 0.95)};
}

const wchar_t kLeosPiece[] = L"<result hid=\"H#\" exactMatch=\"false\"><title>Song</title></result>";
const wchar_t kLyricsflyPiece[] = L"<sg><tt>Song #</tt><ar>Band</ar><al>Alb</al><tx>line one[br]\nline two[br]\n</tx></sg>";
}  // namespace

int main(int argc, char** argv) {
    lyric_config settings;
    const db_viewlyrics viewlyrics;
    const db_lyrdb lyrdb;
    const db_leos leos;
    const db_ailrc ailrc;
    const db_lyricsfly lyricsfly;
    auto leos_reply = [](size_t n) { return Reply(L"<leoslyrics><searchResults>", kLeosPiece, L"</searchResults></leoslyrics>", n); };
    auto lyricsfly_reply = [](size_t n) { return Reply(L"<start><status>200</status>", kLyricsflyPiece, L"</start>", n); };
    struct bench {
        const char* name;
        std::function<std::wstring(size_t)> make;
        std::function<void(std::wstring)> run;
    } benches[] = {
        {"Viewlyrics search",
         [](size_t n) { return Reply(L"<return>", L"<fileinfo filename=\"a#.lrc\" artist=\"Abba\" title=\"Waterloo\" album=\"Arrival\" link=\"http://h/dl/#.lrc\" rate=\"3.5\"/>", L"</return>", n); },
         [&](std::wstring r) { lyric_data_list l; viewlyrics.ParseReply(std::move(r), &settings, &l, L"Waterloo", L"Abba"); }},
        {"LyrDB search", [](size_t n) { return Reply(L"", L"#\\Some Title\\Some Artist\\\r\n", L"", n); },
         [&](std::wstring r) { lyric_data_list l; lyrdb.ParseReply(r, &settings, &l); }},
        {"LyrDB search, no usable line", [](size_t n) { return Reply(L"", L"# Some Title without fields\r\n", L"", n); },
         [&](std::wstring r) { lyric_data_list l; lyrdb.ParseReply(r, &settings, &l); }},
        {"LeosLyrics search", leos_reply,
         [&](std::wstring r) { lyric_data_list l; leos.ParseReply(std::move(r), &settings, &l, L"Song"); }},
        {"ailrc search", [](size_t n) { return Reply(L"<html>", L"<p>result</p><a href=\"http://www.ailrc.invalid/lyrics/#.html\" class=\"l\">Song</a>\n", L"</html>", n); },
         [&](std::wstring r) { lyric_data_list l; ailrc.ParseReply(r, &settings, &l, L"Song", L"Band", L"Alb"); }},
        {"ailrc search, other sites", [](size_t n) { return Reply(L"<html>", L"<p>result</p><a href=\"http://www.other.invalid/lyrics/#.html\" class=\"l\">Song</a>\n", L"</html>", n); },
         [&](std::wstring r) { lyric_data_list l; ailrc.ParseReply(r, &settings, &l, L"Song", L"Band", L"Alb"); }},
        {"Lyricsfly search", lyricsfly_reply,
         [&](std::wstring r) { lyric_data_list l; uint32_t w; lyricsfly.ParseReply(std::move(r), &settings, &l, w); }},
        {"Lyricsfly search, no texts",
         [](size_t n) { return Reply(L"<start><status>200</status>", L"<sg><tt>Song #</tt><ar>Band</ar><al>Alb</al></sg>", L"</start>", n); },
         [&](std::wstring r) { lyric_data_list l; uint32_t w; lyricsfly.ParseReply(std::move(r), &settings, &l, w); }},
        {"(Lyricsfly reply: parse alone)", lyricsfly_reply, [&](std::wstring r) { XmlDocument d; d.SetText(std::move(r)); }},
        {"(Lyricsfly reply: every text)", lyricsfly_reply,
         [&](std::wstring r) {
             XmlDocument d;
             d.SetText(std::move(r));
             std::wstring text;
             d.FindElement(L"status");
             while (d.FindElement(L"sg")) {
                 d.EnterElement();
                 while (d.FindElement()) d.GetNodeText(d.GetChildPos(), text);
                 d.LeaveElement();
             }
         }},
        {"(Leos reply: parse alone)", leos_reply, [&](std::wstring r) { XmlDocument d; d.SetText(std::move(r)); }},
        {"(Leos reply: every result)", leos_reply,
         [&](std::wstring r) {
             XmlDocument d;
             d.SetText(std::move(r));
             std::wstring hid, match;
             d.FindElement(L"searchResults");
             d.EnterElement();
             while (d.FindElement(L"result")) {
                 d.EnterElement();
                 d.GetAttribute(L"exactMatch", match);
                 d.GetAttribute(L"hid", hid);
                 d.LeaveElement();
             }
         }},
        {"LeosLyrics lyric", [](size_t n) { return Reply(L"<leoslyrics><lyric><text>", L"line # of the lyric\n", L"</text></lyric></leoslyrics>", n); },
         [&](std::wstring r) {
             lyric_data c(&settings);
             std::wstring t;
             if (db_leos::ParseLyric(std::move(r), t)) lyrics_db::SetDownloadedText(&c, std::move(t));
         }},
        {"ailrc lyric", [](size_t n) { return Reply(L"<html><li class=\"unblock\">", L"<p>line #</p><br />\n", L"</li></html>", n); },
         [&](std::wstring r) {
             lyric_data c(&settings);
             std::wstring t;
             if (db_ailrc::ParseLyric(std::move(r), t)) lyrics_db::SetDownloadedText(&c, std::move(t));
         }},
        {"LyrDB lyric", [](size_t n) { return Reply(L"", L"[00:01.00]line #\n", L"", n); },
         [&](std::wstring r) {
             lyric_data c(&settings);
             db_lyrdb::SetLyricText(&c, std::move(r));
         }},
        {"plain lyric (lrcdb, Viewlyrics)", [](size_t n) { return Reply(L"", L"[00:01.00]line #\n", L"", n); },
         [&](std::wstring r) {
             lyric_data c(&settings);
             lyrics_db::SetDownloadedText(&c, std::move(r));
         }},
        {"(memory: the reply freed)", [](size_t n) { return std::wstring(n, L'a'); }, [&](std::wstring) {}},
        {"(memory: 2 MB string, written)", [](size_t n) { return std::wstring(n, L'a'); },
         [&](std::wstring r) { std::wstring s(r.size(), L'b'); r[r.size() / 2] = s[s.size() / 3]; }},
    };
    if (argc > 2) g_rounds = atoi(argv[2]) > 0 ? atoi(argv[2]) : g_rounds;
    {
        // The hostile LyrDB reply: two lines whose ids are 800,000 spaces each (1.6 MB), each id encoded
        // into its candidate's address. The search must end within 100 ms of its fetch.
        std::wstring line = std::wstring(800000, L' ') + L"\\Spaces\\Band\\\r\n";
        figures f = Measure(line + line, [&](std::wstring r) { lyric_data_list l; lyrdb.ParseReply(r, &settings, &l); });
        printf("%-34s median %6.2f ms, p95 %6.2f; target: under 100 ms %s\n", "LyrDB search, 800,000-space ids", f.median,
               f.p95, f.p95 < 100 ? "ok" : "OVER TARGET");
    }
    printf("%d runs each; target: 5 ms or less at 1 MB, growth 0.5 -> 1 MB about 2 (linear)\n", g_rounds);
    for (const bench& b : benches) {
        if (argc > 1 && !strstr(b.name, argv[1])) continue;
        std::wstring half = b.make(512 * 1024), full = b.make(1024 * 1024);
        figures h = Measure(half, b.run), f = Measure(full, b.run);
        printf("%-34s 1 MB: median %6.2f ms, p95 %6.2f | 0.5 MB: median %6.2f, p95 %6.2f | growth %.2f\n", b.name, f.median,
               f.p95, h.median, h.p95, h.median > 0 ? f.median / h.median : 0);
    }
    return 0;
}
