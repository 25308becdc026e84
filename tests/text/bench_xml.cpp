// Parse speed of XmlDocument against tinyxml2 on a profile-like document (root Lyrics, 100,000 Association
// elements with attributes, about 10 MB) and a 2 MB HTML page; and the growth of XmlDocument's time when the
// input doubles, also for deeply nested and misnested markup.
#include <windows.h>

#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench_timer.h"
#include "text/string_utils.h"
#include "text/xml_document.h"

namespace {

// Median of runs of `timed` in milliseconds; `prepare` runs untimed before each.
double Median(int runs, const std::function<void()>& prepare, const std::function<void()>& timed,
              const std::function<void()>& finish) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        prepare();
        double t0 = bench_now_ms();
        timed();
        ms.push_back(bench_now_ms() - t0);
        finish();
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

std::string Profile(int elements) {
    std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\r\n\r\n<Lyrics>\r\n";
    char line[256];
    for (int i = 0; i < elements; ++i) {
        int artist = i % 997, album = i % 89;
        if (i % 7 == 3) {
            snprintf(line, sizeof line,
                     "<Association src=\"D:\\Music\\Artist %d\\Album %d\\%02d - Song %d.flac\" index=\"%d\" "
                     "disabled=\"true\" codepage=\"1251\">E:\\L\\%d.txt</Association>\r\n",
                     artist, album, i % 20, i, i % 3, i);
        } else {
            snprintf(line, sizeof line,
                     "<Association src=\"C:\\M\\A%d\\%02d %d.mp3\" index=\"%d\" disabled=\"false\">"
                     "C:\\L\\%d.lrc</Association>\r\n",
                     artist, i % 20, i, i % 2, i);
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

std::wstring Wide(const std::string& utf8) {
    std::wstring w;
    AppendCodePageText(w, utf8.data(), utf8.size(), CP_UTF8);
    return w;
}

const int kRuns = 9;

double TimeXml(const std::wstring& text) {
    XmlDocument* doc = nullptr;
    return Median(
        kRuns, [&] { doc = new XmlDocument(); }, [&] { doc->SetText(text); }, [&] { delete doc; });
}

double TimeTiny(const std::string& text) {
    tinyxml2::XMLDocument* doc = nullptr;
    return Median(
        kRuns, [&] { doc = new tinyxml2::XMLDocument(); }, [&] { doc->Parse(text.data(), text.size()); },
        [&] { delete doc; });
}

// Checks that both parsers read the whole input, so that the comparison is fair.
bool BothComplete(const std::wstring& wide, const std::string& utf8, const char* root, const char* child,
                  size_t expected_children) {
    XmlDocument d;
    bool ok = d.SetText(wide);
    tinyxml2::XMLDocument t;
    bool tiny_ok = t.Parse(utf8.data(), utf8.size()) == tinyxml2::XML_SUCCESS;
    size_t n = 0;
    if (tiny_ok) {
        const tinyxml2::XMLElement* r = t.FirstChildElement(root);
        if (r && strcmp(root, "html") == 0) r = r->FirstChildElement("body");
        for (const tinyxml2::XMLElement* e = r ? r->FirstChildElement(child) : nullptr; e;
             e = e->NextSiblingElement(child))
            ++n;
    }
    std::wstring wide_child(child, child + strlen(child));
    size_t m = 0;
    if (strcmp(root, "html") == 0) {
        d.FindElement(L"body");
        d.EnterElement();
    }
    while (d.FindElement(wide_child.c_str())) ++m;
    if (!ok || !tiny_ok || n != expected_children || m != expected_children) {
        printf("  input check failed: XmlDocument %s (%u), tinyxml2 %s (%u), expected %u\n", ok ? "ok" : "bad",
               (unsigned)m, tiny_ok ? "ok" : t.ErrorStr(), (unsigned)n, (unsigned)expected_children);
        return false;
    }
    return true;
}

size_t CountOf(const std::string& s, const char* needle) {
    size_t n = 0;
    for (size_t at = s.find(needle); at != std::string::npos; at = s.find(needle, at + 1)) ++n;
    return n;
}

bool Compare(const char* name, const std::string& utf8, const char* root, const char* child) {
    std::wstring wide = Wide(utf8);
    std::string tag = std::string("<") + child + " ";
    bool fair = BothComplete(wide, utf8, root, child, CountOf(utf8, tag.c_str()));
    double ours = TimeXml(wide);
    double theirs = TimeTiny(utf8);
    double ratio = ours / theirs;
    printf("%-8s %6.2f MB: XmlDocument %8.2f ms, tinyxml2 %8.2f ms, ratio %.2f (goal <= 1.00) %s\n", name,
           utf8.size() / 1e6, ours, theirs, ratio, ratio <= 1.0 && fair ? "ok" : "MISSED");
    return ratio <= 1.0 && fair;
}

bool Growth(const char* name, const std::wstring& once, const std::wstring& twice) {
    double a = TimeXml(once), b = TimeXml(twice);
    double g = b / a;
    // A little room for timer noise around the exact factor 2.
    bool ok = g <= 2.2;
    printf("%-34s %8.2f ms -> %8.2f ms, growth %.2f (goal <= 2.00; up to 2.20 passes as timer noise) %s\n", name,
           a, b, g, ok ? "ok" : "MISSED");
    return ok;
}

std::wstring Repeat(const wchar_t* piece, int n) {
    std::wstring s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
}

}  // namespace

int main() {
    printf("bench_xml: median of %d parses each\n", kRuns);
    bool ok = true;
    std::string profile = Profile(100000), profile2 = Profile(200000);
    std::string page = Page(2000000), page2 = Page(4000000);
    ok &= Compare("profile", profile, "Lyrics", "Association");
    ok &= Compare("html", page, "html", "div");
    ok &= Growth("profile 10 MB -> 20 MB", Wide(profile), Wide(profile2));
    ok &= Growth("html 2 MB -> 4 MB", Wide(page), Wide(page2));
    ok &= Growth("unclosed nesting 100k -> 200k", Repeat(L"<a>", 100000), Repeat(L"<a>", 200000));
    ok &= Growth("misnested end tags 50k -> 100k", Repeat(L"<a>", 50000) + Repeat(L"</b>", 50000),
                 Repeat(L"<a>", 100000) + Repeat(L"</b>", 100000));
    printf("bench_xml: %s\n", ok ? "all goals met" : "some goals missed");
    return 0;
}
