/*
 * Keeps the stack of open element names beside a hash table, so that an end tag is resolved
 * without walking the stack. Push files a name under one key per closable prefix, Pop unwinds
 * those filings, and FindInnermost hashes the end tag's name and follows a single chain. All three
 * rely on ForEachKey giving the same keys for the same units, so a change to its folding or mixing
 * reaches them all.
 */
#include "text/xml_open_names.h"

#include "text/xml_scanner.h"

namespace xml_scan {

// FNV-1a over the units, folded as MatchName folds: ASCII capitals lowered until the first non-ASCII unit.
template <typename Each>
void OpenNameIndex::ForEachKey(const wchar_t* name, uint32_t length, Each each) const {
    uint64_t h = 1469598103934665603ull;
    bool fold = m_fold;
    for (uint32_t i = 0;; ++i) {
        // The key is taken before the bracket is hashed in: "a[b]" gives keys for "a", "a[b" and
        // "a[b]".
        if (i == length || name[i] == '[' || name[i] == ']') {
            uint64_t k = (h ^ i) * 0x9E3779B97F4A7C15ull;
            each((Key)(k >> 32) | 1u);
        }
        if (i == length) return;
        wchar_t c = name[i];
        if (c >= 0x80) fold = false;
        if (fold && c >= 'A' && c <= 'Z') c += 'a' - 'A';
        h = (h ^ (uint16_t)c) * 1099511628211ull;
    }
}

// Linear probing ends because SlotFor keeps at least half the slots empty; the mask needs a
// non-empty table.
size_t OpenNameIndex::Probe(Key k) const {
    const size_t mask = m_slots.size() - 1;
    for (size_t i = k & mask;; i = (i + 1) & mask) {
        if (!m_slots[i].key || m_slots[i].key == k) return i;
    }
}

void OpenNameIndex::Rebuild(size_t live) {
    size_t size = 16;
    while (size < 4 * live) size *= 2;
    std::vector<Slot> previous(size, Slot{0, kNone});
    previous.swap(m_slots);
    m_keyed = 0;
    for (const Slot& s : previous) {
        if (!s.key || s.latest == kNone) continue;
        m_slots[Probe(s.key)] = s;
        ++m_keyed;
    }
}

OpenNameIndex::Slot& OpenNameIndex::SlotFor(Key k) {
    // An empty table also gets its first 16 slots here. The ninth key then forces a rebuild, to 64
    // slots if the other eight are live.
    if (2 * (m_keyed + 1) > m_slots.size()) {
        size_t live = 0;
        for (const Slot& s : m_slots) live += s.key && s.latest != kNone;
        Rebuild(live + 1);
    }
    Slot& s = m_slots[Probe(k)];
    if (!s.key) {
        s = Slot{k, kNone};
        ++m_keyed;
    }
    return s;
}

void OpenNameIndex::Push(const wchar_t* name, uint32_t length) {
    const uint32_t depth = (uint32_t)m_names.size();
    m_names.push_back(Name{name, length});
    ForEachKey(name, length, [&](Key k) {
        Slot& s = SlotFor(k);
        m_filings.push_back(Filing{depth, s.latest});
        s.latest = (uint32_t)(m_filings.size() - 1);
    });
}

void OpenNameIndex::Pop() {
    if (m_names.empty()) return;
    const Name n = m_names.back();
    // Removed first, so that m_names.size() is now this name's depth, the cut for dropping filings
    // below.
    m_names.pop_back();
    // This name's filings are the latest in each of its slots.
    ForEachKey(n.text, n.length, [&](Key k) {
        Slot& s = m_slots[Probe(k)];
        if (s.key && s.latest != kNone) s.latest = m_filings[s.latest].previous;
    });
    while (!m_filings.empty() && m_filings.back().depth >= m_names.size()) m_filings.pop_back();
}

size_t OpenNameIndex::FindInnermost(const wchar_t* name, uint32_t length) const {
    if (m_slots.empty()) return npos;
    // The end tag's name is looked up whole: its last key.
    Key key = 0;
    ForEachKey(name, length, [&](Key k) { key = k; });
    const Slot& s = m_slots[Probe(key)];
    if (!s.key) return npos;
    // Keys can collide: each candidate is checked by the name rule itself.
    for (uint32_t f = s.latest; f != kNone; f = m_filings[f].previous) {
        const Name& n = m_names[m_filings[f].depth];
        // A chain runs from the newest filing to the oldest, so the first match is the innermost.
        if (MatchName(name, length, n.text, n.length, m_fold)) return m_filings[f].depth;
    }
    return npos;
}

}  // namespace xml_scan
