/*
 * Works on paths purely as text, without asking the file system: trims and joins folders, and
 * folds doubled backslashes so that two spellings of one path can compare equal.
 */
#include "text/path_text.h"

std::wstring WithoutTrailingSeparators(std::wstring folder) {
    // "C:\" keeps its three characters, because "C:" alone means the drive's current folder.
    const size_t keep = folder.size() >= 3 && folder[1] == L':' && IsPathSeparator(folder[2]) ? 3 : 1;
    while (folder.size() > keep && IsPathSeparator(folder.back())) folder.pop_back();
    return folder;
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
    size_t end = folder.size();
    while (end > 0 && IsPathSeparator(folder[end - 1])) end--;
    std::wstring out;
    out.reserve(end + 1 + name.size());
    out.append(folder, 0, end);
    out += L'\\';
    out += name;
    return out;
}

std::wstring FoldSeparatorRuns(const std::wstring& path) {
    std::wstring out;
    out.reserve(path.size());
    size_t i = 0;
    // The leading pair of a UNC path is kept: "\\srv\\a" becomes "\\srv\a".
    if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
        out = L"\\\\";
        i = 2;
        while (i < path.size() && path[i] == L'\\') i++;
    }
    for (; i < path.size(); i++)
        if (path[i] != L'\\' || out.empty() || out.back() != L'\\') out += path[i];
    return out;
}
