// Checks shared by the XmlDocument tests: the index's own consistency, and the index after edits compared
// with the index a fresh parse of the same text builds.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/xml_document.h"

namespace xml_test {

// Walks an XmlDocument's records through their links and reports the first thing that does not
// fit. Records refer to each other by index, and 0 stands both for the document's own record and
// for "no link", so walks end when they reach it. PreOrder supplies the element order;
// CheckIntegrity tests links and text ranges along it, and CompareWithFreshParse uses it to pair
// records with those of a second document. R dereferences what GetRecord returns without a check,
// so an index must name an existing record.
inline const XmlElementRecord& R(const XmlDocument& d, uint32_t i) { return *d.GetRecord((int)i); }

// Live elements in document order (a walk of the tree without recursion).
inline std::vector<uint32_t> PreOrder(const XmlDocument& d) {
    std::vector<uint32_t> out;
    uint32_t n = R(d, 0).first_child;
    while (n) {
        out.push_back(n);
        // Record 0 is not listed, so a sound tree gives at most the record count minus one; a
        // longer list must repeat a record. The oversized list is itself the signal CheckIntegrity
        // looks for.
        if (out.size() > d.GetRecordCount()) break;  // a cycle: reported by the caller
        if (R(d, n).first_child) {
            n = R(d, n).first_child;
            continue;
        }
        while (n && !R(d, n).next_sibling) n = R(d, n).parent;
        // The climb ends at 0 once the last top-level element is finished. In <a><b/><c/></a>, c
        // has no next sibling, nor has a, so n becomes 0 after a, b, c.
        if (!n) break;
        n = R(d, n).next_sibling;
    }
    return out;
}

inline std::string Fault(const char* what, uint32_t i) { return std::string(what) + " at record " + std::to_string(i); }

// "" when the index is consistent with itself and the text, else the first fault found.
inline std::string CheckIntegrity(const XmlDocument& d) {
    const std::wstring& t = d.GetText();
    if (R(d, 0).length != t.size()) return "record 0 length";
    std::vector<uint32_t> order = PreOrder(d);
    if (order.size() > d.GetRecordCount()) return "cycle in the tree";
    size_t live = 0;
    for (uint32_t i = 1; i < d.GetRecordCount(); ++i)
        if (!(R(d, i).flags & XmlDocument::kElemDeleted)) ++live;
    // Deleted records keep their place in the array, so live ones are counted by flag,
    // independently of the links. A record that lost its link makes the two numbers differ.
    if (live != order.size()) return "live records not all reachable";
    for (uint32_t i : order) {
        const XmlElementRecord& e = R(d, i);
        if (e.flags & XmlDocument::kElemDeleted) return Fault("deleted record in tree", i);
        // Widened to 64 bits so that the sum cannot wrap. This has to pass before the text is
        // indexed with these offsets below.
        if ((uint64_t)e.start + e.length > t.size()) return Fault("range past the text", i);
        if (t[e.start] != '<') return Fault("start not at '<'", i);
        // The shortest start tag, <a>, has 3 units. The upper bound keeps the next lookup inside
        // the element.
        if (e.start_tag_length < 3 || e.start_tag_length > e.length) return Fault("start tag length", i);
        if (t[e.start + e.start_tag_length - 1] != '>') return Fault("start tag not ending at '>'", i);
        if ((uint64_t)e.start_tag_length + e.end_tag_length > e.length) return Fault("tag lengths", i);
        // For <a>x</a> at 0 the length is 8 and the end tag 4, so "</" is expected at 4.
        if (e.end_tag_length && t.compare(e.start + e.length - e.end_tag_length, 2, L"</") != 0)
            return Fault("end tag not at '</'", i);
        if (!e.end_tag_length && e.length != e.start_tag_length) return Fault("length without end tag", i);
        if ((e.flags & XmlDocument::kElemUnended) && e.first_child) return Fault("unended with children", i);
        const XmlElementRecord& p = R(d, e.parent);
        // Top-level elements hang off record 0 and have level 0, not 1.
        uint32_t expected_level = e.parent ? p.level + 1 : 0;
        if (e.level != expected_level) return Fault("level", i);
        bool first = p.first_child == i;
        if (first != ((e.flags & XmlDocument::kElemFirstChild) != 0)) return Fault("first-child flag", i);
        // A first child is exempt because its prev_sibling wraps round to the last child, whose
        // next_sibling is 0.
        if (!first && R(d, e.prev_sibling).next_sibling != i) return Fault("prev link", i);
        if (e.next_sibling && R(d, e.next_sibling).prev_sibling != i) return Fault("next link", i);
        // The last child is found through the first one's prev_sibling. An only child therefore
        // points to itself.
        if (!e.next_sibling && R(d, p.first_child).prev_sibling != i) return Fault("last-child link", i);
        if (e.parent) {
            // A child may touch both tags: in <a><b/></a>, b covers 3 to 7 and the end tag of a
            // starts at 11 - 4 = 7.
            if (e.start < p.start + p.start_tag_length || e.start + e.length > p.start + p.length - p.end_tag_length)
                return Fault("outside its parent", i);
        }
        if (e.next_sibling && R(d, e.next_sibling).start < e.start + e.length) return Fault("siblings overlap", i);
    }
    return std::string();
}

// "" when the index equals the one a fresh parse of the text builds (records compared in document order).
inline std::string CompareWithFreshParse(const XmlDocument& d) {
    XmlDocument fresh;
    // Set before the text, so that the parse runs under the same flags.
    fresh.SetFlags(d.GetFlags());
    fresh.SetText(d.GetText());
    std::vector<uint32_t> a = PreOrder(d), b = PreOrder(fresh);
    if (a.size() != b.size())
        return "element count " + std::to_string(a.size()) + " vs fresh " + std::to_string(b.size());
    // Record numbers may differ after edits, so links are compared by place in document order. If
    // the third element is record 7 here and record 3 in the fresh document, both map to 3. Record
    // 0 maps to 0, which makes missing links compare equal.
    std::unordered_map<uint32_t, size_t> pa{{0u, 0}}, pb{{0u, 0}};
    for (size_t k = 0; k < a.size(); ++k) {
        pa[a[k]] = k + 1;
        pb[b[k]] = k + 1;
    }
    const uint32_t kept = XmlDocument::kElemFirstChild | XmlDocument::kElemUnended;
    if (pa[R(d, 0).first_child] != pb[R(fresh, 0).first_child]) return "root element";
    for (size_t k = 0; k < a.size(); ++k) {
        const XmlElementRecord& x = R(d, a[k]);
        const XmlElementRecord& y = R(fresh, b[k]);
        std::string at = " of element " + std::to_string(k) + " (record " + std::to_string(a[k]) + ")";
        if (x.start != y.start) return "start" + at;
        if (x.length != y.length) return "length" + at;
        if (x.start_tag_length != y.start_tag_length) return "start tag length" + at;
        if (x.end_tag_length != y.end_tag_length) return "end tag length" + at;
        if (x.level != y.level) return "level" + at;
        if ((x.flags & kept) != (y.flags & kept)) return "flags" + at;
        if (pa[x.parent] != pb[y.parent]) return "parent" + at;
        if (pa[x.first_child] != pb[y.first_child]) return "first child" + at;
        if (pa[x.next_sibling] != pb[y.next_sibling]) return "next sibling" + at;
        if (pa[x.prev_sibling] != pb[y.prev_sibling]) return "previous sibling" + at;
    }
    return std::string();
}

// Both checks, with the text in the failure message.
#define EXPECT_INDEX_SOUND(doc)                                                                        \
    do {                                                                                             \
        std::string integrity_ = xml_test::CheckIntegrity(doc);                                      \
        EXPECT_EQ("", integrity_) << xml_test::Narrow((doc).GetText());                             \
        std::string fresh_ = xml_test::CompareWithFreshParse(doc);                                   \
        EXPECT_EQ("", fresh_) << xml_test::Narrow((doc).GetText());                                 \
    } while (0)

// The text for failure messages (non-ASCII as '?').
inline std::string Narrow(const std::wstring& w) {
    std::string s;
    s.reserve(w.size());
    // Each unit gives exactly one char, so offsets in the message match the offsets in the index.
    for (wchar_t c : w) s += (c >= 0x20 && c < 0x7F) || c == '\n' || c == '\r' || c == '\t' ? (char)c : '?';
    return s;
}

// The record of the n-th element in document order.
inline int NthElement(const XmlDocument& d, size_t n) {
    std::vector<uint32_t> order = PreOrder(d);
    // n counts from 0. A result of 0 means there is no such element, since PreOrder does not list
    // record 0.
    return n < order.size() ? (int)order[n] : 0;
}

// Selects position as the current element (its parent as parent, no child).
inline bool Select(XmlDocument& d, int position) {
    if (position <= 0) return d.MoveTo(0, 0, 0) == 0;
    return d.MoveTo((int)R(d, (uint32_t)position).parent, position, 0) == position;
}

}  // namespace xml_test
