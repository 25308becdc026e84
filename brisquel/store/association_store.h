// Associations between tracks and lyric files, kept in the profile's brisquel.xml: the search job's
// association stage, the edits of the commands and dialogs, and the code page recorded per lyric file.
//
// An Association element: src (the track's display path), index (the subsong; empty matches any subsong in
// a lookup and is filled at first use), disabled ("true"/"false"), optional codepage, and the lyric file's
// path as its text. Paths and values compare without case. Each operation is one visit of the file
// (LyricProfileManager); an edit that cannot be read or saved changes nothing on disk and reports false.
#pragma once
#include <cstdint>
#include <string>

class lyric_loader;

// An element for exactly this track and subsong says disabled="true" (any case).
bool IsAssociationDisabled(const std::wstring& track_path, uint32_t subsong);
// The lyric file of the first element for the track whose index is empty or the subsong; false when there
// is none or its file does not exist (later elements are not tried). An empty index is filled.
bool FindAssociatedLyric(const std::wstring& track_path, uint32_t subsong, std::wstring& lyric_file);
// The search job's association stage: unless disabled, reads the associated file (in its association's
// code page) and appends it as a candidate. Runs on the search thread.
bool AssociationStage(lyric_loader& job);

// Points the track's element for the subsong at lyric_file (a new file forgets the old one's code page), or
// appends one. Nothing happens when either file does not exist.
bool AddAssociation(const std::wstring& track_path, const std::wstring& lyric_file, uint32_t subsong);
// Removes every element for the track whose index is index_text.
bool RemoveAssociation(const std::wstring& track_path, const std::wstring& index_text);
// Sets disabled on the track's element for the subsong, creating one (without a lyric file) when none.
bool SetAssociationEnabled(const std::wstring& track_path, bool enabled, uint32_t subsong);
// Records the code page on every element of the track.
bool SetAssociationCodePage(const std::wstring& track_path, int code_page);
// The code page of the first element whose lyric file is lyric_file: -1 when none names one. false when
// the file could not be read.
bool AssociationCodePage(const std::wstring& lyric_file, int& code_page);

// Installs the stage into the search job and the code-page lookup into the lyric-file reader.
void InstallAssociationStore();
