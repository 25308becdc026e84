// The names of the elements a parse has open, filed so that an end tag finds the innermost one it closes in
// time proportional to its own length, however deep the stack and however long the names.
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>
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
    struct Key {
        uint64_t hash;
        uint32_t length;
        bool operator==(const Key& o) const { return hash == o.hash && length == o.length; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const { return (size_t)(k.hash ^ (k.hash >> 32) ^ k.length); }
    };
    struct Name {
        const wchar_t* text;
        uint32_t length;
    };
    struct Filing {
        uint32_t depth;
        uint32_t previous;  // the filing under the same key before this one, or kNone
    };
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    // Calls each(key) for every prefix of name that a tag name can close.
    template <typename Each>
    void ForEachKey(const wchar_t* name, uint32_t length, Each each) const;

    bool m_fold;
    std::vector<Name> m_names;
    std::vector<Filing> m_filings;                     // in the order filed, so a pop removes the last ones
    std::unordered_map<Key, uint32_t, KeyHash> m_latest;  // key -> its most recent filing
};

}  // namespace xml_scan
