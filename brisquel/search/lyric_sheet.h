// The parsed form of one lyric as a lyrics window shows it: LRC text in, timed (or plain) lines out, and the
// text form back. No lock: the owning window uses it on the main thread.
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct lyric_line {
    // Seconds from the start of the track as written in the timestamp (offset not applied); 0 when the
    // sheet is not synced.
    double time = 0;
    // The words; " " for a timed line without words.
    std::wstring text;
};

class lyric_sheet {
public:
    typedef std::vector<lyric_line>::const_iterator line_pos;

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

    // Empty text: false, nothing changes. Otherwise rebuilds the sheet from text and returns true.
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
    // A stamp with a third separator switches the sheet to the hours layout (see lyric_sheet.cpp).
    size_t ParseStamp(const wchar_t* pos, double& time);
    // Kind of a trimmed line; value (when given) receives the header value of a header line.
    static int ClassifyTagLine(const wchar_t* line, std::wstring* value = nullptr);
    static int ClassifyTagLine(std::wstring_view line, std::wstring* value = nullptr);
    // "[mm:ss.ff]", with an hours group in front ("[h:mm:ss.ff]") from one hour on.
    static std::wstring FormatStamp(double time);

private:
    void ParseLines(const wchar_t* text);
    // Hours layout: set by the first stamp with a third separator; stamps may then have four groups.
    bool m_hour_stamps = false;
    // The lines read so far were read without the hours layout (so must be read again once it is on).
    bool m_read_without_hours = false;
};

// The next line at cursor, terminator included (CR, LF, CR LF or LF CR); advances cursor past it. The view
// points into the text. At the end of the text the cursor stays on the NUL and the view is empty.
std::wstring_view ReadLine(const wchar_t*& cursor);
