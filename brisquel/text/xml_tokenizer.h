// XmlTokenizer: the cursor all of XmlDocument's scanning uses: node by node for the parser, the reader and the
// declared-charset scan, token by token for values read by the token rule, and the attribute scan of a start
// tag. It keeps no text of its own; the text must stay unchanged while the cursor is used.
#pragma once
#include <cstdint>
#include <vector>

#include "text/xml_scanner.h"

class XmlTokenizer {
public:
    enum : uint32_t {
        kIgnoreCase = 0x8,   // the document's flag: names compare without regard to ASCII case
        kQuoted = 0x8000,    // the last value token was quoted
    };

    // text: NUL-terminated; end, when given, is its terminating NUL (long text nodes are then scanned
    // several units at a time). flags: the document's.
    XmlTokenizer(const wchar_t* text, uint32_t flags, uint32_t next = 0, const wchar_t* end = nullptr)
        : m_token_start(next), m_token_end(next - 1), m_next(next), m_text(text), m_flags(flags & kIgnoreCase),
          m_end(end) {}

    // The node at the next position; the next position moves past it. False at the end of the text (the
    // node's type then says kNodeEndOfDocument).
    bool NextNode(xml_scan::Node& node) {
        xml_scan::NextNode(m_text, m_next, node, m_end);
        m_next = node.start + node.length;
        return node.type != xml_scan::kNodeEndOfDocument;
    }

    // Token rule: whitespace is skipped, then one delimiter or the run up to the next delimiter. False at
    // the end of the text (an empty token).
    bool NextToken() {
        while (xml_scan::IsSpace(m_text[m_next])) ++m_next;
        uint32_t length = xml_scan::TokenLength(m_text + m_next);
        m_token_start = m_next;
        m_token_end = m_next + length - 1;
        m_next += length;
        return length != 0;
    }
    // Whether the token is the name (MatchName's rule: the name may continue with one of " =/[]").
    bool TokenIs(const wchar_t* name, size_t name_length) const {
        return xml_scan::MatchName(m_text + m_token_start, TokenLength(), name, name_length, Fold());
    }

    // The attributes of the start tag or processing instruction [begin, end), begin just after "<" or
    // "<?"; tag_name_end is just after the tag name. The quoted flag tells about the last value read.
    void ReadAttributes(uint32_t begin, uint32_t end, std::vector<xml_scan::AttributeToken>& out,
                        uint32_t& tag_name_end) {
        xml_scan::ReadAttributes(m_text, begin, end, out, tag_name_end);
        SetQuoted(!out.empty() && out.back().value_quoted);
    }
    // The attribute scan for one name; the token is then its value.
    bool FindAttribute(uint32_t begin, uint32_t end, const wchar_t* name, size_t name_length,
                       xml_scan::AttributeMatch& match) {
        xml_scan::FindAttribute(m_text, begin, end, name, name_length, Fold(), match);
        if (!match.found) return false;
        m_token_start = match.value_start;
        m_token_end = match.value_start + match.value_length - 1;
        SetQuoted(match.quoted);
        return true;
    }

    uint32_t TokenStart() const { return m_token_start; }
    uint32_t TokenLength() const { return m_token_end + 1 - m_token_start; }
    uint32_t Next() const { return m_next; }
    void SetNext(uint32_t next) { m_next = next; }
    const wchar_t* Text() const { return m_text; }
    uint32_t Flags() const { return m_flags; }
    bool Fold() const { return (m_flags & kIgnoreCase) != 0; }

private:
    void SetQuoted(bool quoted) { m_flags = quoted ? m_flags | kQuoted : m_flags & ~kQuoted; }

    uint32_t m_token_start;
    uint32_t m_token_end;  // inclusive: token start - 1 for an empty token
    uint32_t m_next;
    const wchar_t* m_text;
    uint32_t m_flags;
    const wchar_t* m_end;
};
