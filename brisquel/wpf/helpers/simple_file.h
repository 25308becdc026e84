// A file-handle holder with reading, writing, seeking and moving the data behind a position.
#pragma once
#include <windows.h>
#include <cstdint>
#include "win32/handles.h"

// A file handle: read opens an existing file, write creates anew, both opens or creates; others may read.
class SimpleFile {
public:
    enum mode { read = 1, write = 2, read_write = 3 };
    SimpleFile() {}
    SimpleFile(const SimpleFile&) = delete;
    SimpleFile& operator=(const SimpleFile&) = delete;
    bool Open(const wchar_t* path, int mode);
    void Close();
    bool IsOpen() const { return static_cast<bool>(m_handle); }
    bool Read(void* buffer, DWORD n, DWORD* got = nullptr);
    bool Write(const void* buffer, DWORD n);
    bool Seek(int64_t position, DWORD method = FILE_BEGIN);
    int64_t Position() const;
    int64_t Size() const;
    bool SetEnd();
    // Moves everything behind the current position by delta bytes (forward opens a gap, backward drops the
    // bytes before it) in 8192-byte steps; the position ends at the start of the moved data.
    bool MoveData(int64_t delta);

private:
    win32::unique_handle m_handle;
};
