// Writing a lyric that a search found: a file in the profile's "lyrics" folder, beside the track or in the
// user's folder, a tag of the track, or an association. Installed into the search job as its saver.
//
// Names and folders made from tags stay inside their base folder: each piece between backslashes is
// cleaned as a file name, a piece of dots alone or a device name is refused, and the full path must lie
// inside the base. A folder that is not absolute is refused. Files are written whole or not at all (a
// temporary file beside the target replaces it), and the file a lyric was read from is never written over.
#pragma once
#include "search/lyric_loader.h"

// Writes text as "<folder>\<name>.lrc" (synced) or ".txt", the name formatted from "Use this filename
// pattern to save lyrics to files:". base: the folder the file must stay inside (folder itself, or the
// fixed start of a scriptable folder). own_path: the file the lyric came from (may be empty), which is
// left alone and counts as saved while it exists.
bool WriteLyricFile(const std::wstring& folder, const std::wstring& base, const metadb_handle_ptr& track,
                    const std::wstring& text, bool synced, const lyric_config& settings, const std::wstring& own_path);
// Hands a tag edit to the player (written later, on the main thread): local files not excluded from tag
// reading only.
bool WriteLyricTag(const metadb_handle_ptr& track, const std::wstring& text, bool synced, const lyric_config& settings);
// The job's saver.
save_outcome SaveLyric(lyric_save_mode mode, const metadb_handle_ptr& track, const lyric_data& candidate,
                       const lyric_config& settings);

// The bytes through a temporary file beside path, which then replaces it: a failure leaves an existing file
// as it was. false on any failure.
bool WriteFileWhole(const std::wstring& path, const std::string& bytes);

// A name of pieces between backslashes made safe: control characters become '_', empty pieces go. false
// for a piece of dots and blanks alone or a reserved device name.
bool CleanRelativePath(std::wstring& path);
// A drive and a backslash, or a UNC prefix.
bool IsAbsoluteFolder(const std::wstring& folder);
