// The local lyric file finder.
#include "search/local_finder.h"
#include "text/path_text.h"
#include "text/string_utils.h"
#include "win32/handles.h"
#include <windows.h>
#include <algorithm>
#include <cwchar>

namespace {
// Appends piece unless list holds it already (compared ignoring case).
void AppendUnique(std::vector<std::wstring>& list, const std::wstring& piece) {
    for (const std::wstring& s : list)
        if (_wcsicmp(s.c_str(), piece.c_str()) == 0) return;
    list.push_back(piece);
}
}  // namespace

void SplitUniqueList(const std::wstring& text, std::vector<std::wstring>& list) {
    size_t start = 0;
    // With "a;;b" start runs 0, 2, 3 and then 5, which ends the loop; the empty piece at 2 is
    // dropped. A start equal to the size, after a final ';', also finds an empty piece.
    while (start <= text.size()) {
        size_t end = text.find(L';', start);
        if (end == std::wstring::npos) end = text.size();
        if (end > start) AppendUnique(list, text.substr(start, end - start));
        start = end + 1;
    }
}

// ---------------------------------------------------------------------------------------------------------

void lyric_file_finder::AddFolder(const std::wstring& folder) {
    if (!folder.empty()) AppendUnique(m_folders, WithoutTrailingSeparators(folder));
}

void lyric_file_finder::AddFolders(const std::wstring& text) {
    std::vector<std::wstring> pieces;
    SplitUniqueList(text, pieces);
    for (const std::wstring& f : pieces) AddFolder(f);
}

// An exact name in any folder wins over a close one in an earlier folder, so close names are only
// collected until all folders are scanned. Among equal distances the folder order decides.
// out_path is written only on success.
bool lyric_file_finder::Search(std::wstring& out_path) {
    m_found = false;
    m_candidates.clear();
    for (const std::wstring& folder : m_folders) {
        ScanFolder(folder);
        if (m_found) {
            out_path = m_result;
            return true;
        }
    }
    if (m_candidates.empty()) return false;
    const candidate* best = &m_candidates[0];
    for (const candidate& c : m_candidates)
        if (c.distance < best->distance) best = &c;  // strict: the first of equals stays
    out_path = best->path;
    return true;
}

void lyric_file_finder::ScanFolder(const std::wstring& folder) { ScanLevel(folder, 0); }

bool lyric_file_finder::HasExtension(const wchar_t* name, size_t& base_length) const {
    // The last dot counts: "song.en.lrc" has the base name "song.en", length 7. A name without a
    // dot, or ending in one, is refused and leaves base_length alone.
    const wchar_t* dot = wcsrchr(name, L'.');
    if (!dot || !dot[1]) return false;
    for (const std::wstring& e : m_extensions)
        if (_wcsicmp(dot + 1, e.c_str()) == 0) {
            base_length = dot - name;
            return true;
        }
    return false;
}

void lyric_file_finder::ScanLevel(const std::wstring& folder, int level) {
    if (m_found) return;
    WIN32_FIND_DATAW entry;
    // Everything is listed, not just "*.lrc", because subfolders and several extensions are picked
    // out of one pass.
    win32::find_handle listing(FindFirstFileExW(JoinPath(folder, L"*").c_str(), FindExInfoBasic, &entry,
                                                FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    // A folder that is missing or cannot be listed adds nothing, and the search goes on with the
    // next.
    if (!listing) return;
    do {
        const wchar_t* name = entry.cFileName;
        // Entering "." or ".." would scan the same folder or its parent again without end.
        if ((name[0] == L'.' && !name[1]) || (name[0] == L'.' && name[1] == L'.' && !name[2])) continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Junctions and links may lead back up the tree: never followed.
            if (!m_recurse || (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
            // The listed folder is level 0. With a depth of 1 its subfolders are entered at level
            // 1, and theirs are skipped.
            if (m_depth_limited && level >= m_depth) continue;
            ScanLevel(JoinPath(folder, name), level + 1);
            if (m_found) break;
            continue;
        }
        // Only what the loader accepts: an empty file must not hide a real one elsewhere.
        uint64_t size = ((uint64_t)entry.nFileSizeHigh << 32) | entry.nFileSizeLow;
        if (size == 0 || size > max_file_bytes) continue;
        size_t base_length = 0;
        if (!HasExtension(name, base_length)) continue;
        int d = NameDistance(std::wstring(name, base_length));
        // Nothing can beat distance 0: m_found stops this loop, and each outer level breaks after
        // its recursive call returns.
        if (d == 0) {
            m_result = JoinPath(folder, name);
            m_candidates.clear();
            m_found = true;
            break;
        }
        // A distance of -1 means that no expected name was within the tolerance.
        if (d > 0) m_candidates.push_back({(uint32_t)d, JoinPath(folder, name)});
    } while (FindNextFileW(listing.get(), &entry));
}

int lyric_file_finder::NameDistance(const std::wstring& base) const {
    int best = -1;
    for (const std::wstring& n : m_names) {
        size_t longer = std::max(n.size(), base.size());
        // The limit follows the longer name: 10 against 12 characters at 0.25 gives 3, so up to
        // three edits pass. For very short names it rounds to 0 and only an exact match is left.
        int limit = (int)RoundTo(longer * m_tolerance, 0);
        // The distance is at least the difference in length: no need to compute it past the limit.
        size_t diff = n.size() > base.size() ? n.size() - base.size() : base.size() - n.size();
        // A length difference that already reaches best cannot improve it; once best is 0, every
        // remaining name is skipped here.
        if ((int)diff > limit || (best >= 0 && (int)diff >= best)) continue;
        int e = (int)EditDistance(n.c_str(), n.size(), base.c_str(), base.size(), true);
        if (e <= limit && (best < 0 || e < best)) best = e;
    }
    return best;
}

// ---------------------------------------------------------------------------------------------------------

std::wstring TrackDisplayPath(const metadb_handle_ptr& track) {
    // SetUpFileFinder gets an empty location for a null track, and so adds neither a folder nor a
    // file name from it.
    if (!track) return {};
    string8 display;
    filesystem::g_get_display_path(track->get_path(), display);
    return fb_utf16(display);
}

std::wstring ProfileLyricsFolder() {
    string8 display;
    try {
        filesystem::g_get_display_path(core_api::get_profile_path().c_str(), display);
    } catch (const std::exception&) {
        // Callers rely on the empty result: AddFolder ignores it, and FindLocalFile tests for it,
        // because an empty string would be found in any path and mark every local file as an
        // online one.
        return {};
    }
    return fb_utf16(display) + L"\\lyrics";
}
