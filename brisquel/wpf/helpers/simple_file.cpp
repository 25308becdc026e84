/*
 * Holds one Win32 file handle and offers checked reading, writing and seeking on it. Open closes
 * the previous file before anything else, so a failed Open leaves the object closed. On a closed
 * object the other calls fail with false or -1. MoveData is built from the other methods and needs
 * a file opened with read_write.
 */
#include "wpf/helpers/simple_file.h"
#include <algorithm>
#include <vector>

bool SimpleFile::Open(const wchar_t* path, int m) {
    Close();
    DWORD access = 0, disposition = OPEN_EXISTING;
    if (m == read) access = GENERIC_READ;
    else if (m == write) { access = GENERIC_WRITE; disposition = CREATE_ALWAYS; }
    else if (m == read_write) { access = GENERIC_READ | GENERIC_WRITE; disposition = OPEN_ALWAYS; }
    else return false;
    // A file re-created with other attributes than its own (hidden, system) is refused.
    DWORD attributes = GetFileAttributesW(path);
    // The invalid value has all bits set, so it must not go to CreateFileW as attributes; it is
    // the normal answer for a new file.
    if (attributes == INVALID_FILE_ATTRIBUTES) attributes = FILE_ATTRIBUTE_NORMAL;
    attributes &= ~FILE_ATTRIBUTE_DIRECTORY;
    m_handle.reset(CreateFileW(path, access, FILE_SHARE_READ, nullptr, disposition, attributes, nullptr));
    return IsOpen();
}

void SimpleFile::Close() { m_handle.reset(); }

bool SimpleFile::Read(void* buffer, DWORD n, DWORD* got) {
    DWORD done = 0;
    // At the end of the file ReadFile succeeds with 0 bytes, so a caller has to look at got to
    // notice it.
    bool ok = IsOpen() && ReadFile(m_handle.get(), buffer, n, &done, nullptr);
    if (got) *got = done;
    return ok;
}

bool SimpleFile::Write(const void* buffer, DWORD n) {
    DWORD done = 0;
    return IsOpen() && WriteFile(m_handle.get(), buffer, n, &done, nullptr) && done == n;
}

bool SimpleFile::Seek(int64_t position, DWORD method) {
    LARGE_INTEGER to;
    to.QuadPart = position;
    return IsOpen() && SetFilePointerEx(m_handle.get(), to, nullptr, method);
}

int64_t SimpleFile::Position() const {
    LARGE_INTEGER zero = {}, now = {};
    if (!IsOpen() || !SetFilePointerEx(m_handle.get(), zero, &now, FILE_CURRENT)) return -1;
    return now.QuadPart;
}

int64_t SimpleFile::Size() const {
    LARGE_INTEGER size = {};
    if (!IsOpen() || !GetFileSizeEx(m_handle.get(), &size)) return -1;
    return size.QuadPart;
}

bool SimpleFile::SetEnd() { return IsOpen() && SetEndOfFile(m_handle.get()); }

bool SimpleFile::MoveData(int64_t delta) {
    int64_t start = Position(), size = Size();
    if (start < 0 || size < 0 || start + delta < 0) return false;
    std::vector<uint8_t> buffer(8192);
    DWORD got = 0;
    if (delta > 0) {
        // Copies from the back, so no block is overwritten before it is read. With start 100, size
        // 20000 and delta 10 the blocks begin at 11808, 3616 and 100.
        for (int64_t at = size; at > start;) {
            DWORD n = (DWORD)std::min<int64_t>(8192, at - start);
            at -= n;
            if (!Seek(at) || !Read(buffer.data(), n, &got) || got != n || !Seek(at + delta) || !Write(buffer.data(), n))
                return false;
        }
    } else if (delta < 0) {
        // Moving backward runs from the front for the same reason. With start 100, size 1000 and
        // delta -30 the data lands at 70 and the file ends at 970.
        for (int64_t at = start; at < size;) {
            DWORD n = (DWORD)std::min<int64_t>(8192, size - at);
            if (!Seek(at) || !Read(buffer.data(), n, &got) || got != n || !Seek(at + delta) || !Write(buffer.data(), n))
                return false;
            at += n;
        }
        if (!Seek(size + delta) || !SetEnd()) return false;
    }
    return Seek(start + delta);
}
