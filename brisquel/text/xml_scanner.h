// The node scanner, token rules and result-log writer shared by XmlDocument's parser, reader, editor and
// file code. Every scan reads a NUL-terminated text; a NUL ends it like the end of the text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "text/string_utils.h"

namespace xml_scan {

enum NodeType : int {
    kNodeEndTag = 0,
    kNodeStartTag = 1,
    kNodeText = 2,
    kNodeWhitespace = 4,
    kNodeCData = 8,
    kNodeProcessingInstruction = 16,
    kNodeComment = 32,
    kNodeDoctype = 64,
    kNodeBadMarkup = -1,
    kNodeEndOfDocument = -2,
};

enum NodeError : uint8_t {
    kFirstTagSyntax,
    kExclamationTagSyntax,
    kDoctypeTagSyntax,
    kCommentTagSyntax,
    kCDataSectionSyntax,
    kUnterminatedTagSyntax,
};

// What was open when the text ended inside markup (the "type" of "unterminated_tag_syntax").
enum Construct : uint8_t {
    kInStartTag,
    kInEndTag,
    kInCData,
    kInProcessingInstruction,
    kInComment,
    kInDoctype,
    kInTag,
};

struct NodeMessage {
    NodeError error;
    Construct construct;  // only for kUnterminatedTagSyntax
    uint32_t offset;
};

struct Node {
    int type;
    uint32_t start;
    uint32_t length;
    bool empty_element;  // a start tag written "<name ... />"
    uint32_t message_count;
    NodeMessage messages[4];
};

using ::CountUnit;
using ::FindUnit;

inline bool IsSpace(wchar_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Delimiters of the token rule: each is a token of its own.
inline bool IsDelimiter(wchar_t c) {
    switch (c) {
    case ' ': case '\t': case '\n': case '\r': case '<': case '>': case '=': case '\\': case '/': case '?':
    case '!': case '"': case '\'': case ';':
        return true;
    default:
        return false;
    }
}

// A character that may open a start tag's name after '<'.
inline bool IsNameStart(wchar_t c) {
    return c == ':' || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x7B;
}

// Scans the node that starts at pos. end, when given, is the text's terminating NUL: long text nodes are
// then scanned several units at a time.
void NextNode(const wchar_t* text, uint32_t pos, Node& node, const wchar_t* end = nullptr);

// Length of the token at text (after no whitespace skipping): one delimiter, else the run up to the next
// delimiter or NUL. 0 at a NUL.
inline uint32_t TokenLength(const wchar_t* text) {
    if (!*text) return 0;
    if (IsDelimiter(*text)) return 1;
    const wchar_t* p = text;
    while (*p && !IsDelimiter(*p)) ++p;
    return (uint32_t)(p - text);
}

// The name of an end tag node: the token right after "</" (so "</ r>" names no element). Its offset, and
// its length in length.
inline uint32_t EndTagName(const wchar_t* text, const Node& node, uint32_t& length) {
    uint32_t at = node.start + 2;
    length = TokenLength(text + at);
    return at;
}

// Whether the first len units of token and name are equal: exactly, or with fold ASCII letters without
// regard to case until a non-ASCII character has matched.
bool SameNameUnits(const wchar_t* token, const wchar_t* name, size_t len, bool fold);
// Whether token (length token_len) matches name (length name_len): name starts with the token and ends
// there or continues with one of " =/[]".
inline bool MatchName(const wchar_t* token, size_t token_len, const wchar_t* name, size_t name_len, bool fold) {
    if (token_len > name_len) return false;
    if (token_len < name_len) {
        wchar_t next = name[token_len];
        if (next != ' ' && next != '=' && next != '/' && next != '[' && next != ']') return false;
    }
    if (!fold) {
        for (size_t i = 0; i < token_len; ++i)
            if (token[i] != name[i]) return false;
        return true;
    }
    return SameNameUnits(token, name, token_len, fold);
}

// One attribute of a start tag or processing instruction, as the attribute scan reads it.
struct AttributeToken {
    uint32_t name_start, name_length;
    bool name_quoted;    // a quoted token where a name belongs: it never matches a name
    bool stray;          // a value after an '=' with no name before it
    bool has_value;      // "name=value"; without it the attribute's value is its name
    bool value_quoted;   // value_start/value_length exclude the quotes
    bool value_plain;    // the value holds no reference to decode (false when not known)
    uint32_t value_start, value_length;
    uint32_t after;      // just after the attribute (after its value's closing quote)
};
// Every attribute of [begin, end) in order (begin just after "<" or "<?"), up to the first '/', '>' or '?'
// outside a value; tag_name_end is just after the tag name.
void ReadAttributes(const wchar_t* text, uint32_t begin, uint32_t end, std::vector<AttributeToken>& out,
                    uint32_t& tag_name_end);

// The attribute scan over a start tag or processing instruction [begin, end), begin just after "<" or "<?".
struct AttributeMatch {
    bool found;
    bool bare;           // a name without '=': its value is its name
    bool quoted;         // the value was quoted (value_start/value_length exclude the quotes)
    uint32_t name_start, name_length;
    uint32_t value_start, value_length;
    uint32_t insert_at;  // where a missing attribute goes: just after the last token before "/", ">" or "?"
    uint32_t tag_name_end;
};
void FindAttribute(const wchar_t* text, uint32_t begin, uint32_t end, const wchar_t* name, size_t name_len,
                   bool fold, AttributeMatch& match);
// The same selection over attributes read before: the first whose name matches, or null.
const AttributeToken* SelectAttribute(const wchar_t* text, const std::vector<AttributeToken>& attributes,
                                      const wchar_t* name, size_t name_len, bool fold);

// The result log: "<name a=\"v\" .../>" entries; nothing is added once the log holds 1000 characters.
struct LogAttr {
    const wchar_t* name;
    const wchar_t* text;  // null: number is written
    long long number;
    LogAttr(const wchar_t* n, const wchar_t* t) : name(n), text(t ? t : L""), number(0) {}
    LogAttr(const wchar_t* n, const std::wstring& t) : name(n), text(t.c_str()), number(0) {}
    LogAttr(const wchar_t* n, long long v) : name(n), text(nullptr), number(v) {}
};
// update: set the attributes on the first entry of that name instead of adding one (when there is one).
void AddResult(std::wstring& log, const wchar_t* entry, const LogAttr* attrs = nullptr, size_t count = 0,
               bool update = false);
inline void AddResult(std::wstring& log, const wchar_t* entry, std::initializer_list<LogAttr> attrs,
                      bool update = false) {
    AddResult(log, entry, attrs.begin(), attrs.size(), update);
}
// Adds a node's messages, each error once.
void AddNodeMessages(std::wstring& log, const Node& node);

}  // namespace xml_scan
