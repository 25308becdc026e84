// The names of the elements a parse has open, filed so that an end tag finds the innermost one it closes in
// time proportional to its own length, however deep the stack and however long the names.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace xml_scan {

// An end tag T closes an open name N when N is T or continues after T with '[' or ']' (the name rule of
// MatchName). Each N is filed under a hash of every prefix that ends before a bracket, and of itself; a
// filing holds no text, so the memory is linear in the number of brackets, not in the sum of the prefixes.
class OpenNameIndex {
public:
    static constexpr size_t npos = (size_t)-1;

    explicit OpenNameIndex(bool fold) : m_fold(fold) {}

    // The name opened at depth Depth(); it stays in the text, which must outlive the index.
    void Push(const wchar_t* name, uint32_t length);
    // Closes the innermost name.
    void Pop();
    size_t Depth() const { return m_names.size(); }
    // Depth of the innermost open name that the end tag's name closes, or npos.
    size_t FindInnermost(const wchar_t* name, uint32_t length) const;
    // Filings held (one per open name and per bracket in it).
    size_t Filings() const { return m_filings.size(); }

private:
    // A hash of a prefix and its length together; never 0, which marks an empty slot. Two prefixes may share
    // a key: each candidate found is checked by the name rule.
    using Key = uint32_t;
    // One slot of the open-addressed table: a key and its most recent filing. A key whose filings are all
    // gone keeps its slot (latest kNone) until the table is rebuilt.
    struct Slot {
        Key key;
        uint32_t latest;
    };
    struct Name {
        const wchar_t* text;
        uint32_t length;
    };
    struct Filing {
        uint32_t depth;
        uint32_t previous;  // the filing under the same slot before this one, or kNone
    };
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    // Calls each(key) for every prefix of name that a tag name can close, the whole name last.
    template <typename Each>
    void ForEachKey(const wchar_t* name, uint32_t length, Each each) const;
    // The slot of a key: its own, or the empty one where it would go.
    size_t Probe(Key k) const;
    Slot& SlotFor(Key k);
    void Rebuild(size_t live);

    bool m_fold;
    std::vector<Name> m_names;
    std::vector<Filing> m_filings;  // in the order filed, so a pop removes the last ones
    std::vector<Slot> m_slots;      // a power of two in size, at most half of it keyed
    size_t m_keyed = 0;
};

}  // namespace xml_scan
