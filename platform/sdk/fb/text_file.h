// Reading a whole file as text.
#pragma once
#include "core.h"

namespace text_file_loader {

// Text after a UTF-8 byte-order mark is UTF-8 (the mark is dropped); text without one is in the system's
// ANSI code page and comes back converted to UTF-8. More than max_bytes of data: exception_io_data.
inline string8 read(stream_reader& in, abort_callback& abort, size_t max_bytes = SIZE_MAX) {
    string8 raw;
    char buf[4096];
    for (;;) {
        size_t got = in.read(buf, sizeof(buf), abort);
        if (got == 0) break;
        if (raw.size() + got > max_bytes) throw exception_io_data("The text is too long");
        raw.append(buf, got);
    }
    if (raw.size() >= 3 && memcmp(raw.data(), "\xEF\xBB\xBF", 3) == 0) return raw.substr(3);
    if (raw.empty()) return raw;
    int wide = MultiByteToWideChar(CP_ACP, 0, raw.data(), (int)raw.size(), nullptr, 0);
    std::wstring w(wide, L'\0');
    MultiByteToWideChar(CP_ACP, 0, raw.data(), (int)raw.size(), w.data(), wide);
    return fb_utf8(w);
}

}  // namespace text_file_loader
