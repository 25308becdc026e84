// XmlFileStream: the reader and writer behind XmlDocument::LoadFile and SaveFile. A file is read and written
// as one block: reading takes the byte order mark, the declared charset or UTF-8 detection and converts the
// rest to UTF-16; writing converts the text to the file's encoding and puts it into a temporary file beside
// the target, which replaces the target only once it is whole.
//
// One stream lives inside one call on one thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "win32/handles.h"

class XmlFileStream {
public:
    XmlFileStream() = default;
    // A write stream that was not closed leaves the target as it was.
    ~XmlFileStream();
    XmlFileStream(const XmlFileStream&) = delete;
    XmlFileStream& operator=(const XmlFileStream&) = delete;

    // flags: the document's flags plus XmlDocument::kReadStream or kWriteStream (appending is not built).
    // Reading opens the file and reads its byte order mark or sniffs its encoding. Writing refuses a
    // read-only target before anything is written, removes the leftovers of earlier saves and opens the
    // temporary beside the target.
    bool Open(const wchar_t* path, uint32_t flags);
    // The rest of the file as one block, converted to UTF-16. After a failure text is empty.
    bool ReadText(std::wstring& text);
    // Write mode: the encoding to write in when no byte order mark decided it (empty: the system's ANSI
    // code page).
    void SetEncoding(const std::wstring& encoding) { m_encoding = encoding; }
    // Converts the whole text and writes it after the byte order mark, but only when the bytes read back
    // (as ReadText will read the file) give the text again; otherwise nothing is written and ReadsBack()
    // is false.
    bool WriteText(const std::wstring& text);
    bool ReadsBack() const { return m_reads_back; }
    // Read mode: closes the file. Write mode: the temporary replaces the target when every write succeeded,
    // else it is removed. The result tells whether that happened (a failing close counts).
    bool Close();

    // The flags on entry, the byte order mark found (read mode) and the mode.
    uint32_t GetFlags() const { return m_flags; }
    const std::wstring& GetEncoding() const { return m_encoding; }
    // Entries of this stream's open, read and write steps.
    const std::wstring& GetResult() const { return m_log; }

    // The text ReadText gives for a file holding bytes (byte order mark included).
    static bool DecodeFileBytes(const std::string& bytes, std::wstring& text);

private:
    // Takes the encoding from the first bytes of a file (at most 1024): a byte order mark, else a
    // declared charset, else UTF-8 when they begin with '<'. Result: the mark's length.
    size_t Sniff(const unsigned char* head, size_t count);
    // UTF-16 units just read: NUL units dropped, big-endian units swapped.
    void FinishUnits(std::wstring& units);
    // Bytes just read (changed in place): NUL bytes dropped, UTF-8 detection when no encoding is known,
    // then the conversion to UTF-16.
    void ConvertBytes(char* bytes, size_t count, std::wstring& text);
    // The text in the stream's encoding, byte order mark first.
    bool Encode(const std::wstring& text, std::string& bytes);
    bool Fail();  // "file_error" with the system's message; false

    win32::unique_file m_file;
    uint32_t m_flags = 0;
    size_t m_block_size = 0;  // bytes in the next block
    size_t m_file_size = 0;
    size_t m_bytes_done = 0;
    unsigned m_unit_size = 1;
    size_t m_units = 0;  // units of the last block
    std::wstring m_log;
    std::wstring m_encoding;
    std::wstring m_path;
    std::wstring m_temp;  // write mode: the temporary beside the target
    bool m_failed = false;
    bool m_written = false;  // write mode: WriteText wrote the whole text
    bool m_reads_back = true;
};
