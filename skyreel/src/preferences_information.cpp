#include "preferences_information.h"
#include <algorithm>
#include <cstdlib>

namespace {
// "0.9.5.1 beta" -> 0, 9, 5, 1: the numbers up to the first character that is neither a digit nor a dot.
std::vector<unsigned long> version_numbers(const string8& v) {
    std::vector<unsigned long> out;
    const char* p = v.c_str();
    while (*p >= '0' && *p <= '9') {
        char* end;
        out.push_back(strtoul(p, &end, 10));
        p = end;
        if (*p != '.') break;
        p++;
    }
    return out;
}
}  // namespace

bool IsVersionBelow(const string8& version, const string8& than) {
    std::vector<unsigned long> a = version_numbers(version), b = version_numbers(than);
    size_t n = std::max(a.size(), b.size());
    a.resize(n, 0);
    b.resize(n, 0);
    return a < b;
}

string8 PreferencesInformationText() {
    string8 text;
    string8 version = fb_detail::api()->get_version_string();
    if (IsVersionBelow(version, "0.9.5.2"))
        text += "Your version of foobar2000 is " + version +
                ". Compatibility issues between version 0.9.5 and this component have been reported. Please consider upgrading foobar2000.\n";
    service_enum_t<componentversion> e;
    service_ptr_t<componentversion> c;
    while (e.next(c)) {
        string8 file;
        c->get_file_name(file);
        if (file == "foo_playback_custom")
            text += "You appear to have foo_playback_custom installed. You should check \"Only tracks in the media library update "
                    "playback statistics\" in that component's options to avoid playback problems.\n";
    }
    return text;
}
