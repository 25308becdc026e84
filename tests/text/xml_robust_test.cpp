// Bad input: deep and misnested markup, random mutations of XML and HTML, files of random bytes. Nothing may
// crash, over-read or recurse on depth, and the index must stay consistent with the text.
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>

#include <random>

#include "test_paths.h"
#include "text/xml_open_names.h"
#include "xml_test_util.h"

using xml_test::R;

namespace {

const int kDeep = 200000;

std::wstring Repeat(const wchar_t* piece, int n) {
    std::wstring s;
    size_t len = wcslen(piece);
    s.reserve(len * n);
    for (int i = 0; i < n; ++i) s += piece;
    return s;
}

TEST(XmlRobust, DeepUnclosedNesting) {
    XmlDocument d(Repeat(L"<a>", kDeep));
    EXPECT_FALSE(d.IsWellFormed());
    ASSERT_EQ((uint32_t)kDeep + 1, d.GetRecordCount());
    // Every element was closed as unended and moved up: all are top-level siblings.
    uint32_t n = 0;
    for (uint32_t i = R(d, 0).first_child; i; i = R(d, i).next_sibling) {
        ASSERT_EQ(0u, R(d, i).level);
        ASSERT_TRUE(R(d, i).flags & XmlDocument::kElemUnended);
        ++n;
    }
    EXPECT_EQ((uint32_t)kDeep, n);
    EXPECT_LT(d.GetResult().size(), 1200u);
    // Edits on such a document still keep the index.
    ASSERT_TRUE(xml_test::Select(d, kDeep));
    ASSERT_TRUE(d.SetAttribute(L"x", L"1"));
    ASSERT_TRUE(d.AddElement(L"b", L"t", XmlDocument::kAsChild));
    EXPECT_EQ("", xml_test::CheckIntegrity(d));
}

TEST(XmlRobust, DeepClosedNesting) {
    std::wstring text = Repeat(L"<a>", kDeep) + L"x" + Repeat(L"</a>", kDeep);
    XmlDocument d(text);
    EXPECT_TRUE(d.IsWellFormed());
    EXPECT_EQ((uint32_t)kDeep - 1, R(d, kDeep).level);
    EXPECT_EQ(L"x", d.GetNodeText(kDeep));
    // Removing the outermost element marks every descendant without recursion.
    ASSERT_TRUE(xml_test::Select(d, 1));
    ASSERT_TRUE(d.RemoveElement());
    EXPECT_EQ(L"", d.GetText());
    EXPECT_TRUE(R(d, kDeep).flags & XmlDocument::kElemDeleted);
    EXPECT_EQ("", xml_test::CheckIntegrity(d));
}

TEST(XmlRobust, MisnestedEndTags) {
    // A deep stack met by many end tags that match nothing, then one that matches the outermost element.
    std::wstring text = L"<r>" + Repeat(L"<a>", kDeep / 2) + Repeat(L"</b>", kDeep / 2) + L"</r>";
    XmlDocument d(text);
    EXPECT_FALSE(d.IsWellFormed());
    EXPECT_EQ((uint32_t)text.size(), R(d, 1).length);
    EXPECT_EQ(4u, R(d, 1).end_tag_length);
    EXPECT_TRUE(R(d, 1).flags & XmlDocument::kElemBadContent);
    uint32_t children = 0;
    for (uint32_t i = R(d, 1).first_child; i; i = R(d, i).next_sibling) ++children;
    EXPECT_EQ((uint32_t)kDeep / 2, children);
    // Alternating names: every end tag closes an element further out.
    std::wstring zig;
    for (int i = 0; i < kDeep / 4; ++i) zig += L"<p><q>";
    for (int i = 0; i < kDeep / 4; ++i) zig += L"</p>";
    XmlDocument z(zig);
    EXPECT_EQ("", xml_test::CheckIntegrity(z));
    EXPECT_EQ("", xml_test::CompareWithFreshParse(z));
}

PROCESS_MEMORY_COUNTERS Memory() {
    PROCESS_MEMORY_COUNTERS c{};
    c.cb = sizeof c;
    GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
    return c;
}
// What the peak working set may reach from here on: the peak so far, or 64 MB above the present use.
size_t MemoryBound() {
    PROCESS_MEMORY_COUNTERS c = Memory();
    return std::max(c.PeakWorkingSetSize, c.WorkingSetSize + (64u << 20));
}

// An end tag that misses the innermost element makes the parse file every open name by each of its
// bracketed prefixes. A name of n brackets once filed its prefixes as strings: n * n / 2 units.
std::wstring BracketedName(size_t brackets) { return L"<r><a" + std::wstring(brackets, L'[') + L"x></r>"; }

void ExpectBracketedNameParsed(const XmlDocument& d, size_t brackets) {
    EXPECT_FALSE(d.IsWellFormed());
    ASSERT_EQ(3u, d.GetRecordCount());
    EXPECT_EQ(d.GetText().size(), R(d, 1).length);  // </r> closed r
    EXPECT_TRUE(R(d, 2).flags & XmlDocument::kElemUnended);
    EXPECT_EQ(brackets + 2, d.GetTagName(2).size());
}

TEST(XmlRobust, LongBracketedTagName) {
    const size_t brackets = 32768;
    const size_t bound = MemoryBound();
    {
        XmlDocument d(BracketedName(brackets));
        ExpectBracketedNameParsed(d, brackets);
    }
    // A few MB are enough (filing each prefix as a string took a gigabyte).
    EXPECT_LE(Memory().PeakWorkingSetSize, bound);
    // Through a file, twice the length.
    std::wstring path = test_scratch_path(L"xml_robust") + L"\\brackets.xml";
    std::wstring text = BracketedName(2 * brackets);
    std::string bytes(text.begin(), text.end());
    FILE* f = _wfopen(path.c_str(), L"wb");
    ASSERT_TRUE(f != nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    const size_t bound2 = MemoryBound();
    {
        XmlDocument d;
        EXPECT_FALSE(d.LoadFile(path.c_str()));
        ExpectBracketedNameParsed(d, 2 * brackets);
    }
    EXPECT_LE(Memory().PeakWorkingSetSize, bound2);
}

// The index of open names holds one filing per bracket and name, and gives them all back on closing.
TEST(XmlRobust, OpenNameFilingsStayLinear) {
    std::wstring outer = L"r", inner = L"a" + std::wstring(1000, L'[') + L"x";
    xml_scan::OpenNameIndex names(false);
    names.Push(outer.c_str(), (uint32_t)outer.size());
    names.Push(inner.c_str(), (uint32_t)inner.size());
    EXPECT_EQ(1u + 1001u, names.Filings());
    EXPECT_EQ(1u, names.FindInnermost(L"a[[[", 4));
    EXPECT_EQ(1u, names.FindInnermost(inner.c_str(), (uint32_t)inner.size()));
    EXPECT_EQ(0u, names.FindInnermost(L"r", 1));
    EXPECT_EQ(xml_scan::OpenNameIndex::npos, names.FindInnermost(L"a[[x", 4));
    names.Pop();
    EXPECT_EQ(1u, names.Filings());
    EXPECT_EQ(xml_scan::OpenNameIndex::npos, names.FindInnermost(L"a", 1));
}

// End tags that miss the innermost element are matched by the name rule against every open name.
TEST(XmlRobust, MisnestedEndTagNameRule) {
    struct Case {
        const wchar_t* text;
        bool fold;
        uint32_t closed;  // the record the misnested end tag closed, or 0 for a lone end tag
    };
    const Case cases[] = {
        {L"<r><a[1]><b></a></r>", false, 2},
        {L"<r><a]x><b></a></r>", false, 2},
        {L"<r><a[1][2]><b></a[1]></r>", false, 2},
        {L"<r><a[[><b></a[></r>", false, 2},
        {L"<r><a[1]><a[2]><b></a></r>", false, 3},  // the innermost of two
        {L"<r><a1><b></a></r>", false, 0},
        {L"<r><ab><b></a></r>", false, 0},
        {L"<r><a[1]><b></a[2]></r>", false, 0},
        {L"<r><A[1]><b></a></r>", false, 0},
        {L"<r><A[1]><b></a></r>", true, 2},
        {L"<r><\u00e9A[1]><b></\u00e9a></r>", true, 0},  // after a non-ASCII letter, case counts
        {L"<r><\u00e9A[1]><b></\u00e9A></r>", true, 2},
    };
    for (const Case& c : cases) {
        XmlDocument d;
        if (c.fold) d.SetFlags(XmlDocument::kIgnoreCase);
        d.SetText(c.text);
        const bool lone = d.GetResult().find(L"lone_end_tag") != std::wstring::npos;
        EXPECT_EQ(c.closed == 0, lone) << xml_test::Narrow(c.text);
        if (c.closed) {
            EXPECT_NE(0u, R(d, c.closed).end_tag_length) << xml_test::Narrow(c.text);
        }
        EXPECT_EQ("", xml_test::CheckIntegrity(d)) << xml_test::Narrow(c.text);
    }
}

class Mutator {
public:
    explicit Mutator(uint32_t seed) : m_rng(seed) {}
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    std::wstring Mutate(std::wstring s) {
        static const wchar_t* pieces[] = {L"<", L">", L"/", L"\"", L"'", L"=", L"!", L"?", L"-", L"[", L"]",
                                          L"<!--", L"-->", L"<![CDATA[", L"]]>", L"<?", L"?>", L"</", L"/>",
                                          L"<!DOCTYPE", L"&", L";", L"&#", L" ", L"\r\n", L"a", L"\x00e9",
                                          L"\xd800", L"<!E", L"<a>", L"</a>"};
        const int kinds = (int)(sizeof(pieces) / sizeof(pieces[0]));
        for (int n = 1 + Pick(6); n > 0; --n) {
            size_t at = s.empty() ? 0 : (size_t)Pick((int)s.size() + 1);
            switch (Pick(3)) {
            case 0:
                s.insert(at, pieces[Pick(kinds)]);
                break;
            case 1:
                if (at < s.size()) s.erase(at, 1 + Pick(8));
                break;
            default:
                if (at < s.size()) s[at] = pieces[Pick(kinds)][0];
                break;
            }
        }
        return s;
    }

private:
    std::mt19937 m_rng;
};

const wchar_t kProfile[] =
    L"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\r\n\r\n<Lyrics>\r\n"
    L"<Association src=\"C:\\Music\\a.mp3\" index=\"1\" disabled=\"false\">C:\\Lyrics\\a.lrc</Association>\r\n"
    L"<Association src=\"C:\\Music\\b.mp3\" index=\"\" disabled=\"true\" codepage=\"1251\">b &amp; c</Association>\r\n"
    L"</Lyrics>\r\n";
const wchar_t kPage[] =
    L"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<html><head><meta http-equiv=\"Content-Type\" "
    L"content=\"text/html; charset=utf-8\"><title>Lyrics &ndash; Song</title><script>if (a < b && c > d) x();"
    L"</script></head><body><div class=lyric><p>Line one<br>Line two<br/>Line &#x2014; three</p>"
    L"<table><tr><td>a<td>b</tr></table><a href=\"/x?y=1&z=2\">link</a><!-- c --><img src='i.png' alt=\">\">"
    L"<ul><li>one<li>two</ul></div></body></html>";

// Reads everything the document offers for every element, to reach any over-read.
void ReadAll(const XmlDocument& d) {
    for (uint32_t i : xml_test::PreOrder(d)) {
        d.GetNodeText((int)i);
        d.GetTagName((int)i);
    }
}

TEST(XmlRobust, RandomMutations) {
    int rounds = 0;
    for (uint32_t seed = 1; seed <= 2000; ++seed) {
        Mutator m(seed);
        std::wstring text = m.Mutate(seed % 2 ? kProfile : kPage);
        XmlDocument d(text);
        ++rounds;
        std::string integrity = xml_test::CheckIntegrity(d);
        if (!integrity.empty()) {
            ADD_FAILURE() << "seed " << seed << ": " << integrity << "\n" << xml_test::Narrow(text);
            return;
        }
        ReadAll(d);
        XmlDocument::GetDeclaredEncoding(text.c_str());
        // Edits on the damaged document keep the index consistent with the text.
        for (int k = 0; k < 6; ++k) {
            std::vector<uint32_t> order = xml_test::PreOrder(d);
            int pos = order.empty() ? 0 : (int)order[m.Pick((int)order.size())];
            ASSERT_TRUE(xml_test::Select(d, pos));
            d.GetAttribute(L"src");
            switch (m.Pick(4)) {
            case 0:
                d.SetAttribute(m.Pick(2) ? L"src" : L"q", m.Pick(2) ? L"v<&>" : L"");
                break;
            case 1:
                d.SetElementText(pos, m.Pick(2) ? L"t" : L"", m.Pick(2) ? XmlDocument::kCData : 0);
                break;
            case 2: {
                int flags = (m.Pick(2) ? XmlDocument::kAsChild : 0) | (m.Pick(2) ? XmlDocument::kInsertBefore : 0) |
                            (m.Pick(2) ? XmlDocument::kNoLineBreaks : 0);
                if ((flags & XmlDocument::kAsChild) && pos && R(d, (uint32_t)pos).first_child && m.Pick(2))
                    d.MoveTo((int)R(d, (uint32_t)pos).parent, pos, (int)R(d, (uint32_t)pos).first_child);
                d.AddElement(L"n", m.Pick(2) ? L"x" : nullptr, flags);
                break;
            }
            default:
                d.RemoveElement();
                break;
            }
            integrity = xml_test::CheckIntegrity(d);
            std::string fresh = xml_test::CompareWithFreshParse(d);
            if (!integrity.empty() || !fresh.empty()) {
                ADD_FAILURE() << "seed " << seed << " edit " << k << ": " << integrity << " / " << fresh << "\n"
                              << xml_test::Narrow(d.GetText());
                return;
            }
        }
        ReadAll(d);
    }
    EXPECT_EQ(2000, rounds);
}

TEST(XmlRobust, RandomFileBytes) {
    std::wstring path = test_scratch_path(L"xml_robust") + L"\\random.xml";
    std::mt19937 rng(7);
    const std::string seeds[] = {
        "\xef\xbb\xbf<r a='1'>x</r>", std::string("\xff\xfe<\0r\0/\0>\0", 10), std::string("\xfe\xff\0<\0r\0/\0>", 10),
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?><r>\xcf</r>", "<?xml encoding=\"utf-32\"?><r/>",
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=shift_jis\"></head>\x82\xa0",
    };
    for (int round = 0; round < 120; ++round) {
        std::string bytes = seeds[round % 6];
        for (int n = std::uniform_int_distribution<int>(0, 5)(rng); n > 0; --n) {
            size_t at = std::uniform_int_distribution<size_t>(0, bytes.size())(rng);
            char b = (char)std::uniform_int_distribution<int>(0, 255)(rng);
            if (at < bytes.size() && (rng() & 1))
                bytes[at] = b;
            else
                bytes.insert(at, 1, b);
        }
        FILE* f = _wfopen(path.c_str(), L"wb");
        ASSERT_TRUE(f != nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        XmlDocument d;
        d.LoadFile(path.c_str());
        ASSERT_EQ("", xml_test::CheckIntegrity(d)) << round;
        ReadAll(d);
    }
}

}  // namespace
