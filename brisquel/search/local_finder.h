// The local lyric file finder: scans folders (optionally their subfolders) for a .lrc or .txt file whose base
// name equals an expected name ignoring case; failing that, the closest name by edit distance within a
// tolerance that grows with the name's length. One finder per search; one thread at a time.
#pragma once
#include "fb/services.h"
#include <cstdint>
#include <string>
#include <vector>

// Appends each non-empty ';'-separated piece of text that list does not hold yet (compared ignoring case),
// in order; pieces are not trimmed.
void SplitUniqueList(const std::wstring& text, std::vector<std::wstring>& list);

class lyric_file_finder {
public:
    struct candidate {
        uint32_t distance;
        std::wstring path;
    };

    // Files larger than this are never chosen (the loader refuses them); empty files neither.
    static constexpr uint64_t max_file_bytes = 32768;

    // Clears found and the candidates, scans the folders in order and writes the chosen file's full path.
    bool Search(std::wstring& out_path);
    // Scans one folder, and its subfolders when recursion is on (within the depth limit).
    void ScanFolder(const std::wstring& folder);
    // The smallest edit distance within the tolerance over the expected names, or -1.
    int NameDistance(const std::wstring& base) const;

    void SetRecursive(bool on) { m_recurse = on; }
    // With the limit on, depth levels of subfolders below each listed folder are scanned (1: the direct
    // subfolders only).
    void SetDepthLimit(bool on, int depth) { m_depth_limited = on; m_depth = depth; }
    // A value strictly between 0 and 1 is kept; any other gives 0.25.
    void SetTolerance(double tolerance) { m_tolerance = tolerance > 0 && tolerance < 1 ? tolerance : 0.25; }
    void AddNames(const std::wstring& text) { SplitUniqueList(text, m_names); }
    // Each ';'-separated piece as AddFolder adds it.
    void AddFolders(const std::wstring& text);
    // One folder, whole (its name may hold a ';'), without the separators at its end: "C:\f1\" and "C:\f1"
    // are one folder.
    void AddFolder(const std::wstring& folder);
    // Replaces the list with the pieces of text.
    void SetExtensions(const std::wstring& text) { m_extensions.clear(); SplitUniqueList(text, m_extensions); }
    void Reset() { m_found = false; m_candidates.clear(); }

    bool Recursive() const { return m_recurse; }
    double Tolerance() const { return m_tolerance; }
    const std::vector<std::wstring>& Names() const { return m_names; }
    const std::vector<std::wstring>& Folders() const { return m_folders; }
    const std::vector<std::wstring>& Extensions() const { return m_extensions; }
    const std::vector<candidate>& Candidates() const { return m_candidates; }

private:
    void ScanLevel(const std::wstring& folder, int level);
    bool HasExtension(const wchar_t* name, size_t& base_length) const;

    bool m_recurse = false;
    bool m_depth_limited = false;
    int32_t m_depth = 0;
    bool m_found = false;
    double m_tolerance = 0.25;
    std::vector<std::wstring> m_names;
    std::vector<std::wstring> m_folders;
    std::vector<std::wstring> m_extensions;
    std::vector<candidate> m_candidates;
    std::wstring m_result;
};

// The display form of a track's location ("file://C:\x.mp3" -> "C:\x.mp3").
std::wstring TrackDisplayPath(const metadb_handle_ptr& track);
// The profile's "lyrics" folder in display form.
std::wstring ProfileLyricsFolder();
