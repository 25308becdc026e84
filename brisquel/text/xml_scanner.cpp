#include "text/xml_scanner.h"

#include <cwchar>

#include "text/string_utils.h"
#include "text/xml_document.h"

namespace xml_scan {
namespace {

// Messages beyond the array's capacity are dropped, so the earliest ones survive.
void AddMessage(Node& node, NodeError error, uint32_t offset, Construct construct = kInTag) {
    if (node.message_count < sizeof(node.messages) / sizeof(node.messages[0]))
        node.messages[node.message_count++] = NodeMessage{error, construct, offset};
}

// Sets the node's end at p (exclusive).
inline void EndAt(const wchar_t* text, Node& node, const wchar_t* p) {
    // node.start must already be set, since the length is counted from it.
    node.length = (uint32_t)(p - text) - node.start;
}

// The text ended inside markup: the node becomes bad markup running to the end.
void Unterminated(const wchar_t* text, Node& node, const wchar_t* at_end, Construct construct) {
    // The offset is where the construct began, not where the text ran out. The construct tells the
    // log what was left open.
    AddMessage(node, kUnterminatedTagSyntax, node.start, construct);
    node.type = kNodeBadMarkup;
    node.empty_element = false;
    EndAt(text, node, at_end);
}

// Bad markup runs from `from` to the next '>' (included) or stops before the next '<'.
void BadMarkup(const wchar_t* text, Node& node, const wchar_t* from) {
    // Callers pass a position after the opening '<'; starting on it would stop at once. In
    // "<!x<b>" the bad node is "<!x", and the next scan starts at "<b>".
    const wchar_t* p = from;
    while (*p && *p != '>' && *p != '<') ++p;
    node.type = kNodeBadMarkup;
    if (*p == '>') {
        EndAt(text, node, p + 1);
    } else if (*p == '<') {
        EndAt(text, node, p);
    } else {
        Unterminated(text, node, p, kInTag);
    }
}

// Finds the closing sequence "c1 c2 >" (c2 may be 0 for a two-character closer) at or after p; returns the
// position after the '>' or null at the end of the text (end then points at the NUL).
const wchar_t* FindCloser(const wchar_t* p, wchar_t c1, wchar_t c2, const wchar_t*& end) {
    // Moves one unit at a time, so that overlapping closers are found: in "--->" the match starts
    // at the second dash. The tests read p[2] only after p[1] has matched, and so never read
    // beyond the NUL.
    for (;; ++p) {
        wchar_t c = *p;
        if (!c) {
            end = p;
            return nullptr;
        }
        if (c != c1) continue;
        if (c2) {
            if (p[1] == c2 && p[2] == '>') return p + 3;
        } else if (p[1] == '>') {
            return p + 2;
        }
    }
}

// Start tag from p ('<' followed by a name character). Returns the end (after '>') or null at the end of
// the text (end then at the NUL).
// text_end, when known, is the text's terminating NUL: quoted values are then searched several units at a
// time.
const wchar_t* ScanStartTag(const wchar_t* p, bool& empty, const wchar_t*& end, const wchar_t* text_end) {
    const wchar_t* q = p + 1;
    while (*q && !IsSpace(*q) && *q != '/' && *q != '>') ++q;
    const wchar_t* name_end = q;
    bool expect_value = false;
    bool unquoted = false;
    for (;;) {
        wchar_t c = *q;
        if (!c) {
            end = q;
            return nullptr;
        }
        if (c == '>') {
            empty = q[-1] == '/' && !unquoted &&
                    (q - 1 == name_end || IsSpace(q[-2]) || q[-2] == '"' || q[-2] == '\'');
            return q + 1;
        }
        if (unquoted) {
            if (IsSpace(c)) unquoted = false;
            ++q;
            continue;
        }
        if (expect_value) {
            if (c == '"' || c == '\'') {
                const wchar_t* r = q + 1;
                if (text_end)
                    r = c == '"' ? FindUnit(r, text_end, '"', 0) : FindUnit(r, text_end, '\'', 0);
                else
                    while (*r && *r != c) ++r;
                if (!*r) {
                    end = r;
                    return nullptr;
                }
                expect_value = false;
                q = r + 1;
                continue;
            }
            if (!IsSpace(c) && c != '=') {
                unquoted = true;
                expect_value = false;
            }
            ++q;
            continue;
        }
        if (c == '=' && q[-1] != '=') expect_value = true;
        ++q;
    }
}

// Markup other than "<!" constructs and DOCTYPEs: end tags, processing instructions, start tags and bad
// markup. Used for top-level nodes and for the constructs nested in a DOCTYPE.
__attribute__((always_inline)) inline void ScanMarkup(const wchar_t* text, const wchar_t* p, Node& node, Construct unterminated_as,
                                                    bool nested, const wchar_t* text_end = nullptr) {
    wchar_t c1 = p[1];
    const wchar_t* end = nullptr;
    if (c1 == '/') {
        const wchar_t* q = p + 2;
        while (*q && *q != '>') ++q;
        if (!*q) return Unterminated(text, node, q, nested ? unterminated_as : kInEndTag);
        node.type = kNodeEndTag;
        return EndAt(text, node, q + 1);
    }
    if (c1 == '?') {
        // "?>" may share its '?' with the opening: "<?>" is a whole processing instruction.
        const wchar_t* after = FindCloser(p + 1, '?', 0, end);
        if (!after) return Unterminated(text, node, end, nested ? unterminated_as : kInProcessingInstruction);
        node.type = kNodeProcessingInstruction;
        return EndAt(text, node, after);
    }
    if (IsNameStart(c1)) {
        bool empty = false;
        const wchar_t* after = ScanStartTag(p, empty, end, text_end);
        if (!after) return Unterminated(text, node, end, nested ? unterminated_as : kInStartTag);
        node.type = kNodeStartTag;
        node.empty_element = empty && !nested;
        return EndAt(text, node, after);
    }
    AddMessage(node, kFirstTagSyntax, (uint32_t)(p - text));
    BadMarkup(text, node, p + 1);
}

// Brackets are not tracked: the DOCTYPE ends at the first '>' that is not inside a nested
// construct starting with '<'. In <!DOCTYPE a [<!ELEMENT b (c)>]> the declaration is skipped
// whole, with its own '>', and the last '>' closes the DOCTYPE.
void ScanDoctype(const wchar_t* text, const wchar_t* p, Node& node) {
    const wchar_t* q = p + 3;
    const wchar_t* end = nullptr;
    for (;;) {
        wchar_t c = *q;
        if (!c) return Unterminated(text, node, q, kInDoctype);
        if (c == '>') {
            node.type = kNodeDoctype;
            return EndAt(text, node, q + 1);
        }
        if (c != '<') {
            ++q;
            continue;
        }
        if (q[1] == '!') {
            wchar_t k = q[2];
            // Only the first letter of a declaration is checked. Inside one, a quoted string may
            // hold '>' without ending it, which is why quotes are skipped as units.
            if (k == 'E' || k == 'A' || k == 'N') {
                const wchar_t* r = q + 3;
                for (;;) {
                    wchar_t d = *r;
                    if (!d) return Unterminated(text, node, r, kInDoctype);
                    if (d == '>') break;
                    if (d == '"' || d == '\'') {
                        ++r;
                        while (*r && *r != d) ++r;
                        if (!*r) return Unterminated(text, node, r, kInDoctype);
                    }
                    ++r;
                }
                q = r + 1;
                continue;
            }
            if (k == '-' && q[3] == '-') {
                const wchar_t* after = FindCloser(q + 2, '-', '-', end);
                if (!after) return Unterminated(text, node, end, kInDoctype);
                q = after;
                continue;
            }
            // The offset is that of the nested '<', and the bad node ends near it; what follows is
            // scanned as ordinary nodes, no longer as part of the DOCTYPE.
            AddMessage(node, kDoctypeTagSyntax, (uint32_t)(q - text));
            return BadMarkup(text, node, q + 1);
        }
        // Value-initialised because ScanMarkup does not reset the message count; only NextNode
        // does that. The start must be set before the call, as EndAt counts from it.
        Node inner{};
        inner.start = (uint32_t)(q - text);
        ScanMarkup(text, q, inner, kInDoctype, true);
        if (inner.type == kNodeBadMarkup) {
            // The DOCTYPE fails with its nested construct; an unterminated one is reported as the DOCTYPE.
            for (uint32_t i = 0; i < inner.message_count; ++i) {
                NodeMessage m = inner.messages[i];
                if (m.error == kUnterminatedTagSyntax) {
                    m.offset = node.start;
                    m.construct = kInDoctype;
                }
                AddMessage(node, m.error, m.offset, m.construct);
            }
            node.type = kNodeBadMarkup;
            return EndAt(text, node, text + inner.start + inner.length);
        }
        q = text + inner.start + inner.length;
    }
}

// A comment or CDATA section. Only the keyword's first letters are looked at ("<!--", "<![C"); the closer
// ("-->", "]]>") is the first '>' after "<!" that follows the closer's two characters, which may be the
// opening's own dashes ("<!-->" is a whole comment).
void ScanDelimited(const wchar_t* text, const wchar_t* p, Node& node, const wchar_t* opening, wchar_t closer,
                   int type, Construct construct, NodeError error) {
    size_t opening_length = wcslen(opening);
    // The caller has matched only the first three characters, so "<!-x>" arrives here, fails on
    // the fourth and becomes bad markup up to its '>'.
    if (wcsncmp(p, opening, opening_length) != 0) {
        AddMessage(node, error, node.start);
        return BadMarkup(text, node, p + 1);
    }
    const wchar_t* end = nullptr;
    const wchar_t* after = FindCloser(p + 2, closer, closer, end);
    if (!after) return Unterminated(text, node, end, construct);
    node.type = type;
    EndAt(text, node, after);
}

}  // namespace

void NextNode(const wchar_t* text, uint32_t pos, Node& node, const wchar_t* end) {
    node.start = pos;
    node.length = 0;
    node.empty_element = false;
    node.message_count = 0;
    const wchar_t* p = text + pos;
    wchar_t c = *p;
    if (!c) {
        node.type = kNodeEndOfDocument;
        return;
    }
    if (c != '<') {
        const wchar_t* q = p;
        if (IsSpace(c)) {
            do ++q;
            while (IsSpace(*q));
            if (!*q || *q == '<') {
                node.type = kNodeWhitespace;
                return EndAt(text, node, q);
            }
        }
        // The first character of a text node (or the one that made whitespace text) never ends it.
        ++q;
        if (end) {
            q = FindUnit(q, end, '<', '>', 0);
            if (*q == '>') ++q;
            node.type = kNodeText;
            return EndAt(text, node, q);
        }
        for (;;) {
            wchar_t d = *q;
            if (!d || d == '<') break;
            ++q;
            if (d == '>') break;
        }
        node.type = kNodeText;
        return EndAt(text, node, q);
    }
    if (p[1] != '!') return ScanMarkup(text, p, node, kInTag, false, end);
    wchar_t c2 = p[2];
    if (c2 == '-') return ScanDelimited(text, p, node, L"<!--", '-', kNodeComment, kInComment, kCommentTagSyntax);
    if (c2 == '[')
        return ScanDelimited(text, p, node, L"<![C", ']', kNodeCData, kInCData, kCDataSectionSyntax);
    if (c2 == 'D') return ScanDoctype(text, p, node);
    AddMessage(node, kExclamationTagSyntax, pos);
    BadMarkup(text, node, p + 1);
}

// Both strings must hold at least len units. With fold, ASCII case is ignored only up to the first
// non-ASCII unit, so "AéB" differs from "aéb" because of its last letter. ForEachKey folds by the
// same rule; if the two drifted apart, matching names could get different keys and the index would
// miss them.
bool SameNameUnits(const wchar_t* token, const wchar_t* name, size_t len, bool fold) {
    if (!fold) {
        for (size_t i = 0; i < len; ++i)
            if (token[i] != name[i]) return false;
        return true;
    }
    bool exact = false;
    for (size_t i = 0; i < len; ++i) {
        wchar_t a = token[i], b = name[i];
        if (a == b) {
            if (a >= 0x80) exact = true;
            continue;
        }
        if (exact) return false;
        if (a >= 'A' && a <= 'Z') a += 'a' - 'A';
        if (b >= 'A' && b <= 'Z') b += 'a' - 'A';
        if (a != b) return false;
    }
    return true;
}

namespace {

// A cursor over [pos, end) of the attribute scan.
struct AttrCursor {
    const wchar_t* text;
    uint32_t pos;
    uint32_t end;
    // Gives 0 at the end of the range, so the token loops need one test for both a NUL and the
    // end.
    wchar_t at(uint32_t i) const { return i < end ? text[i] : 0; }
    void SkipSpace() {
        while (pos < end && IsSpace(text[pos])) ++pos;
    }

};

// Units that end a run of the attribute scan, all below 0x40, as bit masks: a name ends at NUL, whitespace,
// '=', '>', '/' or '?'; an unquoted value at NUL, whitespace or '>'.
constexpr uint64_t Bit(unsigned c) { return 1ull << c; }
constexpr uint64_t kSpaceUnits = Bit(' ') | Bit('\t') | Bit('\n') | Bit('\r');
constexpr uint64_t kNameEnds = Bit(0) | kSpaceUnits | Bit('=') | Bit('>') | Bit('/') | Bit('?');
constexpr uint64_t kValueEnds = Bit(0) | kSpaceUnits | Bit('>');

// The end of the run from p that stops before a unit of the mask, or at end.
inline uint32_t RunEnd(const wchar_t* text, uint32_t i, uint32_t end, uint64_t stops) {
    for (; i < end; ++i) {
        const unsigned c = text[i];
        if (c < 0x40 && ((stops >> c) & 1)) break;
    }
    return i;
}

struct AttrToken {
    uint32_t start, length;  // inside the quotes for a quoted token
    uint32_t after;          // position after the token (after the closing quote)
    bool quoted;
    bool plain;              // holds no '&' (known for quoted tokens only)
    bool empty() const { return !length && !quoted; }
};

// value: the token follows '=' (an unquoted one then runs to whitespace or '>').
// Inlined: an attribute read takes several tokens, and the calls cost more than the scans.
// The quoted token at cur.pos (quote c), up to the same quote; the search for it also tells whether the
// value needs decoding.
__attribute__((always_inline)) inline AttrToken QuotedToken(AttrCursor& cur, wchar_t c) {
    AttrToken t;
    const wchar_t* const end = cur.text + cur.end;
    // (With the quote as a constant the search's masks are constants too.)
    const wchar_t* q = cur.text + cur.pos + 1;
    q = c == '"' ? FindUnit(q, end, '"', 0, '&') : FindUnit(q, end, '\'', 0, '&');
    t.plain = q == end || *q != '&';
    if (!t.plain) q = c == '"' ? FindUnit(q + 1, end, '"', 0) : FindUnit(q + 1, end, '\'', 0);
    uint32_t i = (uint32_t)(q - cur.text);
    t.start = cur.pos + 1;
    t.length = i - t.start;
    t.quoted = true;
    t.after = cur.at(i) ? i + 1 : i;
    cur.pos = t.after;
    return t;
}

__attribute__((always_inline)) inline AttrToken NextAttrToken(AttrCursor& cur, bool value) {
    cur.SkipSpace();
    AttrToken t{cur.pos, 0, cur.pos, false, false};
    wchar_t c = cur.at(cur.pos);
    if (!c) return t;
    if (c == '"' || c == '\'') return QuotedToken(cur, c);
    uint32_t i;
    if (value)
        i = RunEnd(cur.text, cur.pos, cur.end, kValueEnds);
    else if (c == '=' || c == '>' || c == '/' || c == '?')
        i = cur.pos + 1;
    else
        i = RunEnd(cur.text, cur.pos, cur.end, kNameEnds);
    t.length = i - cur.pos;
    t.after = i;
    cur.pos = i;
    return t;
}

bool IsSingle(const wchar_t* text, const AttrToken& t, wchar_t c) {
    // A quoted "=" or ">" is data, so it is not taken for a delimiter.
    return !t.quoted && t.length == 1 && text[t.start] == c;
}

}  // namespace

void ReadAttributes(const wchar_t* text, uint32_t begin, uint32_t end, std::vector<AttributeToken>& out,
                    uint32_t& tag_name_end) {
    out.clear();
    // Gathered a few at a time and then moved into out: one call per batch instead of one per attribute.
    AttributeToken batch[8];
    size_t n = 0;
    AttrCursor cur{text, begin, end};
    tag_name_end = NextAttrToken(cur, false).after;
    for (;;) {
        AttrToken t = NextAttrToken(cur, false);
        if (t.empty() || IsSingle(text, t, '/') || IsSingle(text, t, '>') || IsSingle(text, t, '?')) break;
        if (n == sizeof batch / sizeof batch[0]) {
            out.insert(out.end(), batch, batch + n);
            n = 0;
        }
        AttributeToken& a = batch[n++];
        a = AttributeToken{};
        if (IsSingle(text, t, '=')) {
            // A stray '=' with no name before it: its value is skipped.
            AttrToken v = NextAttrToken(cur, true);
            a.stray = true;
            a.after = v.after;
            continue;
        }
        a.name_start = t.start;
        a.name_length = t.length;
        a.name_quoted = t.quoted;
        // The usual form, name="value", without the general steps (which read it the same way).
        const wchar_t eq_next = cur.pos + 1 < cur.end && text[cur.pos] == '=' ? text[cur.pos + 1] : 0;
        if (!t.quoted && (eq_next == '"' || eq_next == '\'')) {
            ++cur.pos;
            AttrToken value = QuotedToken(cur, eq_next);
            a.has_value = true;
            a.value_quoted = true;
            a.value_plain = value.plain;
            a.value_start = value.start;
            a.value_length = value.length;
            a.after = value.after;
            continue;
        }
        uint32_t saved = cur.pos;
        AttrToken eq = NextAttrToken(cur, false);
        a.has_value = IsSingle(text, eq, '=');
        if (a.has_value) {
            AttrToken value = NextAttrToken(cur, true);
            a.value_quoted = value.quoted;
            a.value_plain = value.plain;
            a.value_start = value.start;
            a.value_length = value.length;
            a.after = value.after;
        } else {
            cur.pos = saved;
            a.value_start = t.start;
            a.value_length = t.length;
            a.after = t.after;
        }
    }
    out.insert(out.end(), batch, batch + n);
}

const AttributeToken* SelectAttribute(const wchar_t* text, const std::vector<AttributeToken>& attributes,
                                      const wchar_t* name, size_t name_len, bool fold) {
    if (!name) return nullptr;
    // The first match wins when a name is repeated. The result points into the vector, so it holds
    // only while the vector is unchanged.
    for (const AttributeToken& a : attributes) {
        if (!a.stray && !a.name_quoted && MatchName(text + a.name_start, a.name_length, name, name_len, fold))
            return &a;
    }
    return nullptr;
}

void FindAttribute(const wchar_t* text, uint32_t begin, uint32_t end, const wchar_t* name, size_t name_len,
                   bool fold, AttributeMatch& match) {
    match = AttributeMatch{};
    std::vector<AttributeToken> attributes;
    ReadAttributes(text, begin, end, attributes, match.tag_name_end);
    const AttributeToken* found = SelectAttribute(text, attributes, name, name_len, fold);
    // A missing attribute goes after the last one; a found one, after those before it.
    size_t before = found ? (size_t)(found - attributes.data()) : attributes.size();
    // In <a b="1" c="2"> scanned from offset 1, the name ends at 2, b at 8 and c at 14. Looking
    // for b gives 2, for c gives 8, and for a missing name 14. Stray entries count too, since they
    // carry an end position.
    match.insert_at = before ? attributes[before - 1].after : match.tag_name_end;
    if (!found) return;
    match.found = true;
    match.name_start = found->name_start;
    match.name_length = found->name_length;
    match.bare = !found->has_value;
    match.quoted = found->value_quoted;
    match.value_start = found->value_start;
    match.value_length = found->value_length;
}

void AddResult(std::wstring& log, const wchar_t* entry, const LogAttr* attrs, size_t count, bool update) {
    // The limit is tested before writing, so the last entry may run past 1000 units. From then on
    // updates are ignored as well.
    if (log.size() >= 1000) return;
    auto value_text = [](const LogAttr& a) {
        if (a.text) return XmlDocument::EscapeText(a.text, -1, XmlDocument::kEscapeQuotes);
        return Int64ToText(a.number);
    };
    // Changes the first entry of that name in place: with <e n="1"/> in the log, n=25 gives <e
    // n="25"/>, and a new m=3 gives <e n="1" m="3"/>. If there is no such entry, one is appended
    // below.
    if (update) {
        std::wstring open = L"<";
        open += entry;
        size_t at = 0;
        for (;;) {
            at = log.find(open, at);
            if (at == std::wstring::npos) break;
            wchar_t next = at + open.size() < log.size() ? log[at + open.size()] : 0;
            // The name must end here, or a search for "tag" would also accept an entry called
            // "tags".
            if (next == ' ' || next == '/') break;
            at += open.size();
        }
        if (at != std::wstring::npos) {
            for (size_t i = 0; i < count; ++i) {
                // Looked up again for each attribute, because the previous replacement or
                // insertion may have moved it.
                size_t close = log.find(L"/>", at);
                if (close == std::wstring::npos) break;
                std::wstring key = L" ";
                key += attrs[i].name;
                key += L"=\"";
                size_t k = log.find(key, at);
                std::wstring v = value_text(attrs[i]);
                // A key found beyond this entry's end belongs to a later entry, so here it counts
                // as missing.
                if (k != std::wstring::npos && k < close) {
                    size_t vstart = k + key.size();
                    // The next quote is taken as the end of the old value, so values must be
                    // stored without raw quotes.
                    size_t vend = log.find(L'"', vstart);
                    log.replace(vstart, vend - vstart, v);
                } else {
                    log.insert(close, key + v + L"\"");
                }
            }
            return;
        }
    }
    log += L'<';
    log += entry;
    for (size_t i = 0; i < count; ++i) {
        log += L' ';
        log += attrs[i].name;
        log += L"=\"";
        log += value_text(attrs[i]);
        log += L'"';
    }
    log += L"/>";
}

void AddNodeMessages(std::wstring& log, const Node& node) {
    // Indexed directly by the error and construct values, so both tables must keep the order of
    // their enums.
    static const wchar_t* const kErrorNames[] = {
        L"first_tag_syntax", L"exclamation_tag_syntax", L"doctype_tag_syntax", L"comment_tag_syntax",
        L"cdata_section_syntax", L"unterminated_tag_syntax"};
    static const wchar_t* const kConstructNames[] = {
        L"start_tag", L"end_tag", L"cdata_section", L"processing_instruction", L"comment", L"document_type",
        L"tag"};
    for (uint32_t i = 0; i < node.message_count; ++i) {
        const NodeMessage& m = node.messages[i];
        bool seen = false;
        // Only the first message of each error kind is logged for a node; later ones are skipped
        // even if their offsets differ.
        for (uint32_t j = 0; j < i; ++j) seen = seen || node.messages[j].error == m.error;
        if (seen) continue;
        if (m.error == kUnterminatedTagSyntax) {
            AddResult(log, kErrorNames[m.error],
                      {LogAttr(L"type", kConstructNames[m.construct]), LogAttr(L"offset", (long long)m.offset)});
        } else {
            AddResult(log, kErrorNames[m.error], {LogAttr(L"offset", (long long)m.offset)});
        }
    }
}

}  // namespace xml_scan
