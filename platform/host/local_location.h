// Locations of local files and the paths they name.
#pragma once
#include "fb/core.h"
#include <string>

namespace host {

// "file://C:\\x" or "C:\\x" -> L"C:\\x"; false for other schemes.
bool local_path_from_location(const char* location, std::wstring& out);
// A local path (relative ones made absolute) -> "file://C:\\x".
string8 location_from_local_path(const std::wstring& path);

}  // namespace host
