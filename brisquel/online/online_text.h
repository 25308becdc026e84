// Text rules the online sources share: the query prologue, query values, line breaks, and the checks on
// values that replies put into addresses.
#pragma once
#include <string>

// "&" -> "and" in the title, then the artist; then "pt." -> "part" (letter case counts).
void ApplyQueryPrologue(std::wstring& title, std::wstring& artist);
// A query value for a GET path: percent-encoded with the reserved characters kept, except '+', '=' and
// '&', which a server would read as a space or as the end of the value.
std::wstring QueryValue(const std::wstring& text);
// A value from a reply placed inside an address: every reserved character encoded too.
std::wstring AddressValue(const std::wstring& text);
// Every CR removed, then every LF made CR LF. Both work in place and in one or two passes: lyric replies
// may be large.
void MakeCrLfLines(std::wstring& text);
std::wstring CrLfLines(std::wstring text);
// Every occurrence of piece removed.
void RemoveAll(std::wstring& text, const wchar_t* piece);
// An address a reply may send the client to: "http://" (any case), a host without user-info, and no
// blank or control character anywhere.
bool IsPlainHttpAddress(const std::wstring& address);
// Text holding no blank or control character.
bool HasNoBlanksOrControls(const std::wstring& text);
// Letters A-Z compared without case, nothing else.
bool SameTextNoCase(const std::wstring& a, const wchar_t* b);
// The most candidates one search of a source adds: a reply of any size stays a list a person can read, and
// the cache of a few dozen tracks stays small.
constexpr size_t kMostCandidatesPerSearch = 100;
// Text between blanks at both ends removed.
std::wstring TrimBlanks(const std::wstring& text);
