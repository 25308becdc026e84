// Parsing, the well-formedness verdict, the result log, navigation and reading.
#include <gtest/gtest.h>

#include "xml_test_util.h"

using xml_test::R;

namespace {

bool Contains(const std::wstring& s, const wchar_t* part) { return s.find(part) != std::wstring::npos; }

struct VerdictCase {
    const wchar_t* text;
    bool well_formed;
    const wchar_t* logged;  // a part of the result log ("" when the log must be empty)
};

TEST(XmlParse, VerdictAndLog) {
    const VerdictCase cases[] = {
        {L"", false, L""},
        {L"<r/>", true, L""},
        {L"<?xml version=\"1.0\"?>\r\n<!-- note --><!DOCTYPE r SYSTEM \"r.dtd\"><r></r>\r\n<!-- end -->", true, L""},
        {L"<!DOCTYPE r [<!ENTITY e \"a>b\"><!ATTLIST r a CDATA '>'><!-- > --><?pi > ?>]><r/>", true, L""},
        {L"<!doctype html><r/>", false, L"<exclamation_tag_syntax offset=\"0\"/>"},
        {L"<!DOCTYPE r [<!X>]><r/>", false, L"<doctype_tag_syntax offset=\"13\"/>"},
        {L"<a/><b/>", false, L"<root_has_sibling/>"},
        {L"just text", false, L"<no_root_element/>"},
        {L"<r></x></r>", false, L"<lone_end_tag tagname=\"x\" offset=\"3\"/>"},
        {L"<r></ r>", false, L"<lone_end_tag tagname=\" \" offset=\"3\"/>"},  // the name starts right after "</"
        {L"<r></r >", true, L""},
        {L"<r><1x></r>", false, L"<first_tag_syntax offset=\"3\"/>"},
        {L"<r>< x></r>", false, L"<first_tag_syntax offset=\"3\"/>"},
        {L"<r><!-x></r>", false, L"<comment_tag_syntax offset=\"3\"/>"},
        {L"<r><![x]></r>", false, L"<cdata_section_syntax offset=\"3\"/>"},
        {L"<r><!x></r>", false, L"<exclamation_tag_syntax offset=\"3\"/>"},
        {L"<r a=\"x", false, L"<unterminated_tag_syntax type=\"start_tag\" offset=\"0\"/>"},
        {L"<r></r", false, L"<unterminated_tag_syntax type=\"end_tag\" offset=\"3\"/>"},
        {L"<r/><!-- x", false, L"<unterminated_tag_syntax type=\"comment\" offset=\"4\"/>"},
        {L"<r/><?pi", false, L"<unterminated_tag_syntax type=\"processing_instruction\" offset=\"4\"/>"},
        {L"<r/><![CDATA[x", false, L"<unterminated_tag_syntax type=\"cdata_section\" offset=\"4\"/>"},
        {L"<!DOCTYPE r [<!ENTITY e 'x", false, L"<unterminated_tag_syntax type=\"document_type\" offset=\"0\"/>"},
        {L"<r/><", false, L"<unterminated_tag_syntax type=\"tag\" offset=\"4\"/>"},
        {L"<r><a></r>", false, L"<unended_start_tag tagname=\"a\" offset=\"3\" offset2=\"8\"/>"},
        {L"<r><a>", false, L"<unended_start_tag tagname=\"a\" offset=\"3\" offset2=\"6\"/>"},
    };
    for (const VerdictCase& c : cases) {
        XmlDocument d;
        EXPECT_EQ(c.well_formed, d.SetText(c.text)) << xml_test::Narrow(c.text);
        EXPECT_EQ(c.well_formed, d.IsWellFormed()) << xml_test::Narrow(c.text);
        if (!*c.logged) {
            EXPECT_EQ(L"", d.GetResult()) << xml_test::Narrow(c.text);
        } else {
            EXPECT_TRUE(Contains(d.GetResult(), c.logged))
                << xml_test::Narrow(c.text) << " -> " << xml_test::Narrow(d.GetResult());
        }
        EXPECT_EQ("", xml_test::CheckIntegrity(d)) << xml_test::Narrow(c.text);
    }
}

// Keywords are recognised by their first letters only, and a closer may share characters with the opening
// ("<!-->", "<?>"); nodes shorter than the full keywords give their text without reading past their end.
TEST(XmlParse, ShortKeywords) {
    struct Case {
        const wchar_t* text;
        const wchar_t* logged;  // null: well-formed
        const wchar_t* root_text;
    };
    const Case cases[] = {
        {L"<r><![C]]></r>", nullptr, L""},
        {L"<r><![CDATA]]></r>", nullptr, L""},
        {L"<r><![CDAT[x]]></r>", nullptr, L""},
        {L"<r>a<![CDATA[]]>b</r>", nullptr, L"ab"},
        {L"<r><![CDATA[x]]></r>", nullptr, L"x"},
        {L"<r><!--></r>", nullptr, L""},
        {L"<r><!---></r>", nullptr, L""},
        {L"<r><!----></r>", nullptr, L""},
        {L"<r><!-->x--></r>", nullptr, L"x-->"},
        {L"<r><?></r>", nullptr, L""},
        {L"<r><?a?></r>", nullptr, L""},
        {L"<!DOCTYPE r [<!-->]><r/>", nullptr, L""},
        {L"<r><![x]]></r>", L"<cdata_section_syntax offset=\"3\"/>", L""},
        {L"<r/><![C", L"<unterminated_tag_syntax type=\"cdata_section\" offset=\"4\"/>", L""},
        {L"<r/><![", L"<cdata_section_syntax offset=\"4\"/>", L""},
        {L"<r/><!-", L"<comment_tag_syntax offset=\"4\"/>", L""},
        {L"<r/><!--", L"<unterminated_tag_syntax type=\"comment\" offset=\"4\"/>", L""},
        {L"<r/><?", L"<unterminated_tag_syntax type=\"processing_instruction\" offset=\"4\"/>", L""},
    };
    for (const Case& c : cases) {
        XmlDocument d;
        bool ok = d.SetText(c.text);
        EXPECT_EQ(c.logged == nullptr, ok) << xml_test::Narrow(c.text) << " " << xml_test::Narrow(d.GetResult());
        if (c.logged) {
            EXPECT_TRUE(Contains(d.GetResult(), c.logged)) << xml_test::Narrow(d.GetResult());
        } else {
            EXPECT_EQ(L"", d.GetResult()) << xml_test::Narrow(c.text);
        }
        EXPECT_EQ("", xml_test::CheckIntegrity(d));
        // Reading the root's text scans the same nodes again.
        EXPECT_EQ(c.root_text, d.GetNodeText(xml_test::NthElement(d, 0))) << xml_test::Narrow(c.text);
    }
}

TEST(XmlParse, UnendedElementsBecomeSiblings) {
    XmlDocument d(L"<r><a x='1'><b/><c>t</c></r>");
    EXPECT_FALSE(d.IsWellFormed());
    // r: a (unended), b, c
    const XmlElementRecord& r = R(d, 1);
    EXPECT_EQ(2u, r.first_child);
    const XmlElementRecord& a = R(d, 2);
    EXPECT_TRUE(a.flags & XmlDocument::kElemUnended);
    EXPECT_EQ(a.start_tag_length, a.length);
    EXPECT_EQ(0u, a.end_tag_length);
    EXPECT_EQ(0u, a.first_child);
    EXPECT_EQ(3u, a.next_sibling);
    EXPECT_EQ(4u, R(d, 3).next_sibling);
    EXPECT_EQ(1u, R(d, 3).parent);
    EXPECT_EQ(1u, R(d, 4).level);
    EXPECT_FALSE(R(d, 3).flags & XmlDocument::kElemFirstChild);
    EXPECT_EQ(4u, R(d, 2).prev_sibling);  // the first child points at the last
    EXPECT_EQ(28u, r.length);
    EXPECT_TRUE(R(d, 0).flags & XmlDocument::kElemIllFormed);
    EXPECT_EQ(L"t", d.GetNodeText(4));
    // Bad content moves from the unended element to its parent.
    XmlDocument e(L"<r><a></x></r>");
    EXPECT_TRUE(R(e, 1).flags & XmlDocument::kElemBadContent);
    EXPECT_FALSE(R(e, 2).flags & XmlDocument::kElemBadContent);
}

TEST(XmlParse, StartTagForms) {
    struct Case {
        const wchar_t* text;
        bool empty;
    };
    const Case cases[] = {
        {L"<a/>", true},          {L"<a />", true},        {L"<a b=\"1\"/>", true}, {L"<a b='1'/>", true},
        {L"<a\t/>", true},        {L"<a b=c/>", false},    {L"<a b/>", false},      {L"<a b=\"/>\">", false},
        {L"<a b='>'/>", true},    {L"<a b==c/>", false},   {L"<a b= />", false},
    };
    for (const Case& c : cases) {
        XmlDocument d(c.text);
        ASSERT_EQ(2u, d.GetRecordCount()) << xml_test::Narrow(c.text);
        const XmlElementRecord& a = R(d, 1);
        EXPECT_EQ(wcslen(c.text), a.start_tag_length) << xml_test::Narrow(c.text);
        EXPECT_EQ(!c.empty, (a.flags & XmlDocument::kElemUnended) != 0) << xml_test::Narrow(c.text);
        EXPECT_EQ(c.empty, d.IsWellFormed()) << xml_test::Narrow(c.text);
    }
}

TEST(XmlParse, AttributesAndText) {
    XmlDocument d(L"<r a=\"x &amp; y\" b='q\"' c=plain d e = \"sp\" f=\"&#65;&lt;\">a &gt; b<x/></r>");
    EXPECT_EQ(L"", d.GetAttribute(L"a"));  // no current element yet
    ASSERT_TRUE(d.FindElement(L"x"));
    EXPECT_EQ(1, d.GetCurrentPos());
    EXPECT_EQ(L"x & y", d.GetAttribute(L"a"));
    EXPECT_EQ(L"q\"", d.GetAttribute(L"b"));
    EXPECT_EQ(L"plain", d.GetAttribute(L"c"));
    EXPECT_EQ(L"d", d.GetAttribute(L"d"));  // a bare attribute's value is its name
    EXPECT_EQ(L"sp", d.GetAttribute(L"e"));
    EXPECT_EQ(L"A<", d.GetAttribute(L"f"));
    EXPECT_EQ(L"", d.GetAttribute(L"missing"));
    EXPECT_EQ(L"", d.GetNodeText(1));  // has a child element

    // '>' inside text ends a text node, but the element's text comes back whole; whitespace-only pieces
    // between markup are dropped, CDATA sections are kept unchanged.
    XmlDocument t(L"<r>a > b<!-- c --> <?p?>c<![CDATA[<&amp;>]]>d</r>");
    EXPECT_EQ(L"a > bc<&amp;>d", t.GetNodeText(1));
    XmlDocument w(L"<r> <!-- c --> </r>");
    EXPECT_EQ(L"", w.GetNodeText(1));
    XmlDocument plain(L"<r> x &lt; y </r>");
    EXPECT_EQ(L" x < y ", plain.GetNodeText(1));
}

// The attributes one by one, in the order written, as GetAttribute reads them; and the tag name into a
// string the caller keeps.
TEST(XmlParse, AttributesByIndexAndTagNames) {
    XmlDocument d(L"<r a=\"x &amp; y\" b='q\"' c=plain d e = \"sp\" f=\"&#65;&lt;\"><x 'q'=1 = \"v\" g=\"2\"/></r>");
    std::wstring name = L"old", value = L"old";
    EXPECT_FALSE(d.GetAttributeAt(0, name, value));  // no current element yet
    EXPECT_EQ(L"", name);
    EXPECT_EQ(L"", value);
    ASSERT_TRUE(d.FindElement(L"x"));
    const std::pair<const wchar_t*, const wchar_t*> root[] = {
        {L"a", L"x & y"}, {L"b", L"q\""}, {L"c", L"plain"}, {L"d", L"d"}, {L"e", L"sp"}, {L"f", L"A<"}};
    int i = 0;
    for (; d.GetAttributeAt(i, name, value); ++i) {
        ASSERT_LT(i, 6);
        EXPECT_EQ(root[i].first, name);
        EXPECT_EQ(root[i].second, value);
        EXPECT_EQ(value, d.GetAttribute(name.c_str()));
    }
    EXPECT_EQ(6, i);
    EXPECT_FALSE(d.GetAttributeAt(-1, name, value));
    // A quoted name and a stray value are no attributes GetAttribute can find: they are not counted.
    ASSERT_TRUE(d.EnterElement());
    ASSERT_TRUE(d.GetAttributeAt(0, name, value));
    EXPECT_EQ(L"g", name);
    EXPECT_EQ(L"2", value);
    EXPECT_FALSE(d.GetAttributeAt(1, name, value));

    EXPECT_TRUE(d.GetTagName(2, name));
    EXPECT_EQ(L"x", name);
    EXPECT_TRUE(d.GetTagName(1, name));
    EXPECT_EQ(L"r", name);
    EXPECT_FALSE(d.GetTagName(3, name));
    EXPECT_EQ(L"", name);
    EXPECT_FALSE(d.GetTagName(0, name));
}

TEST(XmlParse, FindEnterLeaveLoop) {
    XmlDocument d(L"<Lyrics><Association src='1'/><other/><Association src='2'/><association src='3'/></Lyrics>");
    std::vector<std::wstring> seen;
    while (d.FindElement(L"Association")) {
        ASSERT_TRUE(d.EnterElement());
        seen.push_back(d.GetAttribute(L"src"));
        ASSERT_TRUE(d.LeaveElement());
    }
    EXPECT_EQ((std::vector<std::wstring>{L"1", L"2"}), seen);  // names compare exactly
    EXPECT_EQ(1, d.GetCurrentPos());
    EXPECT_EQ(0, d.GetParentPos());

    // MoveTo with the saved parent and current restarts the child search.
    EXPECT_EQ(1, d.MoveTo(0, 1, 0));
    ASSERT_TRUE(d.FindElement(L"Association"));
    EXPECT_EQ(2, d.GetChildPos());
    // Paths: only the leading name counts; malformed paths and absolute paths find nothing.
    EXPECT_EQ(1, d.MoveTo(0, 1, 0));
    EXPECT_TRUE(d.FindElement(L"Association[@src='2']"));
    EXPECT_EQ(2, d.GetChildPos());
    for (const wchar_t* bad : {L"/Lyrics", L"//Association", L"Association[0]", L"Association x", L"Assoc[",
                               L"a/", L"[1]", L"a]"}) {
        EXPECT_EQ(1, d.MoveTo(0, 1, 0));
        EXPECT_FALSE(d.FindElement(bad)) << xml_test::Narrow(bad);
    }
    for (const wchar_t* good : {L"other", L"other[1]", L"other[@a]", L"other[@a=x]", L"other[n]", L"other/@a",
                                L"other/b"}) {
        EXPECT_EQ(1, d.MoveTo(0, 1, 0));
        EXPECT_TRUE(d.FindElement(good)) << xml_test::Narrow(good);
    }
    // Any element; then entering without a child leaves no current element.
    EXPECT_EQ(1, d.MoveTo(0, 1, 0));
    EXPECT_TRUE(d.FindElement());
    EXPECT_EQ(2, d.GetChildPos());
    EXPECT_EQ(1, d.MoveTo(0, 1, 0));
    EXPECT_TRUE(d.EnterElement());
    EXPECT_EQ(0, d.GetCurrentPos());
    EXPECT_FALSE(d.EnterElement());
    EXPECT_EQ(L"", d.GetAttribute(L"src"));

    // Two top-level elements: the search still runs under the first.
    XmlDocument two(L"<a><x/></a><b/>");
    EXPECT_FALSE(two.IsWellFormed());
    EXPECT_TRUE(two.FindElement(L"x"));
    EXPECT_FALSE(two.FindElement(L"b"));
    XmlDocument none(L"");
    EXPECT_FALSE(none.FindElement(L"x"));
    EXPECT_FALSE(none.LeaveElement());
}

TEST(XmlParse, MoveToChecksPositions) {
    XmlDocument d(L"<r><a><b/></a><c/></r>");  // r=1 a=2 b=3 c=4
    EXPECT_EQ(2, d.MoveTo(1, 2, 3));
    EXPECT_EQ(-1, d.MoveTo(1, 2, 4));   // c is not a child of a
    EXPECT_EQ(-1, d.MoveTo(0, 2, 0));   // a's parent is r
    EXPECT_EQ(-1, d.MoveTo(1, 99, 0));  // no such record
    EXPECT_EQ(-1, d.MoveTo(-5, 0, 0));
    EXPECT_EQ(2, d.GetCurrentPos());    // refused calls change nothing
    EXPECT_EQ(3, d.GetChildPos());
    ASSERT_EQ(4, d.MoveTo(1, 4, 0));
    ASSERT_TRUE(d.RemoveElement());
    EXPECT_EQ(-1, d.MoveTo(1, 4, 0));   // removed
    EXPECT_EQ(0, d.MoveTo(0, 0, 0));
    EXPECT_EQ(L"", d.GetNodeText(4));
    EXPECT_FALSE(d.SetElementText(4, L"x"));
    EXPECT_FALSE(d.SetElementText(1000, L"x"));
}

TEST(XmlParse, IgnoreCaseFlag) {
    XmlDocument d;
    d.SetFlags(XmlDocument::kIgnoreCase);
    EXPECT_TRUE(d.SetText(L"<Root><Item/></ROOT>"));
    EXPECT_TRUE(d.FindElement(L"item"));
    XmlDocument exact(L"<Root><Item/></ROOT>");
    EXPECT_FALSE(exact.IsWellFormed());
}

TEST(XmlParse, EndTagNameRule) {
    // An end tag matches an open name that continues after it with '[' or ']'.
    XmlDocument d(L"<r><a[1]>x</a></r>");
    EXPECT_TRUE(d.IsWellFormed());
    XmlDocument outer(L"<a[1]><b><c></a></x>");
    EXPECT_EQ(L"a[1]", outer.GetTagName(1));
    EXPECT_EQ(16u, R(outer, 1).length);
    EXPECT_TRUE(R(outer, 2).flags & XmlDocument::kElemUnended);
    EXPECT_TRUE(Contains(outer.GetResult(), L"lone_end_tag tagname=\"x\""));
}

TEST(XmlParse, ResultLogStopsGrowing) {
    std::wstring text = L"<r>";
    for (int i = 0; i < 500; ++i) text += L"</x>";
    text += L"</r>";
    XmlDocument d(text.c_str());
    EXPECT_GE(d.GetResult().size(), 1000u);
    EXPECT_LT(d.GetResult().size(), 1100u);
    EXPECT_EQ(L"/>", d.GetResult().substr(d.GetResult().size() - 2));
}

TEST(XmlParse, SetTextNullAndReparse) {
    XmlDocument d(L"<r><a/></r>");
    EXPECT_TRUE(d.FindElement(L"a"));
    EXPECT_FALSE(d.SetText(nullptr));
    EXPECT_EQ(L"", d.GetText());
    EXPECT_EQ(1u, d.GetRecordCount());
    EXPECT_EQ(0, d.GetCurrentPos());
    // A new document is the same as one that parsed an empty text: it can be built up at once.
    for (XmlDocument* e : {&d, new XmlDocument()}) {
        EXPECT_TRUE(e->AddElement(L"root"));
        EXPECT_TRUE(e->AddElement(L"child", L"t", XmlDocument::kAsChild));
        EXPECT_EQ(L"<root>\r\n<child>t</child>\r\n</root>\r\n", e->GetText());
        EXPECT_INDEX_SOUND(*e);
        if (e != &d) delete e;
    }
}

TEST(XmlParse, CDataForm) {
    EXPECT_EQ(L"<![CDATA[a]]]]><![CDATA[>b]]>", XmlDocument::CDataForm(L"a]]>b"));
    EXPECT_EQ(L"<![CDATA[]]>", XmlDocument::CDataForm(L""));
    XmlDocument d;
    ASSERT_TRUE(d.AddElement(L"r", L"x]]>y<z", XmlDocument::kCData));
    EXPECT_EQ(L"x]]>y<z", d.GetNodeText(1));
}

// Tag lengths and levels are not limited by packed fields: a start tag of 5 million units, an end tag of
// 2000, and a level above 65535.
TEST(XmlParse, LongTagsAndDeepLevels) {
    std::wstring text = L"<r a=\"" + std::wstring(5000000, L'x') + L"\"><b/></r" + std::wstring(2000, L' ') + L">";
    XmlDocument d(text);
    EXPECT_TRUE(d.IsWellFormed());
    EXPECT_EQ(5000008u, R(d, 1).start_tag_length);
    EXPECT_EQ(2004u, R(d, 1).end_tag_length);
    EXPECT_EQ(text.size(), R(d, 1).length);
    EXPECT_EQ(5000008u, R(d, 2).start);
    std::wstring deep;
    for (int i = 0; i < 70000; ++i) deep += L"<a>";
    deep += L"<b/>";
    for (int i = 0; i < 70000; ++i) deep += L"</a>";
    XmlDocument e(deep);
    EXPECT_EQ(70000u, R(e, 70001).level);
}

// The attribute scan stays inside the start tag, whatever its quotes.
TEST(XmlParse, AttributeScanStaysInStartTag) {
    XmlDocument d(L"<r><a \"x>y\" b=\"1\"/></r>");  // the start tag is <a "x>; the rest is text
    ASSERT_TRUE(d.FindElement(L"a"));
    ASSERT_TRUE(d.EnterElement());
    EXPECT_EQ(L"", d.GetAttribute(L"b"));
    EXPECT_EQ(L"", d.GetAttribute(L"y\""));
}

TEST(XmlParse, LevelsFollowTheTree) {
    XmlDocument d(L"<r><a><b><c/></r>");  // a and b unended: b and c move up beside a
    EXPECT_EQ("", xml_test::CheckIntegrity(d));
    EXPECT_EQ(1u, R(d, 4).level);
    EXPECT_EQ(1u, R(d, 4).parent);
}

}  // namespace
