// The library's way to read a text of unknown length into a string; for its own .cpp files.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

namespace helpers_detail {

// Reads a text of unknown length: read(buffer, size) gives the characters it placed (size or more when the
// text did not fit). The buffer starts at 256 and grows by 256 while the text comes within 10 characters of
// it, up to 1024; a text that does not fit even then is cut (when the reader cuts) or fails.
template <class Reader>
int ReadGrowing(std::wstring& out, Reader read) {
    std::vector<wchar_t> buffer;
    for (int size = 256;; size += 256) {
        buffer.assign(size, 0);
        int n = read(buffer.data(), size);
        if (n <= 0) break;
        if (n < size - 10 || size >= 1024) {
            if (n >= size) break;  // reported the size it needs: nothing usable
            out.assign(buffer.data(), n);
            return n;
        }
    }
    out.clear();
    return 0;
}

// Reads a text whose size the function reports when asked with no buffer (the size includes the NUL).
template <class Reader>
int ReadAsked(std::wstring& out, Reader read) {
    int need = read(nullptr, 0);
    if (need <= 0) { out.clear(); return 0; }
    std::vector<wchar_t> buffer(need + 1, 0);
    int n = read(buffer.data(), need + 1);
    if (n <= 0 || n > need) { out.clear(); return 0; }
    out.assign(buffer.data(), n);
    return n;
}

}  // namespace helpers_detail
