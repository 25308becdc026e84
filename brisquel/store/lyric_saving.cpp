#include "store/lyric_saving.h"
#include "base/attach_hook.h"
#include "base/title_format.h"
#include "config/verbose_log.h"
#include "fb/metadb_io.h"
#include "search/local_finder.h"
#include "store/association_store.h"
#include "store/file_info_data.h"
#include "text/path_text.h"
#include "text/temporary_files.h"
#include "wpf/helpers/file_names.h"
#include <shlobj.h>
#include <shlwapi.h>
#include <cwchar>

namespace {

// Only what stands before the first dot counts, so an extension added later cannot change the
// answer: "nul.live" gives the stem "nul" and is refused.
bool IsDeviceName(const std::wstring& piece) {
    // The name before any extension, without trailing blanks and dots, as Windows reads it.
    std::wstring stem = piece.substr(0, piece.find(L'.'));
    while (!stem.empty() && stem.back() == L' ') stem.pop_back();
    for (const wchar_t* d : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
        if (_wcsicmp(stem.c_str(), d) == 0) return true;
    // Exactly three letters and one digit: "COM1" matches, while "COM10" has five characters and
    // is an ordinary name.
    if (stem.size() == 4 && (_wcsnicmp(stem.c_str(), L"COM", 3) == 0 || _wcsnicmp(stem.c_str(), L"LPT", 3) == 0) &&
        stem[3] >= L'0' && stem[3] <= L'9')
        return true;
    return false;
}

std::wstring FullPath(const std::wstring& path) {
    // With no buffer the call returns the size including the terminator; the second call returns
    // the length without it, so the resize drops the spare character. A failure of either call
    // gives an empty string, which IsInside refuses.
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (!n) return {};
    std::wstring out(n, L'\0');
    n = GetFullPathNameW(path.c_str(), n, out.data(), nullptr);
    out.resize(n);
    return out;
}

// full lies below base (both full paths).
bool IsInside(const std::wstring& full, std::wstring base) {
    if (base.empty() || full.empty()) return false;
    // The closing backslash keeps a sibling out: for base "D:\Lyrics", the path "D:\Lyrics2\a.lrc"
    // shares the letters but not the "D:\Lyrics\" that is compared.
    if (base.back() != L'\\') base += L'\\';
    return full.size() > base.size() && _wcsnicmp(full.c_str(), base.c_str(), base.size()) == 0;
}

// The answer goes into exists; the return value says whether the question could be answered at
// all, so that an unreachable folder is not taken for a missing one.
bool Exists(const std::wstring& path, bool& exists) {
    try {
        abort_callback_dummy abort;
        exists = filesystem::g_exists(fb_utf8(path).c_str(), abort);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// What no name of a folder may hold (a scriptable folder's pieces are refused for it, not cleaned).
constexpr wchar_t kForbiddenNameChars[] = L":*?\"<>|";

// A save refused before anything is written, said on the console with verbose logging on.
bool Refuse(const char* reason, const std::wstring& what) {
    VerboseLog("brisquel: SaveResult: %s: %s", reason, fb_utf8(what).c_str());
    return false;
}

// The root of an absolute folder ("X:\" or "\\server\share") and what follows it; false when the text has
// none.
bool SplitRoot(const std::wstring& folder, std::wstring& root, std::wstring& rest) {
    if (folder.size() >= 3 && iswalpha(folder[0]) && folder[1] == L':' && folder[2] == L'\\') {
        root = folder.substr(0, 3);
        rest = folder.substr(3);
        return true;
    }
    if (folder.size() < 3 || folder[0] != L'\\' || folder[1] != L'\\') return false;
    size_t server_end = folder.find(L'\\', 2);
    if (server_end == std::wstring::npos || server_end == 2) return false;
    size_t share_end = folder.find(L'\\', server_end + 1);
    if (share_end == std::wstring::npos) share_end = folder.size();
    if (share_end == server_end + 1) return false;
    root = folder.substr(0, share_end);
    rest = share_end < folder.size() ? folder.substr(share_end + 1) : std::wstring();
    std::wstring names = folder.substr(2, share_end - 2);
    return names.find_first_of(kForbiddenNameChars) == std::wstring::npos && CleanRelativePath(names) &&
           names.find(L'\\') != std::wstring::npos;
}

// A scriptable folder without a fixed start: its whole result must be an absolute folder whose pieces
// after the root are names as they stand (a piece holding : * ? " < > | is refused, not replaced).
bool WholeResultFolder(const std::wstring& formatted, std::wstring& folder) {
    std::wstring text = formatted;
    for (wchar_t& c : text)
        if (c == L'/') c = L'\\';  // the system reads it as a separator too
    std::wstring root, rest;
    if (!SplitRoot(text, root, rest)) return Refuse("the folder is not absolute", formatted);
    if (rest.find_first_of(kForbiddenNameChars) != std::wstring::npos) return Refuse("a folder name holds : * ? \" < > or |", formatted);
    if (!CleanRelativePath(rest)) return Refuse("a folder name is dots alone or a device", formatted);
    folder = rest.empty() ? root : JoinPath(root, rest);
    return true;
}

// The user's folder of mode 2, and the folder it must stay inside; false when there is none that can be
// used.
bool UserFolder(const metadb_handle_ptr& track, const lyric_config& settings, std::wstring& folder, std::wstring& base) {
    const std::wstring& setting = settings.user_folder;
    if (!settings.user_folder_is_script) {
        folder = base = setting;
    } else {
        std::wstring formatted;
        if (!FormatTrack(formatted, track, setting.c_str())) return Refuse("the folder pattern cannot be formatted", setting);
        // What comes before the first field or function is fixed. With a folder in it, only what the tags
        // made is cleaned, and the folder stays inside the fixed part's own folder.
        std::wstring fixed = setting.substr(0, setting.find_first_of(L"%$['"));
        size_t slash = fixed.rfind(L'\\');
        if (slash == std::wstring::npos) {
            if (!WholeResultFolder(formatted, folder)) return false;
            base = folder;
        } else {
            base = fixed.substr(0, slash + 1);
            if (formatted.compare(0, fixed.size(), fixed) != 0) return Refuse("the folder leaves its fixed start", formatted);
            std::wstring rest = formatted.substr(fixed.size());
            bool lead = !rest.empty() && rest[0] == L'\\';
            ReplaceInvalidFileNameChars(rest, L'_');
            if (!CleanRelativePath(rest)) return Refuse("a folder name is dots alone or a device", formatted);
            folder = fixed + (lead && !rest.empty() ? L"\\" : L"") + rest;
        }
    }
    while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
    if (!IsAbsoluteFolder(folder) || !IsAbsoluteFolder(base)) return Refuse("the folder is not absolute", folder);
    wchar_t canonical[MAX_PATH + 1] = {};
    if (folder.size() >= MAX_PATH || !PathCanonicalizeW(canonical, folder.c_str())) return Refuse("the folder is too long", folder);
    if (!PathIsDirectoryW(canonical)) SHCreateDirectoryExW(nullptr, canonical, nullptr);
    return true;
}

// The folder of a file path; a drive's root keeps its backslash.
std::wstring FolderOf(const std::wstring& path) {
    size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) return {};
    // In "C:\a.mp3" the last backslash is at 2, so three characters are kept and the result is
    // "C:\"; a bare "C:" would mean the drive's current folder.
    return path.substr(0, slash == 2 && path[1] == L':' ? 3 : slash);
}

}  // namespace

bool WriteFileWhole(const std::wstring& path, const std::string& bytes) {
    std::wstring temp = TemporaryPathFor(path);
    string8 temp8 = fb_utf8(temp), path8 = fb_utf8(path);
    try {
        abort_callback_dummy abort;
        // Replacing a read-only file is refused, as Windows refuses it (Wine's rename would not).
        t_filestats stats;
        bool writeable = true;
        try {
            filesystem::g_get_stats(path8.c_str(), stats, writeable, abort);
        } catch (const exception_io_not_found&) {
        }
        if (!writeable) return false;
        RemoveStaleTemporaries(path);
        {
            file_ptr f;
            filesystem::g_open(f, temp8.c_str(), filesystem::open_mode_write_new, abort);
            f->write(bytes.data(), bytes.size(), abort);
        }
        service_ptr_t<filesystem> fs;
        if (!filesystem::g_get_interface(fs, path8.c_str())) throw exception_io("no filesystem");
        fs->move(temp8.c_str(), path8.c_str(), abort);
        return true;
    } catch (const std::exception&) {
        DeleteFileW(temp.c_str());
        return false;
    }
}

bool IsAbsoluteFolder(const std::wstring& f) {
    // The backslash after the colon matters: "C:Lyrics" depends on the drive's current folder and
    // is not absolute.
    bool drive = f.size() >= 3 && iswalpha(f[0]) && f[1] == L':' && f[2] == L'\\';
    bool unc = f.size() > 2 && f[0] == L'\\' && f[1] == L'\\';
    return drive || unc;
}

// Rebuilds the path piece by piece, so "\Abba\\Gold" becomes "Abba\Gold", while "a\..\b" is
// refused at its second piece. The argument changes only on success. An empty path succeeds and
// stays empty, so a caller that needs a name must test for that.
bool CleanRelativePath(std::wstring& path) {
    std::wstring out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos) end = path.size();
        std::wstring piece = path.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        for (wchar_t& c : piece)
            if (c < L' ' || c == 0x7F) c = L'_';
        if (piece.find_first_not_of(L". ") == std::wstring::npos || IsDeviceName(piece)) return false;
        if (!out.empty()) out += L'\\';
        out += piece;
    }
    path = out;
    return true;
}

bool WriteLyricFile(const std::wstring& folder, const std::wstring& base, const metadb_handle_ptr& track,
                    const std::wstring& text, bool synced, const lyric_config& settings, const std::wstring& own_path) {
    std::wstring name;
    if (!FormatTrack(name, track, settings.save_name_pattern.c_str())) {
        VerboseLog("format failed: %s", fb_utf8(settings.save_name_pattern).c_str());
        return false;
    }
    ReplaceInvalidFileNameChars(name, L'_');
    if (!CleanRelativePath(name) || name.empty()) return Refuse("the file name is empty, dots alone or a device", name);
    std::wstring full = FullPath(JoinPath(folder, name + (synced ? L".lrc" : L".txt")));
    if (!IsInside(full, FullPath(base))) return Refuse("the file would leave its folder", full);
    // Already there: the file it was read from keeps its own bytes. Once that file is gone, the save writes
    // it again rather than reporting a save that left nothing on disk.
    if (!own_path.empty() && _wcsicmp(full.c_str(), FullPath(own_path).c_str()) == 0 &&
        GetFileAttributesW(full.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    std::wstring parent = FolderOf(full);
    if (!PathIsDirectoryW(parent.c_str())) SHCreateDirectoryExW(nullptr, parent.c_str(), nullptr);
    string8 bytes = fb_utf8(text);
    return WriteFileWhole(full, std::string(bytes.data(), bytes.size()));
}

// True means that the edit was queued, not that the tag is written: no completion callback is
// passed, so a later failure does not come back here.
bool WriteLyricTag(const metadb_handle_ptr& track, const std::wstring& text, bool synced, const lyric_config& settings) {
    if (!track || _strnicmp(track->get_path(), "file://", 7) != 0) return false;
    if (IsNoTagFile(track->get_path(), settings)) return false;
    const std::wstring& field = synced ? settings.synced_save_tag : settings.unsynced_save_tag;
    try {
        // The filter holds its own copies of field and text, because the update runs after this
        // call has returned.
        service_ptr_t<file_info_filter> filter = fb_new<FileInfoData>(fb_utf8(field), fb_utf8(text));
        standard_api_create_t<metadb_io_v2>()->update_info_async(
            {track}, filter, core_api::get_main_window(),
            metadb_io_v2::op_flag_no_errors | metadb_io_v2::op_flag_background | metadb_io_v2::op_flag_delay_ui, nullptr);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// failed_unmarked is returned only when the profile's lyrics folder cannot be named, queried or
// created; every other failure is plain failed.
save_outcome SaveLyric(lyric_save_mode mode, const metadb_handle_ptr& track, const lyric_data& c, const lyric_config& settings) {
    // Only the candidate's own file is one the lyric was read from.
    std::wstring own = c.kind == lyric_kind_association || c.kind == lyric_kind_local_file ? c.path : std::wstring();
    auto result = [](bool ok) { return ok ? save_outcome::saved : save_outcome::failed; };
    switch (mode) {
    case lyric_save_profile_folder: {
        std::wstring folder = ProfileLyricsFolder();
        bool exists = false;
        if (folder.empty() || !Exists(folder, exists)) return save_outcome::failed_unmarked;
        if (!exists) {
            try {
                abort_callback_dummy abort;
                filesystem::g_create_directory(fb_utf8(folder).c_str(), abort);
            } catch (const std::exception&) {
                return save_outcome::failed_unmarked;
            }
        }
        return result(WriteLyricFile(folder, folder, track, c.text, c.synced, settings, own));
    }
    case lyric_save_track_folder: {
        // A display path without a backslash, such as a stream's address, gives an empty folder,
        // which is refused here.
        std::wstring folder = FolderOf(TrackDisplayPath(track));
        return result(IsAbsoluteFolder(folder) && WriteLyricFile(folder, folder, track, c.text, c.synced, settings, own));
    }
    case lyric_save_user_folder: {
        std::wstring folder, base;
        return result(UserFolder(track, settings, folder, base) && WriteLyricFile(folder, base, track, c.text, c.synced, settings, own));
    }
    case lyric_save_tag: return result(WriteLyricTag(track, c.text, c.synced, settings));
    // An association needs a lyric file to point at, so any candidate that is not a local file
    // fails in this mode.
    case lyric_save_associate:
        return result(c.kind == lyric_kind_local_file && AddAssociation(TrackDisplayPath(track), c.path, track->get_subsong_index()));
    default: return save_outcome::failed;
    }
}

namespace {
attach_hook g_saving_hook([] { SetLyricSaver(SaveLyric); }, nullptr);
}
