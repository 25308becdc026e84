// Measuring and drawing the text of a display: plain lyric text, and the fallback text with its in-line
// colour codes (0x03 + six hex digits + 0x03 sets a colour written as a COLORREF, 0x03 0x03 sets back the
// row's first colour, any other 0x03 is dropped; codes are never shown and take no width).
#pragma once
#include <windows.h>
#include <string_view>
#include <vector>

// Width of every prefix of a text with one measuring pass: widths[i] is the width of the first i
// characters (widths has length + 1 entries). glued, when the measure fills it, marks the positions inside a
// colour code (length + 1 entries), where a row must not end.
typedef void (*prefix_measure)(HDC dc, std::wstring_view text, std::vector<int>& widths, std::vector<char>& glued);

void MeasureTextPrefixes(HDC dc, std::wstring_view text, std::vector<int>& widths, std::vector<char>& glued);
void MeasureCodedTextPrefixes(HDC dc, std::wstring_view text, std::vector<int>& widths, std::vector<char>& glued);

// Width of the first n characters (n = 0 or beyond the end: all of them).
int MeasureText(HDC dc, std::wstring_view text, size_t n);
int MeasureCodedText(HDC dc, std::wstring_view text, size_t n);

struct colour_code {
    size_t length = 0;  // characters the code takes; 0: no code starts here
    bool reset = false;  // 0x03 0x03
    bool sets_colour = false;
    COLORREF colour = 0;
};
// The code that starts at text[at], reading nothing beyond the text's end.
colour_code ReadColourCode(std::wstring_view text, size_t at);

// Draws one row of coded text at (x, y) in colour, clipped to clip; with ignore_codes every run keeps
// colour. Leaves the last colour set in the DC. false (nothing drawn) when clip is empty or (x, y) lies at
// or beyond its right or bottom edge.
bool DrawCodedText(HDC dc, std::wstring_view text, int x, int y, const RECT& clip, COLORREF colour, bool ignore_codes);
