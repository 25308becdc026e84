// XmlDocument: the index, the parser, navigation and reading.
#include "text/xml_document.h"

#include <cstdlib>
#include <cwchar>
#include <new>

#include "text/xml_open_names.h"
#include "text/xml_scanner.h"
#include "text/xml_tokenizer.h"

using namespace xml_scan;

// One element on the parse stack: its record and its tag name in the text.
struct XmlDocument::OpenElement {
    uint32_t record;
    uint32_t name_offset;
    uint32_t name_length;
};


// Even a document without text owns record 0, which stands for the document itself, so that
// IsWellFormed and the navigation can read Rec(0) at any time.
XmlDocument::XmlDocument() { ResetIndex(0); }

XmlDocument::XmlDocument(const wchar_t* text) {
    ResetIndex(0);
    SetText(text);
}

XmlDocument::XmlDocument(const std::wstring& text) {
    ResetIndex(0);
    SetText(text);
}

XmlDocument::~XmlDocument() { ReleaseIndex(); }

// The segments come from malloc and realloc, hence free. Afterwards not even record 0 exists:
// ResetIndex has to run before Rec is used again.
void XmlDocument::ReleaseIndex() {
    for (XmlElementRecord* s : m_segments) std::free(s);
    m_segments.clear();
    m_segments.shrink_to_fit();
    m_capacity = 0;
    m_count = 0;
}

// Raises the capacity to at least n. Full segments stay where they are, but the partial last one
// may move, so a reference from Rec does not outlive a call that grows the index. With a segment
// size of 1024, going from 1000 to 3000 would stretch the last segment to 1024, then add segments
// of 1024 and 952 records.
void XmlDocument::ReserveRecords(uint32_t n) {
    while (m_capacity < n) {
        uint32_t in_last = m_capacity & (kSegmentSize - 1);
        if (m_capacity == (uint32_t)m_segments.size() * kSegmentSize) {
            // Every segment is full: add one, at most a whole segment.
            uint32_t want = n - m_capacity < kSegmentSize ? n - m_capacity : kSegmentSize;
            // Room in the vector comes before the malloc: push_back then cannot throw and leak the
            // new block.
            if (m_segments.size() == m_segments.capacity()) m_segments.reserve(2 * (m_segments.size() + 1) + 4);
            void* p = std::malloc((size_t)want * sizeof(XmlElementRecord));
            if (!p) throw std::bad_alloc();
            m_segments.push_back(static_cast<XmlElementRecord*>(p));
            m_capacity += want;
        } else {
            // Grow the partial last segment, up to its boundary.
            uint32_t base = m_capacity - in_last;
            uint32_t want = n - base < kSegmentSize ? n - base : kSegmentSize;
            void* p = std::realloc(m_segments.back(), (size_t)want * sizeof(XmlElementRecord));
            // A failed realloc leaves the old block alive and still listed in m_segments, with
            // m_capacity unchanged, so the index stays usable and is freed as usual.
            if (!p) throw std::bad_alloc();
            m_segments.back() = static_cast<XmlElementRecord*>(p);
            m_capacity = base + want;
        }
    }
}

// Asks for more than one record at a time: a full index of 10 grows to 18, one of 100 to 150.
void XmlDocument::MakeRoomForRecord() {
    if (m_count < m_capacity) return;
    // Grow by half, and by a few records at least so that small counts make progress.
    ReserveRecords(m_count + (m_count / 2 < 8 ? 8 : m_count / 2));
}

// The new record holds whatever malloc left there, so the caller has to set every field. Take
// references from Rec after this call, not before, as it may move the last segment.
uint32_t XmlDocument::NewRecord() {
    MakeRoomForRecord();
    return m_count++;
}

// Drops every record and starts again with the document record alone. m_text must already hold its
// new value, because record 0 takes its length from it. records is only a guess at the number of
// elements to come.
void XmlDocument::ResetIndex(size_t records) {
    ReleaseIndex();
    ReserveRecords((uint32_t)(records + 8));
    m_count = 1;
    m_deleted = 0;
    Rec(0) = XmlElementRecord{};
    Rec(0).length = (uint32_t)m_text.size();
    m_parent = m_current = m_child = 0;
    m_node_type = 0;
    m_tail = 0;
    // 0 marks the attribute cache as empty. Without this, a record number used again for the new
    // text would be given the attributes of the old one.
    m_attributes_of = 0;
}

// Position 0 gives the document record. Only the range is checked, not IsLive, and the pointer
// holds only until the index grows or is reset.
const XmlElementRecord* XmlDocument::GetRecord(int position) const {
    if (position < 0 || (uint32_t)position >= m_count) return nullptr;
    return &Rec((uint32_t)position);
}

bool XmlDocument::SetText(const wchar_t* text) {
    if (Streaming()) return false;
    m_log.clear();
    if (!text) {
        // Swapping with an empty string gives the memory back, which clear() need not do.
        std::wstring().swap(m_text);
        ResetIndex(0);
        return false;
    }
    try {
        m_text.assign(text);
    } catch (const std::bad_alloc&) {
        // When the copy fails the text is left empty, and ParseText then returns false with an
        // empty document instead of throwing.
        std::wstring().swap(m_text);
    }
    return ParseText();
}

// Unlike the pointer overload, this one copies the whole string, including anything after an
// embedded NUL.
bool XmlDocument::SetText(const std::wstring& text) {
    if (Streaming()) return false;
    m_log.clear();
    try {
        m_text = text;
    } catch (const std::bad_alloc&) {
        std::wstring().swap(m_text);
    }
    return ParseText();
}

bool XmlDocument::SetText(std::wstring&& text) {
    if (Streaming()) return false;
    m_log.clear();
    m_text = std::move(text);
    return ParseText();
}

// Without memory for the index the document is left empty.
bool XmlDocument::ParseText() {
    try {
        return Parse();
    } catch (const std::bad_alloc&) {
        // The text goes first: ResetIndex reads its size for record 0, and needs memory itself for
        // a few records.
        std::wstring().swap(m_text);
        ResetIndex(0);
        return false;
    }
}

// Needs exactly one top-level element besides a clear kElemIllFormed flag: an empty text and
// "<a/><b/>" both give false.
bool XmlDocument::IsWellFormed() const {
    const XmlElementRecord& doc = Rec(0);
    return !(doc.flags & kElemIllFormed) && doc.first_child && !Rec(doc.first_child).next_sibling;
}

// Closes stack[from..] as unended (their end tags are missing). The result is the one the step-by-step rule
// gives (innermost first, each element's children becoming its following siblings), reached in one pass:
// each open element is the last child of the one before, so the children of all of them line up after the
// outermost under its parent, and every child is re-parented once.
void XmlDocument::CloseUnended(std::vector<OpenElement>& stack, size_t from, uint32_t offset2, uint32_t root) {
    Rec(root).flags |= kElemIllFormed;
    const wchar_t* t = m_text.c_str();
    for (size_t d = stack.size(); d-- > from;) {
        // The cap bounds only the log; the tree below is still put right for every element.
        if (m_log.size() >= 1000) break;
        const OpenElement& o = stack[d];
        std::wstring name(t + o.name_offset, o.name_length);
        AddResult(m_log, L"unended_start_tag",
                  {LogAttr(L"tagname", name), LogAttr(L"offset", (long long)Rec(o.record).start),
                   LogAttr(L"offset2", (long long)offset2)});
    }
    // With from 0 this is record 0, so the elements and their children end up at the top level.
    // Levels are not touched here; Parse sets them once at its end.
    uint32_t parent = Rec(stack[from].record).parent;
    uint32_t bad = 0;
    for (size_t d = from; d < stack.size(); ++d) {
        uint32_t u = stack[d].record;
        XmlElementRecord& e = Rec(u);
        // The bad content now lies directly in the parent, so the flag moves there with it.
        bad |= e.flags & kElemBadContent;
        e.flags = (e.flags & ~kElemBadContent) | kElemUnended;
        // An unended element shrinks to its start tag. For "<a><b><c><d/></a>", b and c are closed
        // this way and a is left with the children b, c and d, in text order.
        e.length = e.start_tag_length;
        e.end_tag_length = 0;
        uint32_t first = e.first_child;
        if (!first) continue;
        e.first_child = 0;
        // The sibling chain is circular backwards only: the first child's prev_sibling names the
        // last child, while the last child's next_sibling is 0. kElemFirstChild tells the two
        // meanings of prev_sibling apart.
        uint32_t last = Rec(first).prev_sibling;
        for (uint32_t c = first; c; c = Rec(c).next_sibling) Rec(c).parent = parent;
        // u is the last child of parent: its children follow it.
        Rec(first).flags &= ~kElemFirstChild;
        Rec(first).prev_sibling = u;
        Rec(u).next_sibling = first;
        // The parent's first child exists, since stack[from] is one of its children; it has to
        // name the new last child, or the next element appended would be linked into the middle.
        Rec(Rec(parent).first_child).prev_sibling = last;
    }
    Rec(parent).flags |= bad;
}

// Builds the index in one pass over the tokenizer's nodes. Each start tag gets a record under the
// innermost open element, and an end tag completes the record it matches. "<a><b/></a>" gives
// record 1 with start 0, length 11, start tag 3 and end tag 4, and record 2 with start 3, length 4
// and parent 1.
bool XmlDocument::Parse() {
    // A record per 64 units up front: room never written is never touched, and a denser text grows the
    // index a segment at a time, so full segments are never copied. (Counting the '<' first would cost a
    // pass over the whole text.)
    const wchar_t* t = m_text.c_str();
    const size_t size = m_text.size();
    ResetIndex(size / 64);
    // Comes after ResetIndex, so that an empty text still leaves a valid record 0. It returns
    // false without a log entry.
    if (m_text.empty()) return false;
    const bool fold = Fold();
    std::vector<OpenElement> stack;
    stack.reserve(7);
    // Filled only when an end tag misses the innermost element (lone or misnested end tags), and kept from
    // then on, so that a stream of unmatched end tags against a deep stack stays linear.
    OpenNameIndex names(fold);
    bool indexed = false;
    // The record of the innermost open element, 0 outside any; it has to follow every change of
    // the stack.
    uint32_t open = 0;
    bool moved_children = false;
    Node node;
    XmlTokenizer cursor(t, m_flags, 0, t + size);
    uint32_t pos = 0;
    uint32_t open_end = 0;  // start of a node that ran to the end unterminated
    bool ends_open = false;
    for (;;) {
        if (!cursor.NextNode(node)) break;
        pos = cursor.Next();
        // Cleared for each node, so in the end it tells only whether the last node was
        // unterminated.
        ends_open = false;
        for (uint32_t k = 0; k < node.message_count; ++k) {
            if (node.messages[k].error == kUnterminatedTagSyntax) {
                ends_open = true;
                open_end = node.start;
            }
        }
        if (node.type == kNodeStartTag) {
            // NewRecord comes before both references below, since it may move the segment they
            // point into.
            uint32_t r = NewRecord();
            XmlElementRecord& e = Rec(r);
            e.start = node.start;
            // Covers only the start tag for now; the matching end tag extends it. CloseUnended
            // relies on start_tag_length to go back to this state.
            e.length = node.length;
            e.start_tag_length = node.length;
            e.end_tag_length = 0;
            e.flags = 0;
            e.level = (uint32_t)stack.size();
            e.parent = open;
            e.first_child = 0;
            e.next_sibling = 0;
            XmlElementRecord& p = Rec(open);
            if (!p.first_child) {
                p.first_child = r;
                e.flags |= kElemFirstChild;
                // An only child is also the last one, so it names itself.
                e.prev_sibling = r;
            } else {
                // The last child is found through the first one, so appending takes the same time
                // however many siblings there are.
                uint32_t last = Rec(p.first_child).prev_sibling;
                Rec(last).next_sibling = r;
                Rec(p.first_child).prev_sibling = r;
                e.prev_sibling = last;
            }
            // An empty-element tag is complete at once and never reaches the stack. It keeps
            // end_tag_length 0 without kElemUnended, which is how IsEmptyElementTag knows it.
            if (!node.empty_element) {
                OpenElement o{r, node.start + 1, TokenLength(t + node.start + 1)};
                stack.push_back(o);
                // Once filled, names has to mirror the stack entry for entry, because
                // FindInnermost's result is used as a stack position.
                if (indexed) names.Push(t + o.name_offset, o.name_length);
                open = r;
            }
        } else if (node.type == kNodeEndTag) {
            uint32_t nl;
            uint32_t ns = EndTagName(t, node, nl);
            size_t depth = OpenNameIndex::npos;
            if (!stack.empty()) {
                const OpenElement& top = stack.back();
                // In well-nested text the end tag matches the innermost element, so one comparison
                // settles it and the name index is never built.
                if (MatchName(t + ns, nl, t + top.name_offset, top.name_length, fold)) {
                    depth = stack.size() - 1;
                } else {
                    if (!indexed) {
                        for (const OpenElement& e : stack) names.Push(t + e.name_offset, e.name_length);
                        indexed = true;
                    }
                    depth = names.FindInnermost(t + ns, nl);
                }
            }
            // No open element has this name: the end tag closes nothing and the tree stays as it
            // is, but the document and the element around the tag are marked.
            if (depth == OpenNameIndex::npos) {
                Rec(0).flags |= kElemIllFormed;
                Rec(open).flags |= kElemBadContent;
                if (m_log.size() < 1000)
                    AddResult(m_log, L"lone_end_tag",
                              {LogAttr(L"tagname", std::wstring(t + ns, nl)),
                               LogAttr(L"offset", (long long)node.start)});
                continue;
            }
            XmlElementRecord& e = Rec(stack[depth].record);
            e.length = node.start + node.length - e.start;
            e.end_tag_length = node.length;
            // The elements opened inside the matched one lack their end tags. In "<a><b></a>", a
            // is closed with length 10 and b becomes unended. This has to happen before the pops,
            // as CloseUnended reads those stack entries.
            if (depth + 1 < stack.size()) {
                CloseUnended(stack, depth + 1, ns, 0);
                moved_children = true;
            }
            while (stack.size() > depth) {
                if (indexed) names.Pop();
                stack.pop_back();
            }
            open = stack.empty() ? 0 : stack.back().record;
        } else if (node.type == kNodeBadMarkup) {
            Rec(0).flags |= kElemIllFormed;
            Rec(open).flags |= kElemBadContent;
            AddNodeMessages(m_log, node);
        }
    }
    // Elements still open at the end of the text are unended as well. From position 0 on they and
    // their children all move to the top level: "<a><b>" ends with two top-level elements of level
    // 0.
    if (!stack.empty()) {
        CloseUnended(stack, 0, (uint32_t)m_text.size(), 0);
        moved_children = true;
    }
    if (moved_children) {
        // Children that moved up keep their depth in the tree: a parent always precedes its children in
        // the index, so one pass in index order sets every level.
        for (uint32_t i = 1; i < m_count; ++i) {
            XmlElementRecord& e = Rec(i);
            e.level = e.parent ? Rec(e.parent).level + 1 : 0;
        }
    }
    // The units at the end that belong to no finished node. An unterminated last node counts from
    // its start: if "<b" at 4 ends a text of 6 units, the tail is 2, not 0.
    m_tail = (uint32_t)m_text.size() - (ends_open ? open_end : pos);
    XmlElementRecord& doc = Rec(0);
    doc.length = (uint32_t)m_text.size();
    if (!doc.first_child)
        AddResult(m_log, L"no_root_element");
    else if (Rec(doc.first_child).next_sibling)
        AddResult(m_log, L"root_has_sibling");
    return IsWellFormed();
}

// -------------------------------------------------------------------------------------------------------
// Navigation

uint32_t XmlDocument::TagNameLength(uint32_t i) const { return TokenLength(m_text.c_str() + Rec(i).start + 1); }

// The document record has no end tag either, so 0 is ruled out first. An unended element also has
// end_tag_length 0 and is told apart by its flag.
bool XmlDocument::IsEmptyElementTag(uint32_t i) const {
    const XmlElementRecord& e = Rec(i);
    return i && !e.end_tag_length && !(e.flags & kElemUnended);
}

namespace {

// Path syntax of FindElement: segments separated by '/', each a name optionally followed by one predicate
// ("[n]", "[@attr]", "[@attr=value]", "[name]"); the path may end with "/@attr".
bool IsPathNameChar(wchar_t c) { return c && c != ' ' && c != '=' && c != '/' && c != '[' && c != ']'; }

bool SkipPathName(const wchar_t*& p) {
    const wchar_t* s = p;
    while (IsPathNameChar(*p)) ++p;
    return p != s;
}

// Checks the syntax only and does not look at the document. "a/b[2]/@id" and "a[@k='x/y']" pass;
// "/a", "a/", "a[0]" and a lone "@id" do not.
bool IsValidPath(const wchar_t* p) {
    if (*p == '/') return false;
    bool first = true;
    for (;;) {
        if (*p == '@') {
            ++p;
            // An attribute needs at least one segment before it and must end the path.
            return !first && SkipPathName(p) && !*p;
        }
        if (!SkipPathName(p)) return false;
        if (*p == '[') {
            ++p;
            if (*p >= '1' && *p <= '9') {
                while (*p >= '0' && *p <= '9') ++p;
            } else if (*p == '@') {
                ++p;
                if (!SkipPathName(p)) return false;
                if (*p == '=') {
                    ++p;
                    if (*p == '"' || *p == '\'') {
                        wchar_t q = *p++;
                        while (*p && *p != q) ++p;
                        if (!*p) return false;
                        ++p;
                    } else {
                        while (*p && *p != ']') ++p;
                    }
                }
            } else if ((*p >= '0' && *p <= '9') || !SkipPathName(p)) {
                return false;
            }
            if (*p != ']') return false;
            ++p;
        }
        if (!*p) return true;
        if (*p != '/') return false;
        ++p;
        if (!*p) return false;
        first = false;
    }
}

}  // namespace

// Moves to the next sibling of that name, or to the parent's first matching child when there is no
// current element. A null or empty name matches any element. When nothing is found the position
// stays as it was, and the search does not wrap around.
bool XmlDocument::FindSibling(const wchar_t* name) {
    if (Streaming()) return false;
    const wchar_t* t = m_text.c_str();
    size_t name_len = name ? wcslen(name) : 0;
    uint32_t c = m_current ? Rec(m_current).next_sibling : Rec(m_parent).first_child;
    for (; c; c = Rec(c).next_sibling) {
        if (name_len && !MatchName(t + Rec(c).start + 1, TagNameLength(c), name, name_len, Fold())) continue;
        m_current = c;
        // Forgetting the child makes the next FindElement start at the new element's first child.
        m_child = 0;
        m_node_type = 1;
        return true;
    }
    return false;
}

// Finds the next matching child of the current element, going on after the last child found. In
// "<r><a/><b/><a/></r>" repeated calls for "a" give records 2 and 4, then false with the child
// still at 4.
bool XmlDocument::FindElement(const wchar_t* name) {
    if (Streaming()) return false;
    // Without a current element the first one under the parent is taken, and stays current even
    // when the search below fails.
    if (!m_current && !FindSibling(nullptr)) return false;
    size_t name_len = name ? wcslen(name) : 0;
    if (name_len && !IsValidPath(name)) return false;
    const wchar_t* t = m_text.c_str();
    uint32_t c = m_child ? Rec(m_child).next_sibling : Rec(m_current).first_child;
    const bool exact = name_len && !Fold();
    for (; c; c = Rec(c).next_sibling) {
        // A tag name is never empty, so an exact match needs the first units equal.
        if (exact && t[Rec(c).start + 1] != name[0]) continue;
        if (name_len && !MatchName(t + Rec(c).start + 1, TagNameLength(c), name, name_len, Fold())) continue;
        m_child = c;
        m_parent = Rec(m_current).parent;
        m_node_type = 1;
        return true;
    }
    return false;
}

// Shifts the position one level down. It succeeds without a chosen child too: the current element
// is then 0, and FindSibling starts at the first child.
bool XmlDocument::EnterElement() {
    if (Streaming() || !m_current || m_node_type != 1) return false;
    m_parent = m_current;
    m_current = m_child;
    m_child = 0;
    m_node_type = m_current ? 1 : 0;
    return true;
}

bool XmlDocument::LeaveElement() {
    if (Streaming() || !m_parent) return false;
    // The element just left becomes the chosen child, so a following FindElement goes on after it.
    m_child = m_current;
    m_current = m_parent;
    m_parent = Rec(m_current).parent;
    m_node_type = 1;
    return true;
}

// Restores a position such as one read earlier. Each of the three may be 0, otherwise it must be
// live, and the parent links have to agree. Everything is checked before anything is set, so -1
// leaves the position alone; 0 is a success without a current element.
int XmlDocument::MoveTo(int parent, int current, int child) {
    auto valid = [this](int p) { return p == 0 || (p > 0 && IsLive((uint32_t)p)); };
    if (Streaming() || !valid(parent) || !valid(current) || !valid(child)) return -1;
    if (current && Rec((uint32_t)current).parent != (uint32_t)parent) return -1;
    if (child && Rec((uint32_t)child).parent != (uint32_t)current) return -1;
    m_parent = (uint32_t)parent;
    m_current = (uint32_t)current;
    m_child = (uint32_t)child;
    m_node_type = current ? 1 : 0;
    return current;
}

// -------------------------------------------------------------------------------------------------------
// Reading

const std::vector<AttributeToken>& XmlDocument::AttributesOf(uint32_t record) const {
    // The tokens of one record are kept, so reading several attributes of an element scans its tag
    // once. The returned list is overwritten when another record is asked for. record must not be
    // 0, which means an empty cache.
    if (m_attributes_of != record) {
        const XmlElementRecord& e = Rec(record);
        uint32_t tag_name_end;
        // Emptied before the scan and set after it: should the scan throw, a half-filled list is
        // not taken for the record's attributes.
        m_attributes_of = 0;
        XmlTokenizer(m_text.c_str(), m_flags).ReadAttributes(e.start + 1, e.start + e.start_tag_length, m_attributes,
                                                             tag_name_end);
        m_attributes_named = true;
        for (const AttributeToken& a : m_attributes) m_attributes_named &= !a.stray && !a.name_quoted;
        m_attributes_of = record;
    }
    return m_attributes;
}

// The result tells a missing attribute from an empty one; the overload that returns the string
// gives an empty text for both.
bool XmlDocument::GetAttribute(const wchar_t* name, std::wstring& value) const {
    value.clear();
    if (Streaming() || !m_current || m_node_type != 1 || !IsLive(m_current) || !name || !*name) return false;
    const AttributeToken* a = SelectAttribute(m_text.c_str(), AttributesOf(m_current), name, wcslen(name), Fold());
    if (!a) return false;
    if (a->value_plain)
        value.append(m_text.c_str() + a->value_start, a->value_length);
    else
        AppendDecoded(value, m_text.c_str() + a->value_start, a->value_length);
    return true;
}

std::wstring XmlDocument::GetAttribute(const wchar_t* name) const {
    std::wstring value;
    GetAttribute(name, value);
    return value;
}

std::wstring XmlDocument::GetTagName(int position) const {
    std::wstring name;
    GetTagName(position, name);
    return name;
}

bool XmlDocument::GetTagName(int position, std::wstring& name) const {
    if (Streaming() || position <= 0 || !IsLive((uint32_t)position)) {
        name.clear();
        return false;
    }
    name.clear();
    name.append(m_text.c_str() + Rec((uint32_t)position).start + 1, TagNameLength((uint32_t)position));
    return true;
}

bool XmlDocument::GetAttributeAt(int index, std::wstring& name, std::wstring& value) const {
    name.clear();
    value.clear();
    if (Streaming() || index < 0 || !m_current || m_node_type != 1 || !IsLive(m_current)) return false;
    const wchar_t* t = m_text.c_str();
    const std::vector<AttributeToken>& all = AttributesOf(m_current);
    // Usually every attribute has a name, and the index-th is the one.
    const AttributeToken* a = (size_t)index < all.size() && m_attributes_named ? &all[(size_t)index] : nullptr;
    // Stray tokens and quoted names are passed over without using up the index, since index-- is
    // reached only for the others. For named, stray, named, index 1 picks the third token.
    if (!m_attributes_named) {
        for (const AttributeToken& each : all) {
            if (each.stray || each.name_quoted || index--) continue;
            a = &each;
            break;
        }
    }
    if (!a) return false;
    name.append(t + a->name_start, a->name_length);
    if (a->value_plain)
        value.append(t + a->value_start, a->value_length);
    else
        AppendDecoded(value, t + a->value_start, a->value_length);
    return true;
}

// False means that the position is no live element. An element with children, an unended one and
// an empty one all give true with an empty text.
bool XmlDocument::GetNodeText(int position, std::wstring& text) const {
    text.clear();
    if (Streaming() || position <= 0 || !IsLive((uint32_t)position)) return false;
    const XmlElementRecord& e = Rec((uint32_t)position);
    if (e.start_tag_length == e.length || e.first_child) return true;
    uint32_t begin = e.start + e.start_tag_length;
    uint32_t end = e.start + e.length - e.end_tag_length;
    if (end <= begin) return true;
    const wchar_t* t = m_text.c_str();
    // Mostly plain text: one search tells both whether it holds markup and whether it needs decoding.
    const wchar_t* mark = FindUnit(t + begin, t + end, '<', '&');
    if (mark == t + end) {
        text.append(t + begin, end - begin);
        return true;
    }
    // The first mark is a reference, but markup may still follow it; only when none does can the
    // whole range be decoded in one go.
    if (*mark == '&' && FindUnit(mark, t + end, '<', '<') == t + end) {
        AppendDecoded(text, t + begin, end - begin);
        return true;
    }
    Node node;
    for (XmlTokenizer cursor(t, m_flags, begin); cursor.Next() < end && cursor.NextNode(node);) {
        uint32_t node_end = node.start + node.length < end ? node.start + node.length : end;
        if (node.type == kNodeText) {
            AppendDecoded(text, t + node.start, node_end - node.start);
        } else if (node.type == kNodeCData && node_end >= node.start + 12) {
            // The opening mark takes 9 units and the closing one 3: "<![CDATA[ab]]>" has 14 units
            // and gives 2. References inside a CDATA section are not decoded.
            text.append(t + node.start + 9, node_end - node.start - 12);
        }
    }
    return true;
}

// Gives the element's text and empties the document, even when the position is not an element;
// only while streaming is nothing discarded. Plain content reuses the document's own buffer
// instead of a copy.
bool XmlDocument::TakeNodeText(int position, std::wstring& text) {
    text.clear();
    if (Streaming()) return false;
    const bool element = position > 0 && IsLive((uint32_t)position);
    if (element) {
        const XmlElementRecord& e = Rec((uint32_t)position);
        const uint32_t begin = e.start + e.start_tag_length;
        const uint32_t end = e.start + e.length - e.end_tag_length;
        const wchar_t* t = m_text.c_str();
        if (e.start_tag_length != e.length && !e.first_child && end > begin &&
            FindUnit(t + begin, t + end, '<', '<') == t + end) {
            // The end is cut before the front, because both offsets count from the start of the
            // full text. From here until SetText(nullptr) the index no longer fits m_text.
            m_text.resize(end);
            m_text.erase(0, begin);
            m_text.resize(DecodeReferences(m_text.data(), m_text.data(), m_text.size()));
            text.swap(m_text);
        } else {
            GetNodeText(position, text);
        }
    }
    SetText(nullptr);
    return element;
}

std::wstring XmlDocument::GetNodeText(int position) const {
    std::wstring text;
    GetNodeText(position, text);
    return text;
}

// -------------------------------------------------------------------------------------------------------
// Text helpers

namespace {

bool IsRefStart(wchar_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '#' || c == '_' || c == ':' || c >= 0x80;
}
bool IsRefChar(wchar_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == ':' || c == '_' || c >= 0x80;
}

// Length of a reference "&...;" at text, 0 when there is none.
size_t ReferenceLength(const wchar_t* text, size_t avail) {
    // The shortest reference has three units, such as "&a;". Only the form is tested, not whether
    // the name is known, and a blank or the end of the text before the semicolon gives 0.
    if (avail < 3 || !IsRefStart(text[1])) return 0;
    for (size_t i = 2; i < avail; ++i) {
        if (text[i] == ';') return i + 1;
        if (!IsRefChar(text[i])) return 0;
    }
    return 0;
}

}  // namespace

// Copies unchanged characters in runs and puts a reference in place of each special one. A
// negative length means up to the NUL, and a null text gives an empty result.
std::wstring XmlDocument::EscapeText(const wchar_t* text, int length, int flags) {
    std::wstring out;
    if (!text) return out;
    size_t len = length < 0 ? wcslen(text) : (size_t)length;
    out.reserve(len + len / 10 + 7);
    const bool quotes = (flags & kEscapeQuotes) != 0;
    size_t run = 0;  // start of the run of characters copied as they are
    for (size_t i = 0; i < len; ++i) {
        const wchar_t* ref = nullptr;
        size_t ref_len = 0;
        switch (text[i]) {
        case '<': ref = L"&lt;"; break;
        case '>': ref = L"&gt;"; break;
        case '&':
            if ((flags & kKeepReferences) && (ref_len = ReferenceLength(text + i, len - i)) != 0) {
                // Steps to the semicolon without ending the run, so the reference is copied as it
                // stands. With kKeepReferences "&lt;" stays the same; without it, it becomes
                // "&amp;lt;".
                i += ref_len - 1;
                continue;
            }
            ref = L"&amp;";
            break;
        case '\'': if (quotes) ref = L"&apos;"; break;
        case '"': if (quotes) ref = L"&quot;"; break;
        default: break;
        }
        if (!ref) continue;
        out.append(text + run, i - run);
        out += ref;
        run = i + 1;
    }
    out.append(text + run, len - run);
    return out;
}

// A null text gives an empty section.
std::wstring XmlDocument::CDataForm(const wchar_t* text) {
    std::wstring out = L"<![CDATA[";
    if (text) {
        for (const wchar_t* p = text; *p; ++p) {
            // The closing mark cannot stand inside a section, so it is split over two: the
            // brackets end the first and ">" opens the second. The tests stop at the NUL, so
            // nothing after it is read.
            if (p[0] == ']' && p[1] == ']' && p[2] == '>') {
                out += L"]]]]><![CDATA[>";
                p += 2;
            } else {
                out += *p;
            }
        }
    }
    out += L"]]>";
    return out;
}
