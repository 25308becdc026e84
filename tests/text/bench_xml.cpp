// XmlDocument on the job brisquel does with its profile file (brisquel.xml: root Lyrics, 100,000
// Association elements, about 10 MB): load the file, conversion to UTF-16 included, then read every
// Association's attributes and text, and a walk that reads every element's name, attributes and text. The
// reference is pugixml, the fastest common DOM parser, on the same
// file and the same reads. The rounds of both are interleaved so that load on the machine hits both alike.
// Then the growth of XmlDocument's parse time when the input doubles: a loosely written HTML page, deeply
// nested and misnested markup, and a long tag name.
#include <windows.h>

#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_timer.h"
#include "text/string_utils.h"
#include "text/xml_document.h"

namespace {

const int kRounds = 21;
const wchar_t* const kAttributes[] = {L"src", L"index", L"disabled", L"codepage"};
const char* const kAttributesUtf8[] = {"src", "index", "disabled", "codepage"};

std::string Profile(int elements) {
    std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\r\n\r\n<Lyrics>\r\n";
    char line[320];
    for (int i = 0; i < elements; ++i) {
        int artist = i % 997, album = i % 89;
        if (i % 7 == 3) {
            snprintf(line, sizeof line,
                     "<Association src=\"D:\\Music\\Artist %d\\Album %d\\%02d - Song %d.flac\" index=\"%d\" "
                     "disabled=\"true\" codepage=\"1251\">E:\\Lyrics\\Artist %d\\%d.txt</Association>\r\n",
                     artist, album, i % 20, i, i % 3, artist, i);
        } else if (i % 11 == 5) {
            snprintf(line, sizeof line,
                     "<Association src=\"C:\\M\\Caf\xc3\xa9 &amp; Bar %d\\%02d %d.mp3\" index=\"%d\" "
                     "disabled=\"false\">C:\\L\\Caf\xc3\xa9 &amp; Bar %d\\%d.lrc</Association>\r\n",
                     artist, i % 20, i, i % 2, artist, i);
        } else {
            snprintf(line, sizeof line,
                     "<Association src=\"C:\\Music\\Artist %d\\Album %d\\%02d %d.mp3\" index=\"%d\" "
                     "disabled=\"false\">C:\\Lyrics\\%d.lrc</Association>\r\n",
                     artist, album, i % 20, i, i % 2, i);
        }
        s += line;
    }
    s += "</Lyrics>\r\n";
    return s;
}

// A page the size of about bytes: nested blocks, tables, lists, links, entities, comments, empty elements.
std::string Page(size_t bytes) {
    std::string s =
        "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><meta http-equiv=\"Content-Type\" "
        "content=\"text/html; charset=utf-8\" /><title>Lyrics &amp; more</title></head>\n<body class=\"page\">\n";
    char block[1024];
    for (int i = 0; s.size() < bytes; ++i) {
        snprintf(block, sizeof block,
                 "<div class=\"result\" id=\"r%d\"><h2><a href=\"/lyrics/%d?artist=a%d&amp;title=t%d\">Song %d</a>"
                 "</h2>\n<!-- result %d -->\n<table border=\"0\" cellpadding=\"2\"><tr><td class=\"k\">Artist</td>"
                 "<td>Name %d</td></tr><tr><td class=\"k\">Album</td><td>Album&#160;%d</td></tr></table>\n"
                 "<p>Line one of the song<br />line two &#8212; with <b>bold</b> and <i>italic</i><br />"
                 "line three</p>\n<ul><li>one</li><li>two</li><li><img src=\"/i/%d.png\" alt=\"cover\" /></li>"
                 "</ul></div>\n",
                 i, i, i % 101, i, i, i, i % 997, i % 89, i);
        s += block;
    }
    s += "</body></html>\n";
    return s;
}

bool WriteFile(const std::wstring& path, const std::string& bytes) {
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

// The walk of the association store: every Association, its attributes and its text, read into strings
// kept across the loop. Returns the units read, so that nothing is optimised away and both sides can be
// checked to have read the same.
size_t WalkXml(XmlDocument& d) {
    size_t n = 0;
    std::wstring value;
    while (d.FindElement(L"Association")) {
        d.EnterElement();
        for (const wchar_t* a : kAttributes) {
            d.GetAttribute(a, value);
            n += value.size();
        }
        d.GetNodeText(d.GetCurrentPos(), value);
        n += value.size();
        d.LeaveElement();
    }
    return n;
}

// The same with a new string for every value.
size_t WalkXmlNewStrings(XmlDocument& d) {
    size_t n = 0;
    while (d.FindElement(L"Association")) {
        d.EnterElement();
        for (const wchar_t* a : kAttributes) n += d.GetAttribute(a).size();
        n += d.GetNodeText(d.GetCurrentPos()).size();
        d.LeaveElement();
    }
    return n;
}

// The same reads through pugixml; it hands out UTF-8, so its units are counted as UTF-16 ones would be.
size_t Utf16Units(const char* s) {
    size_t n = 0;
    for (; *s; ++s) n += ((unsigned char)*s & 0xC0) != 0x80;
    return n;
}
size_t WalkPugi(const pugi::xml_document& d) {
    size_t n = 0;
    for (pugi::xml_node e : d.child("Lyrics").children("Association")) {
        for (const char* a : kAttributesUtf8) n += Utf16Units(e.attribute(a).value());
        n += Utf16Units(e.child_value());
    }
    return n;
}

// The walk that reads everything, in document order: every element's tag name, each of its attributes'
// names and values (the start tag read once for all of them), and its text, into strings kept across the
// walk.
size_t FullWalkXml(XmlDocument& d) {
    size_t n = 0;
    std::wstring name, value;
    d.MoveTo(0, 0, 0);
    if (!d.FindSibling(nullptr)) return 0;
    for (;;) {
        const int e = d.GetCurrentPos();
        d.GetTagName(e, name);
        n += name.size();
        for (int i = 0; d.GetAttributeAt(i, name, value); ++i) n += name.size() + value.size();
        d.GetNodeText(e, value);
        n += value.size();
        if (d.FindElement(nullptr)) {
            d.EnterElement();
            continue;
        }
        while (!d.FindSibling(nullptr))
            if (!d.LeaveElement()) return n;
    }
}

size_t FullWalkPugi(const pugi::xml_node& parent) {
    size_t n = 0;
    for (pugi::xml_node e = parent.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element) continue;
        n += Utf16Units(e.name());
        for (pugi::xml_attribute a : e.attributes()) n += Utf16Units(a.name()) + Utf16Units(a.value());
        n += Utf16Units(e.child_value());
        n += FullWalkPugi(e);
    }
    return n;
}

struct Job {
    const char* name;
    std::function<size_t()> run;
    std::vector<double> ms;
    size_t result = 0;
};

// Runs every job once per round, in an order that rotates from round to round.
void Interleave(std::vector<Job>& jobs, int rounds) {
    for (int r = 0; r < rounds; ++r) {
        for (size_t k = 0; k < jobs.size(); ++k) {
            Job& j = jobs[(k + (size_t)r) % jobs.size()];
            double t0 = bench_now_ms();
            j.result = j.run();
            j.ms.push_back(bench_now_ms() - t0);
        }
    }
}

bool Goal(const char* what, double value, double goal) {
    bool ok = value <= goal;
    printf("  %-44s %6.2f (goal <= %.2f) %s\n", what, value, goal, ok ? "ok" : "MISSED");
    return ok;
}

bool ProfileJob(const std::wstring& small, const std::wstring& large, double mb) {
    std::vector<Job> jobs = {
        {"XmlDocument LoadFile", [&] {
             XmlDocument d;
             d.LoadFile(small.c_str());
             return (size_t)d.GetRecordCount();
         }},
        {"pugixml load_file", [&] {
             pugi::xml_document d;
             d.load_file(small.c_str());
             return (size_t)1;
         }},
        {"XmlDocument LoadFile + walk", [&] {
             XmlDocument d;
             d.LoadFile(small.c_str());
             return WalkXml(d);
         }},
        {"pugixml load_file + walk", [&] {
             pugi::xml_document d;
             d.load_file(small.c_str());
             return WalkPugi(d);
         }},
        {"XmlDocument LoadFile + walk, new strings", [&] {
             XmlDocument d;
             d.LoadFile(small.c_str());
             return WalkXmlNewStrings(d);
         }},
        {"XmlDocument LoadFile + walk, twice the file", [&] {
             XmlDocument d;
             d.LoadFile(large.c_str());
             return WalkXml(d);
         }},
        {"XmlDocument LoadFile + full walk", [&] {
             XmlDocument d;
             d.LoadFile(small.c_str());
             return FullWalkXml(d);
         }},
        {"pugixml load_file + full walk", [&] {
             pugi::xml_document d;
             d.load_file(small.c_str());
             return FullWalkPugi(d);
         }},
        {"XmlDocument LoadFile + full walk, twice the file", [&] {
             XmlDocument d;
             d.LoadFile(large.c_str());
             return FullWalkXml(d);
         }},
    };
    Interleave(jobs, kRounds);
    printf("profile %.2f MB, median of %d interleaved rounds:\n", mb, kRounds);
    for (Job& j : jobs) printf("  %-44s %8.2f ms\n", j.name, bench_median(j.ms));
    bool fair = jobs[2].result == jobs[3].result && jobs[4].result == jobs[3].result && jobs[2].result > 0;
    if (!fair)
        printf("  walks differ: XmlDocument read %u units, pugixml %u\n", (unsigned)jobs[2].result,
               (unsigned)jobs[3].result);
    bool fair_full = jobs[6].result == jobs[7].result && jobs[6].result > jobs[2].result;
    if (!fair_full)
        printf("  full walks differ: XmlDocument read %u units, pugixml %u\n", (unsigned)jobs[6].result,
               (unsigned)jobs[7].result);
    double load = bench_median(jobs[0].ms) / bench_median(jobs[1].ms);
    double full = bench_median(jobs[2].ms) / bench_median(jobs[3].ms);
    double fresh = bench_median(jobs[4].ms) / bench_median(jobs[3].ms);
    double growth = bench_median(jobs[5].ms) / bench_median(jobs[2].ms);
    double everything = bench_median(jobs[6].ms) / bench_median(jobs[7].ms);
    double growth_full = bench_median(jobs[8].ms) / bench_median(jobs[6].ms);
    bool ok = Goal("LoadFile / load_file", load, 1.2);
    ok &= Goal("LoadFile + walk / load_file + walk", full, 2.0);
    printf("  %-44s %6.2f (a string allocated for each of 500,000 values)\n", "the same, new strings / pugixml", fresh);
    ok &= Goal("LoadFile + full walk / load_file + full walk", everything, 1.5);
    ok &= Goal("growth of LoadFile + walk, 2x the file", growth, 2.2);
    ok &= Goal("growth of LoadFile + full walk, 2x the file", growth_full, 2.2);
    return ok && fair && fair_full;
}

// Parse time of XmlDocument alone when the text doubles.
bool Growth(const char* name, const std::wstring& once, const std::wstring& twice) {
    std::vector<Job> jobs = {
        {"once", [&] { return (size_t)XmlDocument(once).GetRecordCount(); }},
        {"twice", [&] { return (size_t)XmlDocument(twice).GetRecordCount(); }},
    };
    Interleave(jobs, kRounds);
    double a = bench_median(jobs[0].ms), b = bench_median(jobs[1].ms);
    printf("%-38s %8.2f ms -> %8.2f ms\n", name, a, b);
    // A little room for timer noise around the exact factor 2.
    return Goal("growth", b / a, 2.2);
}

std::wstring Repeat(const wchar_t* piece, int n) {
    std::wstring s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
}

std::wstring Wide(const std::string& utf8) {
    std::wstring w;
    AppendCodePageText(w, utf8.data(), utf8.size(), CP_UTF8);
    return w;
}

std::wstring BracketedName(size_t n) { return L"<r><a" + std::wstring(n, L'[') + L"x></r>"; }

}  // namespace

int main() {
    bool ok = true;
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    std::wstring small = std::wstring(dir) + L"bench_xml_profile.xml", large = std::wstring(dir) + L"bench_xml_profile2.xml";
    std::string profile = Profile(100000);
    if (!WriteFile(small, profile) || !WriteFile(large, Profile(200000))) {
        printf("bench_xml: cannot write the profile files\n");
        return 1;
    }
    ok &= ProfileJob(small, large, profile.size() / 1e6);
    DeleteFileW(small.c_str());
    DeleteFileW(large.c_str());
    ok &= Growth("html page 2 MB -> 4 MB", Wide(Page(2000000)), Wide(Page(4000000)));
    ok &= Growth("unclosed nesting 100k -> 200k", Repeat(L"<a>", 100000), Repeat(L"<a>", 200000));
    ok &= Growth("misnested end tags 50k -> 100k", Repeat(L"<a>", 50000) + Repeat(L"</b>", 50000),
                 Repeat(L"<a>", 100000) + Repeat(L"</b>", 100000));
    ok &= Growth("tag name of 32k brackets -> 64k", BracketedName(1 << 15), BracketedName(1 << 16));
    ok &= Growth("tag name of 256k brackets -> 512k", BracketedName(1 << 18), BracketedName(1 << 19));
    printf("bench_xml: %s\n", ok ? "all goals met" : "some goals missed");
    return 0;
}
