// Locations of local files ("file://C:\\x") and the paths they name.
#include "local_location.h"
#include "host.h"

namespace host {

bool local_path_from_location(const char* location, std::wstring& out) {
    if (!location) return false;
    if (_strnicmp(location, "file://", 7) == 0) {
        out = fb_utf16(location + 7);
        return !out.empty();
    }
    if (strstr(location, "://") || !*location) return false;
    out = fb_utf16(location);
    return true;
}

string8 location_from_local_path(const std::wstring& path) { return "file://" + fb_utf8(full_path(path)); }

}  // namespace host
