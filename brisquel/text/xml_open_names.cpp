#include "text/xml_open_names.h"

#include "text/xml_scanner.h"

namespace xml_scan {

// FNV-1a over the units, folded as MatchName folds: ASCII capitals lowered until the first non-ASCII unit.
template <typename Each>
void OpenNameIndex::ForEachKey(const wchar_t* name, uint32_t length, Each each) const {
    uint64_t h = 1469598103934665603ull;
    bool fold = m_fold;
    for (uint32_t i = 0;; ++i) {
        if (i == length || name[i] == '[' || name[i] == ']') each(Key{h, i});
        if (i == length) return;
        wchar_t c = name[i];
        if (c >= 0x80) fold = false;
        if (fold && c >= 'A' && c <= 'Z') c += 'a' - 'A';
        h = (h ^ (uint16_t)c) * 1099511628211ull;
    }
}

void OpenNameIndex::Push(const wchar_t* name, uint32_t length) {
    const uint32_t depth = (uint32_t)m_names.size();
    m_names.push_back(Name{name, length});
    ForEachKey(name, length, [&](const Key& k) {
        auto it = m_latest.try_emplace(k, kNone).first;
        m_filings.push_back(Filing{depth, it->second});
        it->second = (uint32_t)(m_filings.size() - 1);
    });
}

void OpenNameIndex::Pop() {
    if (m_names.empty()) return;
    const Name n = m_names.back();
    m_names.pop_back();
    ForEachKey(n.text, n.length, [&](const Key& k) {
        auto it = m_latest.find(k);
        if (it == m_latest.end()) return;
        // This name's filings are the last ones under each of its keys.
        uint32_t previous = m_filings[it->second].previous;
        if (previous == kNone)
            m_latest.erase(it);
        else
            it->second = previous;
    });
    while (!m_filings.empty() && m_filings.back().depth >= m_names.size()) m_filings.pop_back();
}

size_t OpenNameIndex::FindInnermost(const wchar_t* name, uint32_t length) const {
    // The end tag's name is looked up whole: its last key.
    Key key{};
    ForEachKey(name, length, [&](const Key& k) { key = k; });
    auto it = m_latest.find(key);
    if (it == m_latest.end()) return npos;
    // A hash can collide: each candidate is checked by the name rule itself.
    for (uint32_t f = it->second; f != kNone; f = m_filings[f].previous) {
        const Name& n = m_names[m_filings[f].depth];
        if (MatchName(name, length, n.text, n.length, m_fold)) return m_filings[f].depth;
    }
    return npos;
}

}  // namespace xml_scan
