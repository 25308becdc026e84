// The parsed form of one lyric as a lyrics window shows it: LRC text in, timed (or plain) lines out, and the
// text form back. No lock: the owning window uses it on the main thread.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The words of a line: an immutable, NUL-terminated wide string. Copies share one buffer, so a text line with
// thousands of stamps costs its words once; every line of a parse shares the parse's buffer.
class lyric_words {
public:
    typedef std::shared_ptr<const wchar_t[]> buffer;

    lyric_words() = default;
    lyric_words(std::wstring_view words);  // a buffer of its own
    lyric_words(const wchar_t* words) : lyric_words(std::wstring_view(words ? words : L"")) {}
    lyric_words(const std::wstring& words) : lyric_words(std::wstring_view(words)) {}
    // Words inside owner's buffer; data[size] must be a NUL.
    lyric_words(buffer owner, const wchar_t* data, size_t size) : m_owner(std::move(owner)), m_data(data), m_size(size) {}
    // A copy or a move always holds a reference of its own (see Borrow).
    lyric_words(const lyric_words& o) noexcept : m_owner(o.owner()), m_data(o.m_data), m_size(o.m_size) {}
    lyric_words(lyric_words&& o) noexcept : lyric_words(static_cast<const lyric_words&>(o)) {}
    lyric_words& operator=(const lyric_words& o) noexcept {
        m_owner = o.owner();
        m_home = nullptr;
        m_data = o.m_data;
        m_size = o.m_size;
        return *this;
    }
    lyric_words& operator=(lyric_words&& o) noexcept { return *this = static_cast<const lyric_words&>(o); }

    const wchar_t* c_str() const { return m_data; }
    const wchar_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    size_t length() const { return m_size; }
    bool empty() const { return !m_size; }
    const wchar_t* begin() const { return m_data; }
    const wchar_t* end() const { return m_data + m_size; }
    wchar_t operator[](size_t i) const { return m_data[i]; }
    std::wstring_view view() const { return std::wstring_view(m_data, m_size); }
    std::wstring str() const { return std::wstring(m_data, m_size); }
    operator std::wstring_view() const { return view(); }
    operator std::wstring() const { return str(); }

    friend bool operator==(const lyric_words& a, const lyric_words& b) { return a.view() == b.view(); }
    friend bool operator==(const lyric_words& a, const std::wstring& b) { return a.view() == b; }
    friend bool operator==(const lyric_words& a, std::wstring_view b) { return a.view() == b; }
    friend bool operator==(const lyric_words& a, const wchar_t* b) { return a.view() == std::wstring_view(b ? b : L""); }

private:
    friend class lyric_sheet;
    // Words inside the buffer that *home holds, taking no reference of their own: the lines of a sheet, which
    // the sheet drops before it lets go of that buffer (a reference per line would cost an interlocked
    // operation per line and parse). Copied or moved, such words take a reference, so words taken out of a
    // sheet keep their characters.
    void Borrow(const buffer* home, const wchar_t* data, size_t size) {
        m_owner.reset();
        m_home = home;
        m_data = data;
        m_size = size;
    }
    const buffer& owner() const { return m_home ? *m_home : m_owner; }

    buffer m_owner;
    const buffer* m_home = nullptr;
    const wchar_t* m_data = L"";
    size_t m_size = 0;
};

struct lyric_line {
    // Seconds from the start of the track as written in the timestamp (offset not applied); 0 when the
    // sheet is not synced.
    double time = 0;
    // The words; " " for a timed line without words.
    lyric_words text;
};

class lyric_sheet {
public:
    typedef std::vector<lyric_line>::const_iterator line_pos;

    lyric_sheet() = default;
    // A copy's lines hold references to the words buffer, which neither sheet then reuses. A move takes the
    // buffer along and points its lines at their new holder.
    lyric_sheet(const lyric_sheet&) = default;
    lyric_sheet& operator=(const lyric_sheet&) = default;
    lyric_sheet(lyric_sheet&& o) noexcept { *this = std::move(o); }
    lyric_sheet& operator=(lyric_sheet&& o) noexcept;

    // Longest text parsed, in characters (far beyond any real lyric); a longer one is cut at its last line
    // end within the limit. ToText without stamps stops adding lines at the same length.
    static constexpr size_t max_text_length = 1u << 20;
    // Clear keeps the sheet's buffers for the next parse, each up to the size of the longest text a sheet
    // reads; larger ones are given back. (A fresh large block is faulted in page by page, which costs more
    // than parsing into a kept one.)
    static constexpr size_t max_kept_bytes = (max_text_length + 1) * sizeof(wchar_t);

    // Seconds added to the playback time when looking up the current line (positive: lines come earlier).
    double offset = 0;
    // Synced: the timed lines ascending by time. Not synced: the raw lines of the text, time 0.
    std::vector<lyric_line> lines;
    // Header lines ti/ar/al/by/lg, trimmed, in text order.
    std::vector<std::wstring> tag_lines;
    // The text last parsed, or the text ToText last built for a synced sheet.
    std::wstring raw_text;
    bool synced = false;
    // Index of the line LineAt settled on last.
    unsigned current_index = 0;
    // The current line as the lyric display last drew it (written by the display).
    std::wstring current_line_text;

    // Header-line kinds of ClassifyTagLine.
    enum { tag_other = 0, tag_offset = 2, tag_ti = 3, tag_ar = 4, tag_al = 5, tag_by = 6, tag_lg = 7 };

    // Empty text: false, nothing changes. Otherwise rebuilds the sheet from text and returns true. The text
    // may be the sheet's own raw_text (ToText's result sent back to be parsed again).
    bool Parse(const wchar_t* text);
    bool Parse(const std::wstring& text) { return Parse(text.c_str()); }
    // Not synced: raw_text as it is. Synced: raw_text rebuilt from the lines, with or without timestamps.
    // The reference stays valid until the sheet changes.
    const std::wstring& ToText(bool with_stamps);
    // The line for a playback time (offset added), or lines.end() once past the last line's start.
    // Moves current_index; cheap for increasing times.
    line_pos LineAt(double time);
    void Clear();
    // Subtracts offset from every line's time (negative results become 0); offset itself stays.
    void ApplyOffset();

    // Reads one timestamp at pos (NUL-terminated text). Result: characters consumed, 0 when there is none.
    // Besides [m:s.f] and its kin, reads the hour form [h:m:s.f] that FormatStamp writes.
    static size_t ParseStamp(const wchar_t* pos, double& time);
    // Kind of a trimmed line; value (when given) receives the header value of a header line.
    static int ClassifyTagLine(const wchar_t* line, std::wstring* value = nullptr);
    static int ClassifyTagLine(std::wstring_view line, std::wstring* value = nullptr);
    // "[mm:ss.ff]", with an hours group in front ("[h:mm:ss.ff]") from one hour on.
    static std::wstring FormatStamp(double time);

private:
    // One timestamp as the parse finds it; the lines are made from these once they are in order.
    struct stamp {
        double time;
        const wchar_t* words;
        uint32_t size;
        uint32_t order;  // place in the text: equal times keep it
    };
    // A group of lines with identical words, as ToText writes them: its first and last line, the lines
    // between chained through m_next_in_group.
    struct word_group {
        uint32_t first, last;
    };
    // A slot of ToText's open-addressing table of words: a group and the hash of its words.
    struct group_slot {
        uint32_t group, hash;
    };

    void ClearParsed();
    void GiveBackOversized();
    void ParseLines();
    void WriteWithStamps();

    // Kept from parse to parse: the words buffer the lines point into (reused only while no words copied out
    // of the sheet still hold it), the stamp lists of a parse and the tables of ToText.
    lyric_words::buffer m_words;
    wchar_t* m_words_data = nullptr;
    size_t m_words_size = 0;
    std::vector<stamp> m_firsts, m_repeats;
    std::vector<group_slot> m_slots;
    std::vector<word_group> m_groups;
    std::vector<uint32_t> m_next_in_group;
};

// The next line at cursor, terminator included (CR, LF, CR LF or LF CR); advances cursor past it. The view
// points into the text. At the end of the text the cursor stays on the NUL and the view is empty.
std::wstring_view ReadLine(const wchar_t*& cursor);
