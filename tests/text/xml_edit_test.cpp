// Editing: the text each edit writes, the positions it leaves, and the index compared with a fresh parse
// after every edit (also over random edit sequences).
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "test_paths.h"

#include "xml_test_util.h"

using xml_test::R;
using xml_test::Select;

namespace {

const wchar_t kDeclaration[] = L"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\r\n\r\n";

TEST(XmlEdit, SetAttribute) {
    XmlDocument d(L"<r><a x=1 y='old' z>t</a><b/></r>");
    ASSERT_TRUE(Select(d, 2));
    EXPECT_TRUE(d.SetAttribute(L"x", L"<&>'\""));
    EXPECT_EQ(L"<a x=\"&lt;&amp;&gt;&apos;&quot;\" y='old' z>", d.GetText().substr(3, 43));
    EXPECT_EQ(L"<&>'\"", d.GetAttribute(L"x"));
    EXPECT_INDEX_SOUND(d);
    EXPECT_TRUE(d.SetAttribute(L"y", L"new"));  // a quoted value keeps its place, now in double quotes
    EXPECT_EQ(L"new", d.GetAttribute(L"y"));
    // A bare attribute keeps its name and gains the value.
    EXPECT_TRUE(d.SetAttribute(L"z", L"v"));
    EXPECT_EQ(L"v", d.GetAttribute(L"z"));
    EXPECT_TRUE(d.SetAttribute(L"w", L"added"));
    EXPECT_EQ(L"<r><a x=\"&lt;&amp;&gt;&apos;&quot;\" y=\"new\" z=\"v\" w=\"added\">t</a><b/></r>", d.GetText());
    EXPECT_INDEX_SOUND(d);
    EXPECT_EQ(L"t", d.GetNodeText(2));
    ASSERT_TRUE(Select(d, 3));
    EXPECT_TRUE(d.SetAttribute(L"k", L""));
    EXPECT_TRUE(d.SetAttribute(L"k", L"2"));
    EXPECT_EQ(L"<b k=\"2\"/>", d.GetText().substr(d.GetText().size() - 14, 10));
    EXPECT_INDEX_SOUND(d);
    // Refused: no current element, names that would not read back.
    ASSERT_TRUE(Select(d, 0));
    EXPECT_FALSE(d.SetAttribute(L"k", L"v"));
    ASSERT_TRUE(Select(d, 3));
    for (const wchar_t* bad : {L"", L"a b", L"a=b", L"a>", L"\"q", L"a/"}) EXPECT_FALSE(d.SetAttribute(bad, L"v"));
}

TEST(XmlEdit, SetAttributeKeepsTagForm) {
    // "<a b/>" is a start tag (the '/' follows an attribute name); the new attribute must not turn it into an
    // empty-element tag, and an empty-element tag must stay one.
    const wchar_t* texts[] = {L"<r><a b/>x</a></r>", L"<r><a/></r>", L"<r><a b=\"1\" /></r>", L"<r><a b=c/>x</a></r>",
                              L"<r><a \"q/>x</a></r>", L"<r><a b='>'/></r>", L"<?xml version='1.0'?><r\n/>"};
    for (const wchar_t* text : texts) {
        XmlDocument d(text);
        ASSERT_TRUE(Select(d, xml_test::NthElement(d, d.GetRecordCount() > 2 ? 1 : 0)));
        EXPECT_TRUE(d.SetAttribute(L"n", L"v")) << xml_test::Narrow(text);
        EXPECT_EQ(L"v", d.GetAttribute(L"n")) << xml_test::Narrow(d.GetText());
        EXPECT_INDEX_SOUND(d);
    }
}

TEST(XmlEdit, AddChildrenUnderEmptyRoot) {
    XmlDocument d;
    d.SetText(kDeclaration);
    ASSERT_TRUE(d.AddElement(L"Lyrics"));
    EXPECT_EQ(std::wstring(kDeclaration) + L"<Lyrics/>\r\n", d.GetText());
    ASSERT_TRUE(d.AddElement(L"Association", L"C:\\a & b.lrc", XmlDocument::kAsChild));
    EXPECT_EQ(std::wstring(kDeclaration) + L"<Lyrics>\r\n<Association>C:\\a &amp; b.lrc</Association>\r\n</Lyrics>\r\n",
              d.GetText());
    EXPECT_INDEX_SOUND(d);
    ASSERT_TRUE(d.EnterElement());
    for (const wchar_t* name : {L"src", L"index", L"disabled"}) EXPECT_TRUE(d.SetAttribute(name, L"v"));
    ASSERT_TRUE(d.LeaveElement());
    ASSERT_TRUE(d.AddElement(L"Association", nullptr, XmlDocument::kAsChild));
    EXPECT_EQ(std::wstring(kDeclaration) +
                  L"<Lyrics>\r\n<Association src=\"v\" index=\"v\" disabled=\"v\">C:\\a &amp; b.lrc</Association>\r\n"
                  L"<Association/>\r\n</Lyrics>\r\n",
              d.GetText());
    EXPECT_EQ(L"C:\\a & b.lrc", d.GetNodeText(2));
    EXPECT_INDEX_SOUND(d);
    EXPECT_TRUE(d.IsWellFormed());
}

TEST(XmlEdit, AddElementPlacement) {
    struct Case {
        const wchar_t* text;
        int select;  // n-th element in document order made current (-1: none)
        int child;   // n-th element made the child (-1: none), for kAsChild
        const wchar_t* name;
        const wchar_t* content;
        int flags;
        const wchar_t* expected;
    };
    const int kChild = XmlDocument::kAsChild, kBefore = XmlDocument::kInsertBefore;
    const Case cases[] = {
        // At top level after line breaks: after them, followed by one.
        {L"<?xml?>\r\n\r\n", -1, -1, L"r", nullptr, 0, L"<?xml?>\r\n\r\n<r/>\r\n"},
        {L"<r>\r\n<a/>\r\n</r>", 1, -1, L"b", L"t", 0, L"<r>\r\n<a/>\r\n<b>t</b>\r\n</r>"},
        {L"<r>\r\n<a/>\r\n</r>", 1, -1, L"b", nullptr, kBefore, L"<r>\r\n<b/>\r\n<a/>\r\n</r>"},
        {L"<r></r>", 0, -1, L"a", nullptr, kChild, L"<r>\r\n<a/>\r\n</r>"},
        {L"<r><x/></r>", 0, -1, L"a", nullptr, kChild | kBefore, L"<r><a/>\r\n<x/></r>"},
        {L"<r><x/><y/></r>", 0, 1, L"a", nullptr, kChild, L"<r><x/><a/>\r\n<y/></r>"},
        {L"<r><x/><y/></r>", 0, 2, L"a", nullptr, kChild | kBefore, L"<r><x/><a/>\r\n<y/></r>"},
        {L"<r />", 0, -1, L"a", nullptr, kChild | XmlDocument::kSpaceBeforeSlash, L"<r >\r\n<a />\r\n</r>"},
        {L"<r/>", 0, -1, L"a", L"t", kChild | XmlDocument::kNoLineBreaks, L"<r><a>t</a></r>"},
        {L"<r><u></r>", 1, -1, L"a", nullptr, kChild, L"<r><u>\r\n<a/>\r\n</u></r>"},
        {L"<r><u><v/></r>", 1, -1, L"a", nullptr, kChild | XmlDocument::kNoLineBreaks, L"<r><u><a/></u><v/></r>"},
        {L"<r/>", 0, -1, L"a", L"x<y&z", kChild | XmlDocument::kCData, L"<r>\r\n<a><![CDATA[x<y&z]]></a>\r\n</r>"},
        {L"<r/>", 0, -1, L"a", L"&amp; &", kChild | XmlDocument::kKeepReferences,
         L"<r>\r\n<a>&amp; &amp;</a>\r\n</r>"},
        {L"<r/>", 0, -1, L"a", nullptr, kChild | XmlDocument::kStartTagOnly, L"<r>\r\n<a>\r\n</r>"},
    };
    for (const Case& c : cases) {
        XmlDocument d(c.text);
        int current = c.select < 0 ? 0 : xml_test::NthElement(d, (size_t)c.select);
        int child = c.child < 0 ? 0 : xml_test::NthElement(d, (size_t)c.child);
        int parent = current ? (int)R(d, (uint32_t)current).parent : 0;
        ASSERT_EQ(current, d.MoveTo(parent, current, child)) << xml_test::Narrow(c.text);
        ASSERT_TRUE(d.AddElement(c.name, c.content, c.flags)) << xml_test::Narrow(c.text);
        EXPECT_EQ(c.expected, d.GetText());
        EXPECT_INDEX_SOUND(d);
        int added = (c.flags & kChild) ? d.GetChildPos() : d.GetCurrentPos();
        EXPECT_EQ(c.name, d.GetTagName(added));
        if (c.content && !(c.flags & XmlDocument::kKeepReferences)) {
            EXPECT_EQ(c.content, d.GetNodeText(added));
        }
    }
}

TEST(XmlEdit, AddElementRefusals) {
    XmlDocument d(L"<r/>");
    EXPECT_FALSE(d.AddElement(L"a", nullptr, XmlDocument::kAsChild));  // no current element
    ASSERT_TRUE(Select(d, 1));
    EXPECT_FALSE(d.AddElement(L"a", L"text", XmlDocument::kStartTagOnly));
    for (const wchar_t* bad : {L"", L"1a", L"a b", L"a>", L"a/b", L"-a"})
        EXPECT_FALSE(d.AddElement(bad, nullptr, XmlDocument::kAsChild)) << xml_test::Narrow(bad);
    EXPECT_FALSE(d.AddElement(nullptr));
    EXPECT_EQ(L"<r/>", d.GetText());
}

TEST(XmlEdit, SetElementText) {
    XmlDocument d(L"<r><a/><b>old</b><c><x/></c><u><v/></r>");  // u is unended
    int a = xml_test::NthElement(d, 1), b = xml_test::NthElement(d, 2), c = xml_test::NthElement(d, 3),
        u = xml_test::NthElement(d, 5);
    EXPECT_FALSE(d.SetElementText(c, L"x"));  // has a child element
    EXPECT_FALSE(d.SetElementText(0, L"x"));
    EXPECT_TRUE(d.SetElementText(a, L"1 < 2"));
    EXPECT_TRUE(d.SetElementText(b, L"new & more"));
    EXPECT_TRUE(d.SetElementText(u, L"]]>", XmlDocument::kCData));
    EXPECT_EQ(L"<r><a>1 &lt; 2</a><b>new &amp; more</b><c><x/></c><u><![CDATA[]]]]><![CDATA[>]]></u><v/></r>",
              d.GetText());
    EXPECT_EQ(L"1 < 2", d.GetNodeText(a));
    EXPECT_EQ(L"]]>", d.GetNodeText(u));
    EXPECT_FALSE(R(d, (uint32_t)u).flags & XmlDocument::kElemUnended);
    EXPECT_INDEX_SOUND(d);
    EXPECT_TRUE(d.SetElementText(b, L""));
    EXPECT_EQ(L"", d.GetNodeText(b));
    EXPECT_INDEX_SOUND(d);
    // Bad content goes with the old content.
    XmlDocument e(L"<r><a></x></a></r>");
    EXPECT_TRUE(R(e, 2).flags & XmlDocument::kElemBadContent);
    EXPECT_TRUE(e.SetElementText(2, L"ok"));
    EXPECT_FALSE(R(e, 2).flags & XmlDocument::kElemBadContent);
}

TEST(XmlEdit, RemoveElement) {
    XmlDocument d(L"<r>\r\n<a/>\r\n<b><x/></b>\r\n<c/>\r\n</r>");
    int a = xml_test::NthElement(d, 1), b = xml_test::NthElement(d, 2), c = xml_test::NthElement(d, 4);
    ASSERT_TRUE(Select(d, b));
    ASSERT_TRUE(d.RemoveElement());
    EXPECT_EQ(a, d.GetCurrentPos());  // the previous sibling
    EXPECT_EQ(L"<r>\r\n<a/>\r\n<c/>\r\n</r>", d.GetText());
    EXPECT_TRUE(R(d, 4).flags & XmlDocument::kElemDeleted);  // x went with b
    EXPECT_INDEX_SOUND(d);
    ASSERT_TRUE(Select(d, a));
    ASSERT_TRUE(d.RemoveElement());
    EXPECT_EQ(0, d.GetCurrentPos());  // it was the first child
    EXPECT_FALSE(d.RemoveElement());
    EXPECT_EQ(L"<r>\r\n<c/>\r\n</r>", d.GetText());
    EXPECT_TRUE(R(d, (uint32_t)c).flags & XmlDocument::kElemFirstChild);
    EXPECT_INDEX_SOUND(d);
    // Whitespace before text stays: it does not end at a tag.
    XmlDocument t(L"<r><a/> tail</r>");
    ASSERT_TRUE(Select(t, 2));
    ASSERT_TRUE(t.RemoveElement());
    EXPECT_EQ(L"<r> tail</r>", t.GetText());
}

// Broken markup next to an edit must stay broken: an element appended to a text that ends inside open
// markup goes before it, and a removed element leaves a blank after a stray '<'.
TEST(XmlEdit, EditsNextToBrokenMarkup) {
    XmlDocument open(L"<r/><!-- never closed <x/>");
    ASSERT_TRUE(open.AddElement(L"n"));
    EXPECT_EQ(L"<r/><n/>\r\n<!-- never closed <x/>", open.GetText());
    EXPECT_INDEX_SOUND(open);
    XmlDocument stray(L"<r><<a>text</r>");
    ASSERT_TRUE(xml_test::Select(stray, 2));
    ASSERT_TRUE(stray.RemoveElement());
    EXPECT_EQ(L"<r>< text</r>", stray.GetText());
    EXPECT_INDEX_SOUND(stray);
    XmlDocument nul(std::wstring(L"<r/>\0<x/>", 9));
    ASSERT_TRUE(nul.AddElement(L"n"));
    EXPECT_EQ(std::wstring(L"<r/><n/>\r\n\0<x/>", 15), nul.GetText());
    EXPECT_INDEX_SOUND(nul);
}

// The association store's walk: removing inside a find-enter-leave loop continues with the next element.
TEST(XmlEdit, RemoveInsideLoop) {
    XmlDocument d(L"<Lyrics>\r\n<Association src=\"x\"/>\r\n<Association src=\"y\"/>\r\n<Association src=\"x\"/>\r\n"
                  L"<Association src=\"z\"/>\r\n</Lyrics>\r\n");
    std::vector<std::wstring> visited;
    while (d.FindElement(L"Association")) {
        ASSERT_TRUE(d.EnterElement());
        visited.push_back(d.GetAttribute(L"src"));
        if (d.GetAttribute(L"src") == L"x") {
            ASSERT_TRUE(d.RemoveElement());
        }
        ASSERT_TRUE(d.LeaveElement());
    }
    EXPECT_EQ((std::vector<std::wstring>{L"x", L"y", L"x", L"z"}), visited);
    EXPECT_EQ(L"<Lyrics>\r\n<Association src=\"y\"/>\r\n<Association src=\"z\"/>\r\n</Lyrics>\r\n", d.GetText());
    EXPECT_INDEX_SOUND(d);
}

// The index lives in segments of 65,536 records, and the last one may hold room beyond the last record.
// Edits must walk only the records there are, at every boundary, whether the records came from a parse or
// from AddElement.
void EditNearTheEnd(XmlDocument& d, const std::string& what) {
    SCOPED_TRACE(what);
    const uint32_t last = R(d, R(d, 1).first_child).prev_sibling;
    ASSERT_TRUE(Select(d, (int)last));
    ASSERT_TRUE(d.SetAttribute(L"k", L"v"));
    EXPECT_EQ(L"v", d.GetAttribute(L"k"));
    ASSERT_TRUE(d.AddElement(L"b", L"t"));
    ASSERT_TRUE(d.SetElementText(d.GetCurrentPos(), L"u"));
    ASSERT_TRUE(Select(d, 2));
    ASSERT_TRUE(d.SetAttribute(L"k", L"w"));
    ASSERT_TRUE(Select(d, (int)last));
    ASSERT_TRUE(d.RemoveElement());
    EXPECT_INDEX_SOUND(d);
}

std::wstring FlatDocument(uint32_t children) {
    std::wstring s = L"<r>";
    s.reserve(children * 4 + 8);
    for (uint32_t i = 0; i < children; ++i) s += L"<a/>";
    return s + L"</r>";
}

TEST(XmlEdit, EditsPastSegmentBoundaries) {
    for (uint32_t children : {43690u, 61500u, 65533u, 65534u, 65535u, 65536u, 100000u, 131070u, 131071u, 131072u,
                              140000u}) {
        XmlDocument d(FlatDocument(children));
        ASSERT_EQ(children + 2, d.GetRecordCount());
        EditNearTheEnd(d, "parsed, " + std::to_string(children) + " children");
    }
}

TEST(XmlEdit, EditsPastSegmentBoundariesAfterGrowth) {
    // Each document is parsed just below a boundary and grown across it one AddElement at a time, so the
    // index grows by the edits' own steps; every step is itself an edit over the whole index.
    for (uint32_t children : {43000u, 64800u, 130300u}) {
        XmlDocument d(FlatDocument(children));
        ASSERT_TRUE(Select(d, 1));
        for (uint32_t i = 0; i < 1500; ++i) ASSERT_TRUE(d.AddElement(L"g", nullptr, XmlDocument::kAsChild));
        ASSERT_EQ(children + 1502, d.GetRecordCount());
        EditNearTheEnd(d, "grown from " + std::to_string(children) + " children");
    }
    // And from nothing, past the first boundary the growth by half reaches before the record count does.
    XmlDocument d(L"<r/>");
    ASSERT_TRUE(Select(d, 1));
    for (uint32_t i = 0; i < 44000; ++i) ASSERT_TRUE(d.AddElement(L"g", nullptr, XmlDocument::kAsChild));
    EditNearTheEnd(d, "grown from none");
}

// Random edits on documents of the kinds the system meets; after each, the index must equal a fresh parse.
class RandomEditor {
public:
    explicit RandomEditor(uint32_t seed) : m_rng(seed) {}

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    std::wstring Text() {
        static const wchar_t* pieces[] = {L"a", L"x y", L"<", L"&", L">", L"'", L"\"", L"]]>", L"&amp;", L"\r\n",
                                          L" ", L"\x00e9", L"\x4e2d", L"--"};
        std::wstring s;
        for (int n = Pick(5); n > 0; --n) s += pieces[Pick(14)];
        return s;
    }

    // One random edit; false when the document refused it (which must then leave the text unchanged).
    void Step(XmlDocument& d) {
        static const wchar_t* names[] = {L"Association", L"a", L"p", L"li", L"b", L"x:y"};
        static const wchar_t* attrs[] = {L"src", L"index", L"disabled", L"codepage", L"z"};
        std::vector<uint32_t> order = xml_test::PreOrder(d);
        int current = order.empty() || Pick(6) == 0 ? 0 : (int)order[Pick((int)order.size())];
        int parent = current ? (int)R(d, (uint32_t)current).parent : 0;
        int child = 0;
        if (current && R(d, (uint32_t)current).first_child && Pick(2)) {
            std::vector<uint32_t> kids;
            for (uint32_t k = R(d, (uint32_t)current).first_child; k; k = R(d, k).next_sibling) kids.push_back(k);
            child = (int)kids[Pick((int)kids.size())];
        }
        ASSERT_EQ(current, d.MoveTo(parent, current, child));
        std::wstring before = d.GetText();
        bool done = false;
        int op = Pick(4);
        m_last_op = op;
        if (op == 0) {
            std::wstring v = Text();
            const wchar_t* name = attrs[Pick(5)];
            done = d.SetAttribute(name, v.c_str());
            if (done) {
                EXPECT_EQ(v, d.GetAttribute(name));
            }
        } else if (op == 1) {
            std::wstring v = Text();
            int flags = Pick(3) == 0 ? XmlDocument::kCData : 0;
            done = d.SetElementText(current, v.c_str(), flags);
            if (done) {
                EXPECT_EQ(v, d.GetNodeText(current));
            }
        } else if (op == 2) {
            std::wstring v = Pick(2) ? Text() : std::wstring();
            int flags = 0;
            if (Pick(2)) flags |= XmlDocument::kAsChild;
            if (Pick(3) == 0) flags |= XmlDocument::kInsertBefore;
            if (Pick(3) == 0) flags |= XmlDocument::kNoLineBreaks;
            if (Pick(4) == 0) flags |= XmlDocument::kSpaceBeforeSlash;
            if (Pick(4) == 0) flags |= XmlDocument::kCData;
            done = d.AddElement(names[Pick(6)], v.c_str(), flags);
            if (done && !v.empty()) {
                int added = (flags & XmlDocument::kAsChild) ? d.GetChildPos() : d.GetCurrentPos();
                EXPECT_EQ(v, d.GetNodeText(added));
            }
        } else {
            done = d.RemoveElement();
        }
        if (done) {
            ++m_done[op];
        } else {
            EXPECT_EQ(before, d.GetText());
        }
    }
    int m_last_op = -1;
    int m_done[4] = {};

private:
    std::mt19937 m_rng;
};

TEST(XmlEdit, RandomEditsMatchFreshParse) {
    const wchar_t* bases[] = {
        L"",
        L"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\r\n\r\n<Lyrics/>",
        L"<?xml version=\"1.0\"?>\r\n<Lyrics>\r\n<Association src=\"C:\\a.mp3\" index=\"1\" disabled=\"false\">"
        L"C:\\a.lrc</Association>\r\n<Association src='b' index=\"\">x &amp; y</Association>\r\n</Lyrics>\r\n",
        L"<!DOCTYPE html>\n<html><head><meta http-equiv=\"Content-Type\" content=\"text/html\"><title>T</title></head>"
        L"<body><p>one<br><p class=x>two <b>bold</b><ul><li>a<li>b</ul><img src=x.png alt='>'><input disabled>"
        L"<!-- c --><![CDATA[ d ]]></body></html>",
        L"<r><a><b></a> text </r>",
    };
    int rounds = 0;
    int done[4] = {};
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        const wchar_t* base = bases[seed % (sizeof(bases) / sizeof(bases[0]))];
        XmlDocument d(base);
        RandomEditor ed(seed);
        for (int step = 0; step < 40; ++step) {
            ed.Step(d);
            std::string integrity = xml_test::CheckIntegrity(d);
            std::string fresh = xml_test::CompareWithFreshParse(d);
            ++rounds;
            if (!integrity.empty() || !fresh.empty()) {
                ADD_FAILURE() << "seed " << seed << " step " << step << " op " << ed.m_last_op << ": " << integrity
                              << " / " << fresh << "\n" << xml_test::Narrow(d.GetText());
                return;
            }
        }
        for (int k = 0; k < 4; ++k) done[k] += ed.m_done[k];
    }
    EXPECT_EQ(2400, rounds);
    // Every kind of edit was exercised many times.
    for (int k = 0; k < 4; ++k) EXPECT_GT(done[k], 200) << "edit kind " << k;
}

}  // namespace

// While a read or write stream is open (flags 0x10, 0x20) the document refuses: navigation and reading
// under either flag; SetAttribute and SetElementText under a read stream; AddElement under a read stream,
// and as a child under a write stream too; RemoveElement, SetText and the file operations under either.
// Nothing changes when an operation refuses.
TEST(XmlEdit, OpenStreamFlagsRefuse) {
    const wchar_t* const kText = L"<r a=\"1\"><c>x</c><d/></r>";
    struct Op {
        const char* name;
        bool allowed_reading, allowed_writing;  // under 0x10, under 0x20
        bool inside;                            // starts at the root's first child, else at the root
        std::function<bool(XmlDocument&)> run;  // true: the operation did its work
    };
    const std::wstring file = test_scratch_path(L"xml_edit") + L"\\streams.xml";
    const Op ops[] = {
        {"SetText", false, false, false, [](XmlDocument& d) { return d.SetText(L"<z/>"); }},
        {"FindElement", false, false, false, [](XmlDocument& d) { return d.FindElement(L"c"); }},
        {"FindSibling", false, false, true, [](XmlDocument& d) { return d.FindSibling(nullptr); }},
        {"EnterElement", false, false, false, [](XmlDocument& d) { return d.EnterElement(); }},
        {"LeaveElement", false, false, true, [](XmlDocument& d) { return d.LeaveElement(); }},
        {"MoveTo", false, false, false, [](XmlDocument& d) { return d.MoveTo(0, 1, 0) == 1; }},
        {"GetAttribute", false, false, false, [](XmlDocument& d) { return d.GetAttribute(L"a") == L"1"; }},
        {"GetAttribute into a string", false, false, false,
         [](XmlDocument& d) {
             std::wstring v;
             return d.GetAttribute(L"a", v);
         }},
        {"GetNodeText", false, false, false, [](XmlDocument& d) { return d.GetNodeText(2) == L"x"; }},
        {"GetTagName", false, false, false, [](XmlDocument& d) { return d.GetTagName(1) == L"r"; }},
        {"SetAttribute", false, true, false, [](XmlDocument& d) { return d.SetAttribute(L"b", L"2"); }},
        {"SetElementText", false, true, false, [](XmlDocument& d) { return d.SetElementText(2, L"y"); }},
        {"AddElement after", false, true, false, [](XmlDocument& d) { return d.AddElement(L"e"); }},
        {"AddElement as child", false, false, false,
         [](XmlDocument& d) { return d.AddElement(L"e", nullptr, XmlDocument::kAsChild); }},
        {"RemoveElement", false, false, true, [](XmlDocument& d) { return d.RemoveElement(); }},
        {"LoadFile", false, false, false, [&file](XmlDocument& d) { return d.LoadFile(file.c_str()); }},
        {"SaveFile", false, false, false, [&file](XmlDocument& d) { return d.SaveFile(file.c_str()); }},
    };
    {
        FILE* f = _wfopen(file.c_str(), L"wb");
        ASSERT_TRUE(f);
        fputs("<f/>", f);
        fclose(f);
    }
    for (uint32_t stream : {0u, (uint32_t)XmlDocument::kReadStream, (uint32_t)XmlDocument::kWriteStream}) {
        for (const Op& op : ops) {
            XmlDocument d(kText);
            ASSERT_EQ(op.inside ? 2 : 1, op.inside ? d.MoveTo(1, 2, 0) : d.MoveTo(0, 1, 0));
            d.SetFlags(d.GetFlags() | stream);
            const std::wstring text = d.GetText(), log = d.GetResult();
            const int parent = d.GetParentPos(), current = d.GetCurrentPos(), child = d.GetChildPos();
            const bool expected = stream == 0 || (stream == XmlDocument::kReadStream ? op.allowed_reading
                                                                                    : op.allowed_writing);
            EXPECT_EQ(expected, op.run(d)) << op.name << " under 0x" << std::hex << stream;
            if (!expected) {
                EXPECT_EQ(text, d.GetText()) << op.name;
                EXPECT_EQ(log, d.GetResult()) << op.name;
                EXPECT_EQ(parent, d.GetParentPos()) << op.name;
                EXPECT_EQ(current, d.GetCurrentPos()) << op.name;
                EXPECT_EQ(child, d.GetChildPos()) << op.name;
                EXPECT_EQ(stream, d.GetFlags() & XmlDocument::kStreamFlags) << op.name;
            }
        }
    }
    FILE* f = _wfopen(file.c_str(), L"rb");
    ASSERT_TRUE(f);
    char buf[64] = {};
    fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    EXPECT_STREQ("<r a=\"1\"><c>x</c><d/></r>", buf) << "only the save without a stream wrote the file";
}
