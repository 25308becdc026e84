// Joining and comparing Windows paths as text, without touching the disk.
#pragma once
#include <string>

// A backslash or a slash.
inline bool IsPathSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }
// folder without the separators at its end; a drive's root ("X:\") and a lone separator keep theirs.
std::wstring WithoutTrailingSeparators(std::wstring folder);
// folder and name joined by exactly one backslash, however many separators folder ends with.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);
// Every run of backslashes made one, except the two that open a UNC path ("\\server\share").
std::wstring FoldSeparatorRuns(const std::wstring& path);
