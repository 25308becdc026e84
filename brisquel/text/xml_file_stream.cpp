/*
 * Moves whole texts between files and UTF-16 strings, choosing the encoding from a mark, a
 * declaration or a UTF-8 check. A read goes through Open, which sniffs the first bytes, then
 * ReadText and Close. A write opens a temporary file, may be given an encoding, runs WriteText,
 * and replaces the target only in Close. WriteText decodes its own bytes by the reading rules
 * before storing them, so a change to one side must be matched on the other. Open resets the state
 * the steps share: flags, encoding, unit size, failure and log.
 */
#include "text/xml_file_stream.h"

#include <windows.h>
#include <io.h>

#include <cstring>
#include <memory>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "text/string_utils.h"
#include "text/temporary_files.h"
#include "text/xml_document.h"
#include "text/xml_scanner.h"

using namespace xml_scan;

namespace {

const int kUtf8 = 65001;
const int kUtf32 = 65005;

// Must resolve names as XmlTextConverter does: the callers here size buffers and count units by
// this answer, while the converter picks its unit type by its own.
int CodePageOf(const std::wstring& encoding) {
    int cp = XmlDocument::CharsetToCodePage(encoding.c_str());
    return cp < 0 ? 0 : cp;
}

// For a two-byte mark the third byte is filler; length says how many are compared or written. unit
// is the size of a code unit in bytes, and 2 makes reading and writing bypass the converter.
struct ByteOrderMark {
    unsigned char bytes[3];
    size_t length;
    const wchar_t* encoding;
    uint32_t flag;
    unsigned unit;
};
const ByteOrderMark kMarks[] = {
    {{0xEF, 0xBB, 0xBF}, 3, L"UTF-8", XmlDocument::kBomUtf8, 1},
    {{0xFF, 0xFE, 0}, 2, L"UTF-16LE", XmlDocument::kBomUtf16Le, 2},
    {{0xFE, 0xFF, 0}, 2, L"UTF-16BE", XmlDocument::kBomUtf16Be, 2},
};

// The mark a write stream puts first: the first in table order among the flags.
const ByteOrderMark* MarkOf(uint32_t flags) {
    for (const ByteOrderMark& bom : kMarks)
        if (flags & bom.flag) return &bom;
    return nullptr;
}

// Its own inverse, so reading and writing share it: 0x003C becomes 0x3C00 and back.
void SwapBytes(wchar_t* units, size_t n) {
    for (size_t i = 0; i < n; ++i) units[i] = (wchar_t)(((units[i] & 0xFF) << 8) | ((units[i] >> 8) & 0xFF));
}

// Decodes well-formed UTF-8 without NUL bytes into out, which has room for n units. False at the first NUL
// byte or ill-formed sequence: the general path then converts the whole block (NULs dropped, the system
// conversion's replacement characters). Well-formed UTF-8 has one decoding, so both paths agree on it.
bool DecodeWellFormedUtf8(const unsigned char* p, size_t n, wchar_t* out, size_t& units) {
    // Each step loads its input before storing, because ReadText lets out and p share one buffer.
    // On false, out may hold a partial text and units is left alone.
    const unsigned char* const end = p + n;
    wchar_t* o = out;
    while (p < end) {
        // Runs of ASCII, several bytes at a time.
#ifdef __SSE2__
        while (end - p >= 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // The top bit of each byte shows non-ASCII, and the comparison turns a NUL into 0xFF,
            // so one mask catches both. The block is then left to the loops below.
            if (_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, _mm_setzero_si128())))) break;
            // Interleaving with zero bytes widens each character to a little-endian unit: 0x41
            // becomes 0x0041.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
            p += 16;
            o += 16;
        }
#endif
        while (end - p >= 4) {
            uint32_t v;
            memcpy(&v, p, 4);
            // The second test finds a zero byte: 0x41004141 - 0x01010101 is 0x3FFF4040, and
            // masking with ~v and 0x80808080 leaves 0x00800000.
            if ((v & 0x80808080u) || ((v - 0x01010101u) & ~v & 0x80808080u)) break;
            o[0] = p[0];
            o[1] = p[1];
            o[2] = p[2];
            o[3] = p[3];
            p += 4;
            o += 4;
        }
        // The fast loops may have used up the input, and p[0] would then lie past the end.
        if (p == end) break;
        const unsigned b = p[0];
        const size_t left = (size_t)(end - p);
        if (b < 0x80) {
            if (!b) return false;
            *o++ = (wchar_t)b;
            ++p;
        } else if (b >= 0xC2 && b < 0xE0) {
            // C3 A9 gives (3 << 6) | 0x29, that is U+00E9. Lead bytes C0 and C1 are kept out of
            // this branch because they could only spell ASCII in two bytes.
            if (left < 2 || (p[1] & 0xC0) != 0x80) return false;
            *o++ = (wchar_t)(((b & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (b >= 0xE0 && b < 0xF0) {
            if (left < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return false;
            unsigned c = ((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            // Rejects overlong forms and surrogates: E0 80 AF would give 0x2F, and ED A0 80 would
            // give 0xD800.
            if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return false;
            *o++ = (wchar_t)c;
            p += 3;
        } else if (b >= 0xF0 && b < 0xF5) {
            if (left < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80) return false;
            unsigned c = ((b & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            // Rejects overlong forms and values past Unicode's end. For U+1F600, c - 0x10000 is
            // 0xF600, giving the pair D83D DE00; the low half can use c itself, as 0x10000 has its
            // low ten bits clear.
            if (c < 0x10000 || c > 0x10FFFF) return false;
            *o++ = (wchar_t)(0xD800 + ((c - 0x10000) >> 10));
            *o++ = (wchar_t)(0xDC00 + (c & 0x3FF));
            p += 4;
        } else {
            // Reached by 0x80 to 0xC1 and by 0xF5 upward, none of which can begin a well-formed
            // sequence.
            return false;
        }
    }
    units = (size_t)(o - out);
    return true;
}

}  // namespace

// Marking the stream failed makes Close drop an unfinished write. A write reaches its target
// through an explicit Close or a new Open, not through destruction.
XmlFileStream::~XmlFileStream() {
    m_failed = true;
    Close();
}

bool XmlFileStream::Fail() {
    // Fetched first, since later calls may change the thread's last error. The function returns
    // false throughout so that callers can end with "return Fail()".
    DWORD code = GetLastError();
    wchar_t buf[100];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                             100, nullptr);
    std::wstring msg(buf, n < 100 ? n : 0);
    // System messages end in a line break; the log takes the first line. When no message is found,
    // msg is empty and the number still tells the error.
    size_t cut = msg.find_first_of(L"\r\n");
    if (cut != std::wstring::npos) msg.resize(cut);
    AddResult(m_log, L"file_error", {LogAttr(L"msg", msg), LogAttr(L"n", (long long)code)});
    m_failed = true;
    return false;
}

// Returns how many bytes to skip before the text and sets the flag, encoding and unit size. A mark
// wins over a declaration, which is not even looked at then.
size_t XmlFileStream::Sniff(const unsigned char* head, size_t count) {
    m_flags &= ~XmlDocument::kBomFlags;
    m_encoding.clear();
    m_unit_size = 1;
    for (const ByteOrderMark& bom : kMarks) {
        if (count >= bom.length && memcmp(head, bom.bytes, bom.length) == 0) {
            m_flags |= bom.flag;
            m_encoding = bom.encoding;
            m_unit_size = bom.unit;
            AddResult(m_log, L"bom");
            return bom.length;
        }
    }
    if (count) {
        // The head is decoded as UTF-8 just to find the declaration, whose markup is ASCII in the
        // byte charsets. Other bytes may decode badly without harm, as this text is thrown away.
        std::wstring text;
        AssignCodePageText(text, reinterpret_cast<const char*>(head), count, CP_UTF8);
        m_encoding = XmlDocument::GetDeclaredEncoding(text.c_str());
        // Markup without a declaration is UTF-8, the XML default. Anything else keeps an empty
        // encoding, and ConvertBytes then tests all the bytes.
        if (m_encoding.empty() && head[0] == '<') m_encoding = L"UTF-8";
    }
    return 0;
}

bool XmlFileStream::Open(const wchar_t* path, uint32_t flags) {
    // Must come before the resets: Close still needs the old flags and paths, and a complete
    // earlier write is moved to its target here.
    Close();
    m_log.clear();
    m_failed = false;
    m_written = false;
    m_reads_back = true;
    m_flags = flags;
    m_encoding.clear();
    m_unit_size = 1;
    m_block_size = m_file_size = m_bytes_done = m_units = 0;
    if (!path || !*path || (flags & XmlDocument::kAppendStream)) return false;
    m_path = path;
    if (flags & XmlDocument::kWriteStream) {
        // Refused before anything is written, as Windows would refuse the replacement (Wine's would not).
        DWORD attributes = GetFileAttributesW(path);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
            // Fail reports the thread's last error, so the reason is put there first.
            SetLastError(ERROR_ACCESS_DENIED);
            return Fail();
        }
        RemoveStaleTemporaries(m_path);
        // Only the state is set here. The mark's bytes are added by Encode, so a stream closed
        // without WriteText has written nothing.
        if (const ByteOrderMark* mark = MarkOf(flags)) {
            m_encoding = mark->encoding;
            m_unit_size = mark->unit;
            m_bytes_done = mark->length;
        }
        m_temp = TemporaryPathFor(m_path);
        m_file.reset(_wfopen(m_temp.c_str(), L"wb"));
        if (!m_file) return Fail();
        return true;
    }
    m_file.reset(_wfopen(path, L"rb"));
    if (!m_file) return Fail();
    FILE* f = m_file.get();
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    if (size < 0 || fseek(f, 0, SEEK_SET) != 0) return Fail();
    m_file_size = (size_t)size;
    m_flags &= ~XmlDocument::kBomFlags;
    if (m_file_size) {
        unsigned char head[1024];
        size_t want = m_file_size < sizeof head ? m_file_size : sizeof head;
        size_t got = fread(head, 1, want, f);
        // A short read without an error is accepted, and Sniff works with the bytes that came.
        if (got < want && ferror(f)) return Fail();
        m_bytes_done = Sniff(head, got);
        // Back from the sniffed head to just after the mark, where ReadText begins.
        if (fseek(f, (long)m_bytes_done, SEEK_SET) != 0) return Fail();
    }
    m_block_size = m_file_size - m_bytes_done;
    return true;
}

// Runs on units still in file order. NUL looks the same in both orders, so dropping it before the
// swap is sound and leaves fewer units to swap. The resize also cuts off a unit that was only half
// read.
void XmlFileStream::FinishUnits(std::wstring& text) {
    size_t kept = 0;
    for (size_t i = 0; i < m_units; ++i)
        if (text[i]) text[kept++] = text[i];
    if (kept != m_units) {
        AddResult(m_log, L"nulls_removed", {LogAttr(L"count", (long long)(m_units - kept))});
        m_units = kept;
    }
    text.resize(kept);
    if (m_flags & XmlDocument::kBomUtf16Be) {
        SwapBytes(&text[0], text.size());
        AddResult(m_log, L"endian_swap");
    }
}

// Squeezes the NUL bytes out in place, so callers must pass a buffer they can lose.
void XmlFileStream::ConvertBytes(char* bytes, size_t count, std::wstring& text) {
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i)
        if (bytes[i]) bytes[kept++] = bytes[i];
    if (kept != count) AddResult(m_log, L"nulls_removed", {LogAttr(L"count", (long long)(count - kept))});
    // Still empty when there was no mark, no declaration and no leading '<'. NULs are already
    // gone, so DetectUtf8 cannot stop early at one.
    if (m_encoding.empty()) {
        if (XmlDocument::DetectUtf8(bytes, kept)) {
            m_encoding = L"UTF-8";
            AddResult(m_log, L"read", {LogAttr(L"encoding", m_encoding)}, true);
        }
        AddResult(m_log, L"utf8_detection");
    }
    size_t units = CodePageOf(m_encoding) == kUtf32 ? kept / 4 : kept;
    XmlTextConverter converter(m_encoding.c_str(), bytes, units);
    size_t need = converter.Convert(nullptr, 0, L"UTF-16");
    text.resize(need);
    // Passing need is enough, because the closing zero falls on the string's own terminator at
    // text[need].
    size_t n = need ? converter.Convert(&text[0], need, L"UTF-16") : 0;
    text.resize(n);
    AddResult(m_log, L"converted_to", {LogAttr(L"encoding", L"UTF-16"), LogAttr(L"length", (long long)need)});
}

bool XmlFileStream::ReadText(std::wstring& text) {
    text.clear();
    FILE* f = m_file.get();
    if (!f || !(m_flags & XmlDocument::kReadStream)) return false;
    const size_t block = m_block_size;
    if (!block) {
        AddResult(m_log, L"read", {LogAttr(L"encoding", m_encoding), LogAttr(L"length", 0LL)});
        return true;
    }
    if (m_unit_size == 2) {
        // Rounded up so that an odd byte has room: 7 bytes get 4 units, of which got / 2 = 3 are
        // kept.
        text.resize((block + 1) / 2);
        size_t got = fread(&text[0], 1, block, f);
        if (got < block && ferror(f)) {
            text.clear();
            return Fail();
        }
        m_bytes_done += got;
        // A short read or an odd size: only whole units count.
        m_units = got / 2;
        AddResult(m_log, L"read", {LogAttr(L"encoding", m_encoding), LogAttr(L"length", (long long)m_units)});
        FinishUnits(text);
        return true;
    }
    const long start = ftell(f);
    if (CodePageOf(m_encoding) == kUtf8) {
        // The usual profile file, in one pass and one buffer: the bytes are read into the upper half of the
        // text's units and decoded forward into the lower half. A unit takes two bytes and no more units than
        // bytes come out, so the units written never reach the bytes still to be read.
        text.resize(block);
        // For the bytes 61 C3 A9 the buffer has 6 bytes and the input sits at offsets 3 to 5. The
        // first unit fills offsets 0 and 1, the second 2 and 3, after all three bytes were read.
        unsigned char* bytes = reinterpret_cast<unsigned char*>(&text[0]) + block;
        size_t got = fread(bytes, 1, block, f);
        if (got < block && ferror(f)) {
            text.clear();
            return Fail();
        }
        size_t n = 0;
        if (DecodeWellFormedUtf8(bytes, got, &text[0], n)) {
            text.resize(n);
            m_bytes_done += got;
            m_units = n;
            AddResult(m_log, L"read", {LogAttr(L"encoding", m_encoding), LogAttr(L"length", (long long)got)});
            AddResult(m_log, L"converted_to", {LogAttr(L"encoding", L"UTF-16"), LogAttr(L"length", (long long)n)});
            return true;
        }
        // NUL bytes or ill-formed sequences: the bytes are read again for the general path.
        std::wstring().swap(text);
        // Decoding may have overwritten part of the input, so it cannot be reused and the file is
        // read once more.
        if (start < 0 || fseek(f, start, SEEK_SET) != 0) return Fail();
    }
    std::unique_ptr<char[]> bytes(new char[block]);
    size_t got = fread(bytes.get(), 1, block, f);
    if (got < block && ferror(f)) return Fail();
    m_bytes_done += got;
    // A count of bytes on this path, not of UTF-16 units.
    m_units = got;
    AddResult(m_log, L"read", {LogAttr(L"encoding", m_encoding), LogAttr(L"length", (long long)got)});
    ConvertBytes(bytes.get(), got, text);
    return true;
}

// Repeats what Open and ReadText do, on memory and without a file. It returns true on each path; a
// bad encoding shows as a text that differs. The log of the local stream is discarded.
bool XmlFileStream::DecodeFileBytes(const std::string& bytes, std::wstring& text) {
    XmlFileStream s;
    s.m_flags = XmlDocument::kReadStream;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // The same 1024 bytes as in Open. With another limit a declaration could be found here and
    // missed in the real load, or the reverse.
    size_t mark = s.Sniff(p, bytes.size() < 1024 ? bytes.size() : 1024);
    p += mark;
    const size_t n = bytes.size() - mark;
    text.clear();
    if (s.m_unit_size == 2) {
        s.m_units = n / 2;
        text.resize(s.m_units);
        if (s.m_units) memcpy(&text[0], p, s.m_units * 2);
        s.FinishUnits(text);
        return true;
    }
    if (!n) return true;
    if (CodePageOf(s.m_encoding) == kUtf8) {
        text.resize(n);
        size_t units = 0;
        if (DecodeWellFormedUtf8(p, n, &text[0], units)) {
            text.resize(units);
            return true;
        }
    }
    // ConvertBytes alters its buffer, and bytes belongs to the caller.
    std::unique_ptr<char[]> copy(new char[n]);
    memcpy(copy.get(), p, n);
    s.ConvertBytes(copy.get(), n, text);
    return true;
}

bool XmlFileStream::Encode(const std::wstring& text, std::string& bytes) {
    bytes.clear();
    const ByteOrderMark* mark = MarkOf(m_flags);
    if (mark) {
        bytes.assign(reinterpret_cast<const char*>(mark->bytes), mark->length);
        AddResult(m_log, L"bom");
    }
    if (text.empty()) {
        m_units = 0;
        return true;
    }
    // The text starts after the mark, if there is one.
    const size_t head = bytes.size();
    if (m_unit_size == 2) {
        m_units = text.size();
        bytes.resize(head + m_units * 2);
        memcpy(&bytes[head], text.data(), m_units * 2);
        if (m_flags & XmlDocument::kBomUtf16Be) {
            SwapBytes(reinterpret_cast<wchar_t*>(&bytes[head]), m_units);
            AddResult(m_log, L"endian_swap");
        }
        return true;
    }
    XmlTextConverter converter(L"UTF-16", text.c_str(), text.size());
    size_t need = converter.Convert(nullptr, 0, m_encoding.c_str());
    const size_t unit_size = CodePageOf(m_encoding) == kUtf32 ? 4 : 1;
    if (need) {
        // One unit more than needed for the converter's closing zero, then trimmed: a 3-byte mark
        // and need 10 give 14 bytes, then 13.
        bytes.resize(head + (need + 1) * unit_size);
        m_units = converter.Convert(&bytes[head], need, m_encoding.c_str());
        bytes.resize(head + m_units * unit_size);
    }
    // The text is not empty here, so 0 can only mean failure.
    if (!need || !m_units) {
        // A charset the system cannot write bytes in.
        AddResult(m_log, L"conversion_error", {LogAttr(L"encoding", m_encoding)});
        return false;
    }
    AddResult(m_log, L"converted_from",
              {LogAttr(L"encoding", L"UTF-16"), LogAttr(L"length", (long long)text.size())});
    // Merely logged; whether the write goes on is decided by the comparison in WriteText.
    if (converter.Lossy()) AddResult(m_log, L"conversion_loss");
    return true;
}

bool XmlFileStream::WriteText(const std::wstring& text) {
    if (!(m_flags & XmlDocument::kWriteStream) || !m_file || m_failed) return false;
    std::string bytes;
    if (!Encode(text, bytes)) {
        m_failed = true;
        // Tells SaveFile that the encoding is at fault, so that it tries UTF-8. Fail leaves this
        // flag alone, so a disk error is not retried.
        m_reads_back = false;
        return false;
    }
    // Only a file that loads as this text replaces the old one.
    std::wstring back;
    // A character the charset lacks may come back as '?', and a NUL in the text is dropped on
    // reading; either makes the two differ.
    if (!DecodeFileBytes(bytes, back) || back != text) {
        AddResult(m_log, L"read_back_differs", {LogAttr(L"encoding", m_encoding)});
        m_failed = true;
        m_reads_back = false;
        return false;
    }
    std::wstring().swap(back);
    if (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), m_file.get()) != bytes.size()) return Fail();
    m_bytes_done = bytes.size();
    // Also set for an empty text without a mark, so that Close replaces the target with an empty
    // file.
    m_written = true;
    AddResult(m_log, L"write", {LogAttr(L"encoding", m_encoding), LogAttr(L"length", (long long)m_units)});
    return true;
}

bool XmlFileStream::Close() {
    if (!(m_flags & XmlDocument::kWriteStream)) {
        // release() gives up the pointer so that it is not closed twice. A stream without a file
        // counts as closed well.
        bool ok = !m_file || fclose(m_file.release()) == 0;
        if (!ok) Fail();
        return ok;
    }
    // No temporary means that Open failed early or Close has already run, so a second Close of a
    // write stream returns false.
    if (m_temp.empty()) return false;
    // Only a whole text replaces the target: a stream closed before anything was written leaves it.
    bool ok = !m_failed && m_written;
    if (m_file) {
        FILE* f = m_file.get();
        // The new file reaches the disk before it replaces the old one, so a power loss leaves one of them
        // whole.
        if (ok && (fflush(f) != 0 || !FlushFileBuffers((HANDLE)_get_osfhandle(_fileno(f))))) ok = Fail();
        // Closed even after a failure, since Windows will not move or delete the file while this
        // handle is open. The test of ok keeps a second error from being logged over the first.
        if (fclose(m_file.release()) != 0 && ok) ok = Fail();
        // Without the flag that allows copying, the move works only within one volume, so
        // TemporaryPathFor must name a path on the target's.
        if (ok && !MoveFileExW(m_temp.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            ok = Fail();
        if (!ok) DeleteFileW(m_temp.c_str());
    }
    m_temp.clear();
    return ok;
}
