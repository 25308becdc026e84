// Display-settings files (*.brsq): a settings record's stream in a file of its own, written and read
// through the player's filesystem.
#pragma once
#include <string>

class lyric_config;

// Writes the stream beside path first and puts it in place only when it was written whole, so a failure
// leaves an existing file as it was; a read-only file is not replaced. false on any failure.
bool ExportSettingsFile(const lyric_config& settings, const std::wstring& path);
// Reads a file into into, which is changed only when the file is a settings stream of a known version
// read to the end of its version's fields. false otherwise.
bool ImportSettingsFile(const std::wstring& path, lyric_config& into);
