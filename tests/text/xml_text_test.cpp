// Entity decoding, escaping, charset names, UTF-8 detection, the encoding converter and declared charsets.
#include <gtest/gtest.h>

#include <cstring>

#include "text/xml_code_points.h"
#include "text/xml_scanner.h"
#include "text/xml_tokenizer.h"
#include "xml_test_util.h"

namespace {

TEST(XmlText, DecodeEntities) {
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    };
    const Case cases[] = {
        {L"&amp;lt;", L"&lt;"},            // decoded once
        {L"&#65;&#x41;&#X41;", L"AAA"},
        {L"&#0;&#x0;", L"&#0;&#x0;"},      // value 0 stays
        {L"&unknown;", L"&unknown;"},
        {L"&eacute;&Eacute;", L"\x00e9\x00c9"},
        {L"&EACUTE;", L"\x00c9"},          // neither case written exactly: the capitalised one
        {L"&AMP;&Amp;&QUOT;&apos;", L"&&\"'"},
        {L"&ETH;&eth;&Eth;", L"\x00d0\x00f0\x00d0"},
        {L"&hArr;&harr;&Dagger;&dagger;", L"\x21d4\x2194\x2021\x2020"},
        {L"&abcdefghij;", L"&abcdefghij;"},  // ten letters: no reference
        {L"&thetasym;&nbsp;&euro;&diams;", L"\x03d1\x00a0\x20ac\x2666"},
        {L"a &", L"a &"},
        {L"&amp", L"&amp"},                // unterminated
        {L"&&amp;", L"&&"},
        {L"&#128512;", L"\xd83d\xde00"},   // above U+FFFF: a surrogate pair
        {L"&#x10FFFF;", L"\xdbff\xdfff"},
        {L"&#x110000;", L"&#x110000;"},     // beyond Unicode stays as written
        {L"&#-65;", L"&#-65;"},
        {L"&#99999999;", L"&#99999999;"},
        {L"&#x;&#;", L"&#x;&#;"},          // no digits
        {L"&# 65;", L"A"},                 // read the way the runtime reads numbers
        {L"&#65x;", L"A"},
        {L"&\x00e9;", L"&\x00e9;"},        // a non-ASCII character ends the name
        {L"x&lt;y&gt;z", L"x<y>z"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.out, XmlDocument::DecodeEntities(c.in)) << xml_test::Narrow(c.in);
    // An explicit length never reads past it.
    EXPECT_EQ(L"&am", XmlDocument::DecodeEntities(L"&amp;", 3));
    EXPECT_EQ(L"", XmlDocument::DecodeEntities(nullptr));
}

// References and markup are looked for several units at a time: every place of the unit, in texts of every
// length around the width of a step, and the end of the range as the answer when there is none.
TEST(XmlText, FindUnitAtEveryPlace) {
    for (size_t len = 0; len < 40; ++len) {
        std::wstring text(len, L'x');
        const wchar_t* end = text.c_str() + len;
        EXPECT_EQ(end, xml_scan::FindUnit(text.c_str(), end, '&', 0)) << len;
        for (size_t at = 0; at < len; ++at) {
            std::wstring t = text;
            t[at] = L'&';
            if (at + 1 < len) t[at + 1] = L'<';  // a later second unit does not win
            EXPECT_EQ(t.c_str() + at, xml_scan::FindUnit(t.c_str(), t.c_str() + len, '<', '&')) << len << " " << at;
            // Nothing past the end of the range counts.
            EXPECT_EQ(t.c_str() + at, xml_scan::FindUnit(t.c_str(), t.c_str() + at, '&', '&')) << at;
        }
    }
    // 0x263C shares its low byte with '<': whole units are compared.
    std::wstring wide(20, (wchar_t)0x263C);
    EXPECT_EQ(wide.c_str() + 20, xml_scan::FindUnit(wide.c_str(), wide.c_str() + 20, '<', '<'));
}

// The count is taken eight units at a time in lanes that are summed now and then: every length around a
// step, and more of the unit than one lane can hold.
TEST(XmlText, CountUnit) {
    for (size_t len = 0; len < 40; ++len) {
        std::wstring t(len, L'x');
        size_t want = 0;
        for (size_t i = 0; i < len; i += 3, ++want) t[i] = L'<';
        EXPECT_EQ(want, xml_scan::CountUnit(t.c_str(), t.c_str() + len, '<')) << len;
    }
    std::wstring many(8 * 0x7FFF * 3 + 5, L'<');
    many[17] = (wchar_t)0x263C;
    EXPECT_EQ(many.size() - 1, xml_scan::CountUnit(many.c_str(), many.c_str() + many.size(), '<'));
}

// The last read of a document cuts the text out of its storage: the same text as GetNodeText for every
// kind of content, and the document empty afterwards.
TEST(XmlText, TakeNodeTextIsGetNodeText) {
    const wchar_t* contents[] = {L"plain", L"x&lt;y&gt;z &amp;lt; &#65;&#x10FFFF;&unknown;&amp",
                                 L"a&#128512;b&&amp;;", L"", L"a<![CDATA[<&amp;>]]>b &amp; c",
                                 L"a<!-- c -->b", L"t<b>child</b>", L"&eacute;\r\n&#10;x"};
    for (const wchar_t* c : contents) {
        // Records in document order: <r> is 1, <t> 2.
        for (int at : {1, 2}) {
            std::wstring text = at == 1 ? L"<r>" + std::wstring(c) + L"</r>" : L"<r><t>" + std::wstring(c) + L"</t></r>";
            XmlDocument read(text), take(text);
            std::wstring want = read.GetNodeText(at), got = L"old";
            EXPECT_TRUE(take.TakeNodeText(at, got));
            EXPECT_EQ(want, got) << xml_test::Narrow(text);
            EXPECT_TRUE(take.GetText().empty());
            EXPECT_EQ(1u, take.GetRecordCount());
        }
    }
    XmlDocument d(L"<r><t/></r>");
    std::wstring got = L"old";
    EXPECT_FALSE(d.TakeNodeText(9, got));
    EXPECT_EQ(L"", got);
    EXPECT_TRUE(d.GetText().empty());
}

TEST(XmlText, EscapeText) {
    EXPECT_EQ(L"&lt;a&gt; &amp; 'q' \"d\"", XmlDocument::EscapeText(L"<a> & 'q' \"d\"", -1, 0));
    EXPECT_EQ(L"&apos;&quot;", XmlDocument::EscapeText(L"'\"", -1, XmlDocument::kEscapeQuotes));
    EXPECT_EQ(L"&amp; &#65; &x-y.z; &amp;a b; &amp;", XmlDocument::EscapeText(L"& &#65; &x-y.z; &a b; &", -1,
                                                                          XmlDocument::kKeepReferences));
    EXPECT_EQ(L"a&lt;", XmlDocument::EscapeText(L"a<b", 2, 0));
}

TEST(XmlText, CharsetToCodePage) {
    struct Case {
        const wchar_t* name;
        int cp;
    };
    const Case cases[] = {
        {L"", 0},
        {L"UTF-32BE", 65005},
        {L"utf-32", 12000},
        {L"Shift_JIS", 932},
        {L"ISO-8859-1", 28591},
        {L"cp500", 500},
        {L"windows-1251", 1251},
        {L"UTF-8", 65001},
        {L"utf-16", 1200},
        {L"UTF-16BE", 1201},
        {L"cp1256 ", 1256},
        {L"x-mac-croatian", 10082},
        {L"extended_unix_code_packed_format_for_japanese", 20932},
        {L"_iso-2022-jp$sio", 50222},
        {L"KOI8-R", 20866},
        {L"utf-9", -1},
        {L"windows-1251 ", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.cp, XmlDocument::CharsetToCodePage(c.name)) << xml_test::Narrow(c.name);
    EXPECT_EQ(-1, XmlDocument::CharsetToCodePage(std::wstring(100, L'a').c_str()));
    EXPECT_EQ(-1, XmlDocument::CharsetToCodePage(std::wstring(99, L'a').c_str()));
    EXPECT_EQ(0, XmlDocument::CharsetToCodePage(nullptr));
}

TEST(XmlText, DetectUtf8) {
    struct Case {
        const char* bytes;
        bool valid;
        bool cut;
    };
    const Case cases[] = {
        {"plain ascii", true, false},
        {"caf\xc3\xa9", true, false},
        {"\xe4\xb8\xad\xf0\x9f\x98\x80", true, false},
        {"caf\xc3", false, true},          // cut by the end
        {"\xe4\xb8", false, true},
        {"caf\xe9 au lait", false, false}, // a Latin-1 byte
        {"\xf8\x80\x80\x80\x80", false, false},
        {"\x80\x80", true, false},         // 0x80 as a lead takes one continuation (only top bits are tested)
        {"\xc3(", false, false},
    };
    for (const Case& c : cases) {
        bool cut = !c.cut;
        EXPECT_EQ(c.valid, XmlDocument::DetectUtf8(c.bytes, strlen(c.bytes), &cut)) << c.bytes;
        if (!c.valid) {
            EXPECT_EQ(c.cut, cut) << c.bytes;
        }
    }
    // A 0 byte ends the check with success.
    EXPECT_TRUE(XmlDocument::DetectUtf8("ok\0\xff", 4));
}

TEST(XmlText, Converter) {
    // UTF-16 with a pair and an unpaired surrogate at the end to UTF-32.
    const wchar_t wide[] = {L'A', 0xD83D, 0xDE00, 0xD800};
    XmlTextConverter to32(L"UTF-16", wide, 4);
    ASSERT_EQ(3u, to32.Convert(nullptr, 0, L"UTF-32"));
    uint32_t cps[4];
    ASSERT_EQ(3u, to32.Convert(cps, 3, L"UTF-32"));
    EXPECT_EQ(0x41u, cps[0]);
    EXPECT_EQ(0x1F600u, cps[1]);
    EXPECT_EQ((uint32_t)'?', cps[2]);
    // UTF-32 to UTF-8 and UTF-16.
    const uint32_t points[] = {0x41, 0xE9, 0x4E2D, 0x1F600};
    XmlTextConverter from32(L"UTF-32", points, 4);
    char utf8[16];
    ASSERT_EQ(10u, from32.Convert(utf8, 10, L"UTF-8"));
    EXPECT_EQ(0, memcmp(utf8, "A\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80", 10));
    wchar_t w16[8];
    ASSERT_EQ(5u, from32.Convert(w16, 5, L"UTF-16"));
    EXPECT_EQ(std::wstring(L"A\x00e9\x4e2d\xd83d\xde00"), std::wstring(w16, 5));
    // UTF-8 to UTF-32, invalid bytes as '?'.
    XmlTextConverter u8(L"UTF-8", "a\xffz", 3);
    uint32_t out[4];
    ASSERT_EQ(3u, u8.Convert(out, 3, L"UTF-32"));
    EXPECT_EQ((uint32_t)'?', out[1]);
    // Between byte encodings, through UTF-16.
    XmlTextConverter cyr(L"windows-1251", "\xcf\xf0\xe8", 3);
    char o[8];
    ASSERT_EQ(6u, cyr.Convert(nullptr, 0, L"utf-8"));
    ASSERT_EQ(6u, cyr.Convert(o, 6, L"utf-8"));
    EXPECT_EQ(0, memcmp(o, "\xd0\x9f\xd1\x80\xd0\xb8", 6));
    // The lossy flag: a character the code page cannot hold.
    const wchar_t mixed[] = L"a\x4e2d";
    XmlTextConverter lossy(L"UTF-16", mixed, 2);
    size_t n = lossy.Convert(nullptr, 0, L"windows-1252");
    std::string bytes(n + 1, '\0');
    lossy.Convert(&bytes[0], n, L"windows-1252");
    EXPECT_TRUE(lossy.Lossy());
    XmlTextConverter clean(L"UTF-16", mixed, 2);
    EXPECT_EQ(4u, clean.Convert(nullptr, 0, L"utf-8"));
    EXPECT_FALSE(clean.Lossy());
    // Pairs with no conversion.
    EXPECT_EQ(0u, XmlTextConverter(L"UTF-16", mixed, 2).Convert(nullptr, 0, L"utf-16"));
    EXPECT_EQ(0u, XmlTextConverter(L"UTF-32", points, 4).Convert(nullptr, 0, L"UTF-32LE"));
    EXPECT_EQ(0u, XmlTextConverter(L"windows-1251", "x", 1).Convert(nullptr, 0, L"UTF-32"));
}

TEST(XmlText, DeclaredEncoding) {
    struct Case {
        const wchar_t* text;
        const wchar_t* encoding;
    };
    const Case cases[] = {
        {L"<?xml version=\"1.0\" encoding=\"windows-1251\"?><r/>", L"windows-1251"},
        {L"<?XML version='1.0' ENCODING='Shift_JIS'?><r/>", L"Shift_JIS"},
        {L"<?xml version=\"1.0\"?><r/>", L""},
        {L" <?xml version=\"1.0\" encoding=\"koi8-r\"?><r/>", L""},  // not at the start
        {L"<?xml-stylesheet encoding=\"x\"?><r/>", L""},
        {L"<?xml encoding=\"a&amp;b\"?>", L"a&amp;b"},  // taken unchanged
        {L"<!DOCTYPE html><html><head><title>x</title>"
         L"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\"></head></html>",
         L"windows-1251"},
        {L"<HTML><HEAD><META HTTP-EQUIV=\"content-type\" CONTENT=\"text/html;CHARSET=koi8-r\">", L"koi8-r"},
        {L"<html><head><meta name=x content=\"charset=utf-8\"><meta http-equiv=\"Content-Type\" content=\"text/html\">",
         L""},
        {L"<html><head></head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">", L""},
        {L"<body><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">", L""},
        {L"<html><1 x><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">", L""},
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.encoding, XmlDocument::GetDeclaredEncoding(c.text)) << xml_test::Narrow(c.text);
}

}  // namespace

// The lenient UTF-8 decoder of the converter, up to a 0 code point: an invalid sequence gives '?' and the
// decoding goes on at the next byte; code points from 0x10000 become pairs.
TEST(XmlText, Utf8ToUtf16Lenient) {
    struct Case {
        const char* in;
        const wchar_t* out;
    };
    const Case cases[] = {
        {"caf\xc3\xa9", L"caf\x00e9"},
        {"\xe4\xb8\xad\xf0\x9f\x98\x80", L"\x4e2d\xd83d\xde00"},
        {"a\xffz", L"a?z"},                    // lead byte of no sequence
        {"a\xc3z", L"a?z"},                    // a continuation missing
        {"a\xe4\xb8", L"a??"},                 // cut at the end: each byte on its own
        {"\x85x", L"?x"},                      // 0x85 as a lead wants one continuation
        {"\xc1\x81", L"A"},                    // overlong forms are not rejected
        {"ab\0cd", L"ab"},                     // ends at a 0 byte
        {"a\xc0\x80z", L"a"},                  // ... and at an overlong 0
        {"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.out, xml_text::Utf8ToUtf16Lenient(c.in)) << c.in;
    EXPECT_EQ(L"", xml_text::Utf8ToUtf16Lenient(nullptr));
    EXPECT_EQ(L"a??", xml_text::Utf8ToUtf16Lenient("a\xe4\xb8\xad", 3));  // a count cuts the sequence
}

// One code point from UTF-16: a surrogate followed by any other non-zero unit is combined with it, as the
// UTF-16 to UTF-32 converter does; one at the end or before a 0 unit gives -1.
TEST(XmlText, ReadCodePoint) {
    struct Case {
        std::wstring in;
        size_t length;  // units the text has
        int32_t cp;
        size_t next;
    };
    const Case cases[] = {
        {L"A", 1, 'A', 1},
        {L"\xd83d\xde00", 2, 0x1F600, 2},
        {L"\xdbff\xdfff", 2, 0x10FFFF, 2},
        {L"\xd800", 1, -1, 1},                    // at the end
        {L"\xd83d\xde00", 1, -1, 1},              // the length ends the text before its pair
        {std::wstring(L"\xd800\0x", 3), 3, -1, 1},  // before a 0 unit
        {L"\xd800" L"A", 2, 0x10041, 2},          // combined with whatever follows
        {L"\xdc00\xd800", 2, 0x10000, 2},         // a low one first as well
        {L"\xfffd", 1, 0xFFFD, 1},
    };
    for (const Case& c : cases) {
        size_t i = 0;
        EXPECT_EQ(c.cp, xml_text::ReadCodePoint(c.in.c_str(), c.length, i)) << std::hex << (unsigned)c.in[0];
        EXPECT_EQ(c.next, i) << std::hex << (unsigned)c.in[0];
    }
    // The converter reads the same way, with '?' for -1.
    const wchar_t units[] = {0xD83D, 0xDE00, 0xD800, 0, 'x', 0xD800};
    XmlTextConverter converter(L"UTF-16", units, 6);
    uint32_t out[8] = {};
    ASSERT_EQ(5u, converter.Convert(out, 7, L"UTF-32"));
    const uint32_t expected[] = {0x1F600, '?', 0, 'x', '?'};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(expected[k], out[k]) << k;
}

// The scanning cursor: nodes one after another, tokens by the token rule, and the attribute scan with the
// quoted flag.
TEST(XmlText, TokenizerCursor) {
    const wchar_t* text = L"<a x='1' y=2>t</a>";
    XmlTokenizer nodes(text, 0);
    xml_scan::Node node;
    const int types[] = {xml_scan::kNodeStartTag, xml_scan::kNodeText, xml_scan::kNodeEndTag};
    for (int type : types) {
        ASSERT_TRUE(nodes.NextNode(node));
        EXPECT_EQ(type, node.type);
        EXPECT_EQ(node.start + node.length, nodes.Next());
    }
    EXPECT_FALSE(nodes.NextNode(node));
    EXPECT_EQ(xml_scan::kNodeEndOfDocument, node.type);

    XmlTokenizer tokens(L"  text/html; CharSet=utf-8", XmlTokenizer::kIgnoreCase);
    const wchar_t* const expected[] = {L"text", L"/", L"html", L";", L"CharSet", L"=", L"utf-8"};
    for (const wchar_t* e : expected) {
        ASSERT_TRUE(tokens.NextToken());
        EXPECT_EQ(e, std::wstring(tokens.Text() + tokens.TokenStart(), tokens.TokenLength()));
    }
    EXPECT_FALSE(tokens.NextToken());
    EXPECT_EQ(0u, tokens.TokenLength());
    XmlTokenizer fold(L"CharSet", XmlTokenizer::kIgnoreCase), exact(L"CharSet", 0);
    fold.NextToken();
    exact.NextToken();
    EXPECT_TRUE(fold.TokenIs(L"charset", 7));
    EXPECT_FALSE(exact.TokenIs(L"charset", 7));

    xml_scan::AttributeMatch m;
    XmlTokenizer attributes(text, 0);
    ASSERT_TRUE(attributes.FindAttribute(1, 13, L"x", 1, m));
    EXPECT_EQ(L"1", std::wstring(text + attributes.TokenStart(), attributes.TokenLength()));
    EXPECT_TRUE(attributes.Flags() & XmlTokenizer::kQuoted);
    ASSERT_TRUE(attributes.FindAttribute(1, 13, L"y", 1, m));
    EXPECT_EQ(L"2", std::wstring(text + attributes.TokenStart(), attributes.TokenLength()));
    EXPECT_FALSE(attributes.Flags() & XmlTokenizer::kQuoted);
    EXPECT_FALSE(attributes.FindAttribute(1, 13, L"z", 1, m));
}
