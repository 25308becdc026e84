// XmlDocument editing: every change replaces one range of the text, then the index follows the edit (the
// elements after the edit move, the ancestors grow) without parsing again.
#include <cwchar>

#include "text/xml_document.h"
#include "text/xml_scanner.h"
#include "text/xml_tokenizer.h"

using namespace xml_scan;

namespace {

// A name that scans back as the same tag name.
bool IsValidElementName(const wchar_t* name) {
    // The token must span the whole string: a name whose scan stops early would write a tag that
    // reads back under a shorter name. Null is refused before anything is dereferenced.
    return name && IsNameStart(name[0]) && TokenLength(name) == wcslen(name);
}

// An attribute name that the attribute scan reads back as one token.
bool IsValidAttributeName(const wchar_t* name) {
    // Looser than the element name test: the first character gets no check of its own, only
    // delimiters are refused.
    if (!name || !*name) return false;
    for (const wchar_t* p = name; *p; ++p)
        if (IsDelimiter(*p)) return false;
    return true;
}

}  // namespace

// Changes the text alone. The index is stale until the caller runs ShiftIndex with the same
// offset, and pointers taken from m_text.c_str() earlier must not be used afterwards.
void XmlDocument::ReplaceText(uint32_t offset, uint32_t removed, const std::wstring& inserted) {
    size_t new_length = m_text.size() - removed + inserted.size();
    // Growing by half again plus 128 units keeps a run of small edits from reallocating each time:
    // a new length of 1000 reserves 1628. The reserve comes first, so a failed allocation leaves
    // text and index as they were.
    if (m_text.capacity() < new_length) m_text.reserve(new_length + new_length / 2 + 128);
    m_text.replace(offset, removed, inserted);
    m_attributes_of = 0;
}

// Elements starting at or after offset move by diff (except skip, a record just linked in); grow_from and
// its ancestors up to record 0 grow by diff.
void XmlDocument::ShiftIndex(uint32_t offset, int64_t diff, uint32_t grow_from, uint32_t skip) {
    // Unsigned arithmetic is modulo 2^32, so adding d also subtracts: for diff -3, d is 0xFFFFFFFD
    // and a start of 10 becomes 7.
    const uint32_t d = (uint32_t)diff;  // wraps for a negative difference
    // Segments may hold capacity beyond the last record: the walk ends at the record count.
    for (uint32_t base = 0; base < m_count; base += kSegmentSize) {
        XmlElementRecord* seg = m_segments[base >> kSegmentShift];
        const uint32_t n = m_count - base < kSegmentSize ? m_count - base : kSegmentSize;
        // Record 0 spans the whole document, so its start stays put; only its length changes, in
        // the loop below.
        for (uint32_t k = base ? 0 : 1; k < n; ++k) {
            XmlElementRecord& e = seg[k];
            // An element starting exactly at offset moves too, because an insertion there pushes
            // it along. An ancestor being edited starts before offset and stays. Removed records
            // keep their old offsets.
            if (e.start >= offset && !(e.flags & kElemDeleted) && base + k != skip) e.start += d;
        }
    }
    for (uint32_t a = grow_from;; a = Rec(a).parent) {
        Rec(a).length += d;
        if (!a) break;
    }
}

// Looks only at the first node of the text. An existing declaration gets its encoding value
// replaced, completed or added; without one, a whole declaration of 40 units goes in at offset 0.
// The undo data is filled only on success.
bool XmlDocument::DeclareUtf8(TextEdit& undo) {
    const wchar_t* t = m_text.c_str();
    uint32_t offset = 0, removed = 0;
    std::wstring inserted;
    Node node;
    XmlTokenizer cursor(t, XmlTokenizer::kIgnoreCase);
    cursor.NextNode(node);
    if (node.type == kNodeProcessingInstruction && MatchName(t + 2, TokenLength(t + 2), L"xml", 3, true)) {
        AttributeMatch m;
        cursor.FindAttribute(2, node.length, L"encoding", 8, m);
        if (m.found && !m.bare) {
            // A quoted value is replaced together with both quotes: for encoding="latin1" the
            // range begins at the opening quote and covers 6 + 2 units.
            offset = m.quoted ? m.value_start - 1 : m.value_start;
            removed = m.value_length + (m.quoted ? 2 : 0);
            if (offset + removed > node.length) --removed;  // a quote left open at the end of the declaration
            inserted = L"\"utf-8\"";
        } else if (m.found) {
            offset = m.name_start + m.name_length;
            inserted = L"=\"utf-8\"";
        } else {
            offset = m.insert_at;
            inserted = L" encoding=\"utf-8\"";
        }
    } else {
        inserted = L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
    }
    // The declaration must then name UTF-8 to the loader; otherwise the text is left as it is.
    std::wstring head = m_text.substr(0, offset) + inserted + m_text.substr(offset + removed, 1024);
    if (CharsetToCodePage(GetDeclaredEncoding(head.c_str()).c_str()) != 65001) return false;
    undo.offset = offset;
    undo.inserted = (uint32_t)inserted.size();
    undo.removed = m_text.substr(offset, removed);
    ReplaceText(offset, removed, inserted);
    // The declaration lies outside every element, so only record 0 grows while the elements behind
    // it move.
    ShiftIndex(offset, (int64_t)inserted.size() - removed, 0, 0);
    return true;
}

// Swaps the two sides of the edit and shifts the index back. The stored offset is absolute, so
// this holds only while no other edit has been made since DeclareUtf8.
void XmlDocument::UndoEdit(const TextEdit& edit) {
    ReplaceText(edit.offset, edit.inserted, edit.removed);
    ShiftIndex(edit.offset, (int64_t)edit.removed.size() - edit.inserted, 0, 0);
}

// Collects one or two possible edits, tries each on a copy of the start tag, and applies the first
// that reads back correctly. If none does, the result is false and the document is unchanged.
bool XmlDocument::SetAttribute(const wchar_t* name, const wchar_t* value) {
    if ((m_flags & kReadStream) || !m_current || m_node_type != 1 || !IsLive(m_current) || !IsValidAttributeName(name)) return false;
    const uint32_t cur = m_current;
    const XmlElementRecord& e = Rec(cur);
    const wchar_t* t = m_text.c_str();
    const uint32_t tag_end = e.start + e.start_tag_length;
    AttributeMatch m;
    FindAttribute(t, e.start + 1, tag_end, name, wcslen(name), Fold(), m);
    std::wstring quoted = L"\"" + EscapeText(value, -1, kEscapeQuotes) + L"\"";

    struct Edit {
        uint32_t offset, removed;
        std::wstring text;
    };
    Edit candidates[2];
    size_t n = 0;
    if (m.found && !m.bare) {
        // The range starts at the opening quote, since the new text brings its own pair: for a="x"
        // it covers three units. An unquoted value is replaced alone.
        uint32_t at = m.quoted ? m.value_start - 1 : m.value_start;
        uint32_t removed = m.value_length + (m.quoted ? 1 : 0);
        // The closing quote goes too when there is one.
        if (m.quoted && at + 1 + m.value_length < tag_end && t[at + 1 + m.value_length] == t[at]) ++removed;
        candidates[n++] = Edit{at, removed, quoted};
    } else if (m.found) {
        // A bare attribute keeps its name and gains a value.
        candidates[n++] = Edit{m.name_start + m.name_length, 0, L"=" + quoted};
    } else {
        std::wstring added = L" " + std::wstring(name) + L"=" + quoted;
        // The preferred place comes from the attribute scan; the fallback, right behind the tag
        // name, comes before any odd quoting later in the tag.
        if (m.insert_at < tag_end) candidates[n++] = Edit{m.insert_at, 0, added};
        candidates[n++] = Edit{m.tag_name_end, 0, added};
    }

    // The edited start tag must scan as the same kind of tag with the same name, and give the value back;
    // otherwise (tags whose quoting the two scans read differently) the next candidate is tried.
    const bool was_empty = IsEmptyElementTag(cur);
    const uint32_t name_len = TagNameLength(cur);
    for (size_t i = 0; i < n; ++i) {
        const Edit& ed = candidates[i];
        std::wstring tag(t + e.start, e.start_tag_length);
        // Candidate offsets count from the start of the document, the copy begins at the element's
        // '<', hence the subtraction.
        tag.replace(ed.offset - e.start, ed.removed, ed.text);
        Node node;
        NextNode(tag.c_str(), 0, node);
        // A length other than the copy's means the tag would now end at a different '>', and every
        // offset behind it would be wrong.
        if (node.type != kNodeStartTag || node.length != tag.size() || node.empty_element != was_empty) continue;
        if (TokenLength(tag.c_str() + 1) != name_len) continue;
        AttributeMatch check;
        FindAttribute(tag.c_str(), 1, (uint32_t)tag.size(), name, wcslen(name), Fold(), check);
        if (!check.found || check.bare ||
            tag.compare(check.value_start, check.value_length, quoted, 1, quoted.size() - 2) != 0)
            continue;
        int64_t diff = (int64_t)ed.text.size() - ed.removed;
        ReplaceText(ed.offset, ed.removed, ed.text);
        // ShiftIndex adjusts the element's total length but knows nothing of its start tag, which
        // grew by the same amount.
        Rec(cur).start_tag_length += (uint32_t)diff;
        ShiftIndex(ed.offset, diff, cur, 0);
        return true;
    }
    return false;
}

// Refuses an element with child elements, whose records would otherwise point into replaced text.
// The three forms an element can have each give one range to replace; the record's tag lengths are
// then set to match.
bool XmlDocument::SetElementText(int position, const wchar_t* text, int flags) {
    if ((m_flags & kReadStream) || position <= 0 || !IsLive((uint32_t)position) || HasChildElements((uint32_t)position)) return false;
    const uint32_t pos = (uint32_t)position;
    const XmlElementRecord& e = Rec(pos);
    const wchar_t* t = m_text.c_str();
    std::wstring content = (flags & kCData) ? CDataForm(text) : EscapeText(text ? text : L"", -1, flags);
    const uint32_t name_len = TagNameLength(pos);
    std::wstring name(t + e.start + 1, name_len);
    uint32_t offset, removed;
    std::wstring inserted;
    // Traced for <a/> with the text x: the '/' at offset 2 becomes ">x</a", which gives <a>x</a>.
    // The start tag shrinks from 4 units to 3 and the end tag has 4.
    if (IsEmptyElementTag(pos)) {
        // "<name .../>": the '/' becomes ">" content "</name", the old '>' closes the end tag.
        offset = e.start + e.start_tag_length - 2;
        if (t[offset] != '/') return false;
        removed = 1;
        inserted = L">" + content + L"</" + name;
    } else if (e.flags & kElemUnended) {
        // The insertion goes before the start tag's '>', which then closes the new end tag: <p>
        // becomes <p>x</p>. Text that followed the start tag stays behind the new end tag, outside
        // the element.
        offset = e.start + e.start_tag_length - 1;
        removed = 0;
        inserted = L">" + content + L"</" + name;
    } else {
        offset = e.start + e.start_tag_length;
        removed = e.length - e.start_tag_length - e.end_tag_length;
        inserted = content;
    }
    // Read while text and record still agree; after the replacement the record briefly holds the
    // lengths of the old form.
    const bool was_empty = IsEmptyElementTag(pos);
    const bool was_unended = (e.flags & kElemUnended) != 0;
    int64_t diff = (int64_t)inserted.size() - removed;
    ReplaceText(offset, removed, inserted);
    XmlElementRecord& edited = Rec(pos);
    if (was_empty || was_unended) {
        if (was_empty) edited.start_tag_length -= 1;
        edited.flags &= ~kElemUnended;
        edited.end_tag_length = name_len + 3;
    }
    // The old content is gone, and the bad markup that set this flag with it.
    edited.flags &= ~kElemBadContent;
    ShiftIndex(offset, diff, pos, 0);
    return true;
}

// The new element goes beside a reference element: the current one under m_parent, or with
// kAsChild the child position under the current one. Without a reference it becomes the parent's
// last child, or its first with kInsertBefore. All refusals come before the first change.
bool XmlDocument::AddElement(const wchar_t* name, const wchar_t* text, int flags) {
    const bool has_text = text && *text;
    // A write stream takes new elements after the last one written, never as children of one before.
    if ((m_flags & kReadStream) || ((flags & kAsChild) && (m_flags & kWriteStream))) return false;
    if ((flags & kAsChild) && (!m_current || m_node_type != 1)) return false;
    if ((flags & kStartTagOnly) && has_text) return false;
    if (!IsValidElementName(name)) return false;
    const uint32_t parent = (flags & kAsChild) ? m_current : m_parent;
    const uint32_t ref = (flags & kAsChild) ? m_child : m_current;
    // The reference must be a child of the chosen parent, or the sibling links and the text
    // position would disagree.
    if ((parent && !IsLive(parent)) || (ref && (!IsLive(ref) || Rec(ref).parent != parent))) return false;

    const uint32_t name_len = (uint32_t)wcslen(name);
    std::wstring markup = L"<";
    markup += name;
    uint32_t start_tag_length, end_tag_length = 0, record_flags = 0;
    if (has_text) {
        markup += L'>';
        markup += (flags & kCData) ? CDataForm(text) : EscapeText(text, -1, flags & (kKeepReferences | kEscapeQuotes));
        markup += L"</";
        markup += name;
        markup += L'>';
        // The name plus '<' and '>', and below plus "</" and '>': for "item" that is 6 and 7.
        start_tag_length = name_len + 2;
        end_tag_length = name_len + 3;
    } else {
        if (flags & kStartTagOnly) {
            markup += L'>';
            record_flags = kElemUnended;
        } else {
            markup += (flags & kSpaceBeforeSlash) ? L" />" : L"/>";
        }
        start_tag_length = (uint32_t)markup.size();
    }

    const bool lines = !(flags & kNoLineBreaks);
    const std::wstring line_break = lines ? L"\r\n" : L"";
    const wchar_t* t = m_text.c_str();
    const bool parent_empty = IsEmptyElementTag(parent);
    const bool parent_unended = parent && (Rec(parent).flags & kElemUnended);
    uint32_t offset, removed = 0, markup_at;
    std::wstring inserted;
    if (parent_empty || parent_unended) {
        // The parent gains its end tag around the new element, closed by the parent's own '>'.
        const XmlElementRecord& p = Rec(parent);
        std::wstring parent_name(t + p.start + 1, TagNameLength(parent));
        if (parent_empty) {
            offset = p.start + p.start_tag_length - 2;
            if (t[offset] != '/') return false;
            removed = 1;
        } else {
            offset = p.start + p.start_tag_length - 1;
        }
        // Adding b to <a/> replaces the '/' at offset 2 and gives <a>, a line break, <b/>, a line
        // break, </a>. The new element then starts at 2 + 1 + 2 = 5.
        inserted = L">" + line_break + markup + line_break + L"</" + parent_name;
        markup_at = offset + 1 + (uint32_t)line_break.size();
    } else {
        if (ref) {
            const XmlElementRecord& r = Rec(ref);
            offset = (flags & kInsertBefore) ? r.start : r.start + r.length;
        } else if (!parent) {
            // The tail must stay last: markup left open there would swallow an element appended
            // behind it.
            offset = (flags & kInsertBefore) ? 0 : (uint32_t)m_text.size() - m_tail;
        } else {
            const XmlElementRecord& p = Rec(parent);
            offset = (flags & kInsertBefore) ? p.start + p.start_tag_length : p.start + p.length - p.end_tag_length;
        }
        if (lines) {
            // Moves past blanks so the element starts on its own line: after <a/> and a line break
            // the offset goes from 4 to 6. If text follows the blanks, the offset stays, so that
            // text keeps its spacing.
            uint32_t j = offset;
            while (IsSpace(t[j])) ++j;
            if (t[j] == '<' || j == m_text.size()) offset = j;
        }
        std::wstring before;
        if (parent && lines) {
            const XmlElementRecord& p = Rec(parent);
            // The parent has a start and an end tag with nothing between them, so no line break
            // exists yet to put the element on its own line.
            if (p.length == p.start_tag_length + p.end_tag_length) before = line_break;
        }
        inserted = before + markup + line_break;
        markup_at = offset + (uint32_t)before.size();
    }

    // Everything that can fail for memory comes before the first change.
    MakeRoomForRecord();
    ReplaceText(offset, removed, inserted);
    if (parent_empty || parent_unended) {
        XmlElementRecord& p = Rec(parent);
        if (parent_empty) p.start_tag_length -= 1;
        p.flags &= ~kElemUnended;
        p.end_tag_length = TagNameLength(parent) + 3;
    }
    const uint32_t r = NewRecord();
    XmlElementRecord& e = Rec(r);
    // This is already the final offset, which is why ShiftIndex is told below to skip this record.
    e.start = markup_at;
    e.length = (uint32_t)markup.size();
    e.start_tag_length = start_tag_length;
    e.end_tag_length = end_tag_length;
    e.flags = record_flags;
    e.level = parent ? Rec(parent).level + 1 : 0;
    e.parent = parent;
    e.first_child = 0;
    e.next_sibling = 0;
    e.prev_sibling = r;
    if (ref && (flags & kInsertBefore))
        LinkBefore(parent, ref, r);
    else if (ref)
        LinkAfter(parent, ref, r);
    else if (flags & kInsertBefore)
        LinkFirst(parent, r);
    else
        LinkLast(parent, r);
    ShiftIndex(offset, (int64_t)inserted.size() - removed, parent, r);
    // As a child, the element becomes the child position and the current one stays; otherwise it
    // becomes current, with no child position.
    if (flags & kAsChild) {
        m_child = r;
    } else {
        m_current = r;
        m_child = 0;
    }
    m_node_type = 1;
    return true;
}

// Keeps the rule that the first child's prev_sibling names the last child: the new first takes
// that link over from the old one, and an only child points to itself.
void XmlDocument::LinkFirst(uint32_t parent, uint32_t r) {
    XmlElementRecord& p = Rec(parent);
    XmlElementRecord& e = Rec(r);
    uint32_t old = p.first_child;
    e.flags |= kElemFirstChild;
    if (!old) {
        e.prev_sibling = r;
        e.next_sibling = 0;
    } else {
        e.prev_sibling = Rec(old).prev_sibling;
        e.next_sibling = old;
        Rec(old).prev_sibling = r;
        Rec(old).flags &= ~kElemFirstChild;
    }
    p.first_child = r;
}

// With ref last, the first child's link to the last child must follow: adding 9 after children 5
// and 6 sets the prev_sibling of 5 to 9.
void XmlDocument::LinkAfter(uint32_t parent, uint32_t ref, uint32_t r) {
    uint32_t next = Rec(ref).next_sibling;
    Rec(r).prev_sibling = ref;
    Rec(r).next_sibling = next;
    Rec(r).flags &= ~kElemFirstChild;
    Rec(ref).next_sibling = r;
    if (next)
        Rec(next).prev_sibling = r;
    else
        Rec(Rec(parent).first_child).prev_sibling = r;
}

void XmlDocument::LinkBefore(uint32_t parent, uint32_t ref, uint32_t r) {
    // The first child's prev_sibling is the last child, not a predecessor, so inserting after it
    // would put the record at the wrong end.
    if (Rec(parent).first_child == ref)
        LinkFirst(parent, r);
    else
        LinkAfter(parent, Rec(ref).prev_sibling, r);
}

void XmlDocument::LinkLast(uint32_t parent, uint32_t r) {
    uint32_t first = Rec(parent).first_child;
    if (!first)
        LinkFirst(parent, r);
    else
        LinkAfter(parent, Rec(first).prev_sibling, r);
}

// Cuts the element and the blanks after it from the text and retires its records. The previous
// sibling becomes current, or 0 if there was none; the parent position stays.
bool XmlDocument::RemoveElement() {
    if (Streaming() || !m_current || m_node_type != 1 || !IsLive(m_current)) return false;
    const uint32_t cur = m_current;
    const XmlElementRecord& e = Rec(cur);
    const uint32_t parent = e.parent;
    const wchar_t* t = m_text.c_str();
    const uint32_t offset = e.start;
    uint32_t end = e.start + e.length;
    uint32_t j = end;
    while (IsSpace(t[j])) ++j;
    if (t[j] == '<' || j == m_text.size()) end = j;
    // Markup broken off just before the element ("<", "<!", "<1x") stopped at its '<'; joined to the text
    // that follows, it could open a tag. A blank keeps it broken.
    bool gap = false;
    // In "<<a/>b", removing the element alone would leave "<b"; with the blank the text becomes "<
    // b" and the shift is 1 - 4 = -3.
    if (offset && t[end] != '<') {
        uint32_t b = offset;
        while (b && t[b - 1] != '<' && t[b - 1] != '>') --b;
        gap = b && t[b - 1] == '<';
    }

    // The element and its descendants, collected by a walk without recursion before anything changes.
    std::vector<uint32_t> removed;
    // Goes down to first children, then on to siblings, climbing through parent when a branch
    // ends. It stops on returning to cur, so the siblings of cur are never visited.
    for (uint32_t n = cur;;) {
        removed.push_back(n);
        if (Rec(n).first_child) {
            n = Rec(n).first_child;
            continue;
        }
        while (n != cur && !Rec(n).next_sibling) n = Rec(n).parent;
        if (n == cur) break;
        n = Rec(n).next_sibling;
    }
    // Unlink.
    XmlElementRecord& p = Rec(parent);
    const bool first = p.first_child == cur;
    // For a first child prev_sibling holds the last child, so it must not be taken as the
    // predecessor.
    const uint32_t prev = first ? 0 : e.prev_sibling;
    const uint32_t next = e.next_sibling;
    if (first) {
        p.first_child = next;
        if (next) {
            Rec(next).flags |= kElemFirstChild;
            // The new first child inherits the link to the last child.
            Rec(next).prev_sibling = e.prev_sibling;
        }
    } else {
        Rec(prev).next_sibling = next;
        if (next)
            Rec(next).prev_sibling = prev;
        else
            Rec(p.first_child).prev_sibling = prev;
    }

    for (uint32_t n : removed) {
        Rec(n).flags |= kElemDeleted;
        // next_sibling now links the removed records, so the walk above had to finish first.
        // Removing 4 with its child 5 from an empty chain leaves m_deleted at 5, then 4, then 0.
        Rec(n).next_sibling = m_deleted;
        m_deleted = n;
    }

    ReplaceText(offset, end - offset, gap ? std::wstring(L" ") : std::wstring());
    // The removed records are already flagged, so the shift passes over them; their starts lie in
    // the range just cut.
    ShiftIndex(offset, (gap ? 1 : 0) - (int64_t)(end - offset), parent, 0);
    m_current = prev;
    m_child = 0;
    m_node_type = prev ? 1 : 0;
    return true;
}
