// Each source's reply parser on a reply of about 1 MB (and on half of it, to show that the time grows
// linearly): the median of several runs.
#include "bench_timer.h"
#include "online/db_ailrc.h"
#include "online/db_leos.h"
#include "online/db_lyrdb.h"
#include "online/db_lyricsfly.h"
#include "online/db_viewlyrics.h"
#include "online/online_text.h"
#include "text/xml_document.h"
#include <cstdio>
#include <functional>

namespace {
// Repeats piece between head and tail until the text reaches bytes characters.
std::wstring Reply(const std::wstring& head, const std::wstring& piece, const std::wstring& tail, size_t bytes) {
    std::wstring s = head;
    for (int i = 0; s.size() + tail.size() < bytes; i++) {
        std::wstring p = piece;
        size_t at = p.find(L'#');
        if (at != std::wstring::npos) p.replace(at, 1, std::to_wstring(i));
        s += p;
    }
    return s + tail;
}

double Median(const std::function<void()>& run) {
    std::vector<double> ms;
    for (int i = 0; i < 9; i++) {
        double t0 = bench_now_ms();
        run();
        ms.push_back(bench_now_ms() - t0);
    }
    return bench_median(ms);
}
}  // namespace

int main() {
    lyric_config settings;
    const db_viewlyrics viewlyrics;
    const db_lyrdb lyrdb;
    const db_leos leos;
    const db_ailrc ailrc;
    const db_lyricsfly lyricsfly;
    struct bench {
        const char* name;
        std::function<std::wstring(size_t)> make;
        std::function<void(const std::wstring&)> parse;
    } benches[] = {
        {"Viewlyrics search",
         [](size_t n) { return Reply(L"<return>", L"<fileinfo filename=\"a#.lrc\" artist=\"Abba\" title=\"Waterloo\" album=\"Arrival\" link=\"http://h/dl/#.lrc\" rate=\"3.5\"/>", L"</return>", n); },
         [&](const std::wstring& r) { lyric_data_list l; viewlyrics.ParseReply(r, &settings, &l, L"Waterloo", L"Abba"); }},
        {"LyrDB search", [](size_t n) { return Reply(L"", L"#\\Some Title\\Some Artist\\\r\n", L"", n); },
         [&](const std::wstring& r) { lyric_data_list l; lyrdb.ParseReply(r, &settings, &l); }},
        {"LyrDB search, no usable line", [](size_t n) { return Reply(L"", L"# Some Title without fields\r\n", L"", n); },
         [&](const std::wstring& r) { lyric_data_list l; lyrdb.ParseReply(r, &settings, &l); }},
        {"LeosLyrics search",
         [](size_t n) { return Reply(L"<leoslyrics><searchResults>", L"<result hid=\"H#\" exactMatch=\"false\"><title>Song</title></result>", L"</searchResults></leoslyrics>", n); },
         [&](const std::wstring& r) { lyric_data_list l; leos.ParseReply(r, &settings, &l, L"Song"); }},
        {"ailrc search", [](size_t n) { return Reply(L"<html>", L"<p>result</p><a href=\"http://www.ailrc.invalid/lyrics/#.html\" class=\"l\">Song</a>\n", L"</html>", n); },
         [&](const std::wstring& r) { lyric_data_list l; ailrc.ParseReply(r, &settings, &l, L"Song", L"Band", L"Alb"); }},
        {"ailrc search, other sites", [](size_t n) { return Reply(L"<html>", L"<p>result</p><a href=\"http://www.other.invalid/lyrics/#.html\" class=\"l\">Song</a>\n", L"</html>", n); },
         [&](const std::wstring& r) { lyric_data_list l; ailrc.ParseReply(r, &settings, &l, L"Song", L"Band", L"Alb"); }},
        {"Lyricsfly search",
         [](size_t n) { return Reply(L"<start><status>200</status>", L"<sg><tt>Song #</tt><ar>Band</ar><al>Alb</al><tx>line one[br]\nline two[br]\n</tx></sg>", L"</start>", n); },
         [&](const std::wstring& r) { lyric_data_list l; uint32_t w; lyricsfly.ParseReply(r, &settings, &l, w); }},
        {"Lyricsfly search, no texts",
         [](size_t n) { return Reply(L"<start><status>200</status>", L"<sg><tt>Song #</tt><ar>Band</ar><al>Alb</al></sg>", L"</start>", n); },
         [&](const std::wstring& r) { lyric_data_list l; uint32_t w; lyricsfly.ParseReply(r, &settings, &l, w); }},
        {"(SetText alone, Lyricsfly reply)",
         [](size_t n) { return Reply(L"<start><status>200</status>", L"<sg><tt>Song #</tt><ar>Band</ar><al>Alb</al><tx>line one[br]\nline two[br]\n</tx></sg>", L"</start>", n); },
         [&](const std::wstring& r) { XmlDocument d; d.SetText(r); }},
        {"(SetText alone, Leos reply)",
         [](size_t n) { return Reply(L"<leoslyrics><searchResults>", L"<result hid=\"H#\" exactMatch=\"false\"><title>Song</title></result>", L"</searchResults></leoslyrics>", n); },
         [&](const std::wstring& r) { XmlDocument d; d.SetText(r); }},
        {"LeosLyrics lyric", [](size_t n) { return Reply(L"<leoslyrics><lyric><text>", L"line # of the lyric\n", L"</text></lyric></leoslyrics>", n); },
         [&](const std::wstring& r) { std::wstring t; db_leos::ParseLyric(r, t); MakeCrLfLines(t); }},
        {"ailrc lyric", [](size_t n) { return Reply(L"<html><li class=\"unblock\">", L"<p>line #</p><br />\n", L"</li></html>", n); },
         [&](const std::wstring& r) { std::wstring t; db_ailrc::ParseLyric(r, t); MakeCrLfLines(t); }},
        {"LyrDB lyric (line breaks)", [](size_t n) { return Reply(L"", L"[00:01.00]line #\n", L"", n); },
         [&](const std::wstring& r) {
             std::wstring t = CrLfLines(r);
             RemoveAll(t, L"<!--f0c25b539901624b460e129d15264305-->");
         }},
    };
    for (const bench& b : benches) {
        std::wstring half = b.make(512 * 1024), full = b.make(1024 * 1024);
        double h = Median([&] { b.parse(half); }), f = Median([&] { b.parse(full); });
        printf("%-33s 1 MB: median %.2f ms (0.5 MB: %.2f ms, ratio %.2f; target <= 5 ms, linear)\n", b.name, f, h, h > 0 ? f / h : 0);
    }
    return 0;
}
