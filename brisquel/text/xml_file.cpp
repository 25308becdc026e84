// XmlDocument's outside: loading and saving files (byte order marks, declared charsets, UTF-8 detection),
// the encoding converter and the declared-charset scan.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "text/string_utils.h"
#include "text/xml_code_points.h"
#include "text/xml_document.h"
#include "text/xml_file_stream.h"
#include "text/xml_scanner.h"
#include "text/xml_tokenizer.h"
#include "win32/handles.h"

using namespace xml_scan;
using namespace xml_text;

namespace {

const int kUtf32 = 65005;
const int kUtf16 = 1200;
const int kUtf8 = 65001;

// A negative answer becomes 0, which WideCharToMultiByte takes as the system's ANSI code page, so
// a name that resolves to nothing is still written by that page instead of failing here.
int ResolveCodePage(const wchar_t* encoding) {
    int cp = XmlDocument::CharsetToCodePage(encoding);
    return cp < 0 ? 0 : cp;
}

// Code pages whose wide-to-multibyte conversion refuses the "default character used" question.
bool AcceptsLossyFlag(int cp) {
    // For these pages WideCharToMultiByte fails when it is given the pointer, so WideToBytes
    // passes null and lossy stays false. A false flag proves nothing for them; a loss shows up
    // when XmlFileStream::WriteText decodes its own bytes.
    switch (cp) {
    case 50220: case 50221: case 50222: case 50225: case 50227: case 50229: case 52936: case 54936:
    case 65000: case 65001:
        return false;
    default:
        return !(cp >= 57002 && cp <= 57011);
    }
}

// UTF-16 to a code page by the system conversion (flags 0, no default character).
size_t WideToBytes(const wchar_t* src, size_t len, char* out, size_t capacity, int cp, bool& lossy) {
    // The length goes on as an int, where a larger value would turn negative. Empty and oversized
    // input both give 0, the same answer as a failed conversion.
    if (!len || len > 0x7FFFFFFF) return 0;
    BOOL used = FALSE;
    BOOL* used_ptr = AcceptsLossyFlag(cp) ? &used : nullptr;
    // A null out asks for the byte count alone. When the buffer is too small the call fails and 0
    // comes back, unlike the UTF-32 loops in Convert, which stop at the last character that fits.
    int r = WideCharToMultiByte((UINT)cp, 0, src, (int)len, out, out ? (int)capacity : 0, nullptr, used_ptr);
    if (used) lossy = true;
    return r > 0 ? (size_t)r : 0;
}

}  // namespace

// -------------------------------------------------------------------------------------------------------
// Converter

XmlTextConverter::XmlTextConverter(const wchar_t* source_encoding, const void* data, size_t length)
    : m_source(source_encoding ? source_encoding : L""), m_data(data), m_length(length) {}

// Lengths count units of their own side: bytes, wchar_t or uint32_t. Call it with a null out to
// measure, then with a buffer of capacity + 1 units, since the closing zero is stored after the
// counted ones. The result leaves that zero out. A pair of encodings with no branch here gives 0,
// just as empty data does.
size_t XmlTextConverter::Convert(void* out, size_t capacity, const wchar_t* target_encoding) {
    m_lossy = false;
    if (!out) capacity = 0;
    if (!m_data || !m_length) return 0;
    const int from = ResolveCodePage(m_source.c_str());
    const int to = ResolveCodePage(target_encoding);
    size_t n = 0;
    if (from == kUtf32) {
        const uint32_t* src = static_cast<const uint32_t*>(m_data);
        if (to == kUtf8) {
            unsigned char* o = static_cast<unsigned char*>(out);
            for (size_t i = 0; i < m_length; ++i) {
                uint32_t c = src[i];
                unsigned char b[4];
                size_t k;
                if (c < 0x80) {
                    b[0] = (unsigned char)c;
                    k = 1;
                } else if (c < 0x800) {
                    b[0] = (unsigned char)(0xC0 | (c >> 6));
                    b[1] = (unsigned char)(0x80 | (c & 0x3F));
                    k = 2;
                } else if (c < 0x10000) {
                    // U+20AC gives 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C, that is E2 82 AC.
                    b[0] = (unsigned char)(0xE0 | (c >> 12));
                    b[1] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
                    b[2] = (unsigned char)(0x80 | (c & 0x3F));
                    k = 3;
                } else {
                    b[0] = (unsigned char)(0xF0 | ((c >> 18) & 0x07));
                    b[1] = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
                    b[2] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
                    b[3] = (unsigned char)(0x80 | (c & 0x3F));
                    k = 4;
                }
                if (capacity) {
                    // The bytes are built in b first so that a character goes in whole or not at
                    // all; the output never ends in half a sequence.
                    if (n + k > capacity) break;
                    memcpy(o + n, b, k);
                }
                n += k;
            }
            if (capacity) o[n] = 0;
        } else if (to == kUtf16) {
            wchar_t* o = static_cast<wchar_t*>(out);
            for (size_t i = 0; i < m_length; ++i) {
                uint32_t c = src[i];
                // Asked with null for the unit count before anything is stored, so a surrogate
                // pair is not split at the end of the buffer.
                size_t k = PutCodePoint(c, nullptr);
                if (capacity) {
                    if (n + k > capacity) break;
                    PutCodePoint(c, o + n);
                }
                n += k;
            }
            if (capacity) o[n] = 0;
        }
        return n;
    }
    if (from == kUtf16) {
        const wchar_t* src = static_cast<const wchar_t*>(m_data);
        if (to == kUtf32) {
            uint32_t* o = static_cast<uint32_t*>(out);
            for (size_t i = 0; i < m_length;) {
                // ReadCodePoint moves i forward itself, which is why the loop has no increment. A
                // negative result is stored as '?' without setting m_lossy.
                int32_t read = ReadCodePoint(src, m_length, i);
                uint32_t c = read < 0 ? '?' : (uint32_t)read;
                if (capacity) {
                    if (n + 1 > capacity) break;
                    o[n] = c;
                }
                ++n;
            }
            if (capacity) o[n] = 0;
            return n;
        }
        // There is no copy for equal encodings. A text whose charset resolves to kUtf16 but has no
        // mark gets 0 here, which XmlFileStream::Encode reports as a conversion_error.
        if (to == kUtf16) return 0;
        n = WideToBytes(src, m_length, static_cast<char*>(out), capacity, to, m_lossy);
        if (capacity) static_cast<char*>(out)[n] = 0;
        return n;
    }
    const char* src = static_cast<const char*>(m_data);
    if (to == kUtf16) {
        if (!capacity) return CodePageToWide(nullptr, 0, src, m_length, (unsigned)from);
        // CodePageToWide is told the whole room, closing zero included, while capacity leaves that
        // unit out; hence the + 1.
        return CodePageToWide(static_cast<wchar_t*>(out), capacity + 1, src, m_length, (unsigned)from);
    }
    if (to == kUtf32) {
        if (from != kUtf8) return 0;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(src);
        uint32_t* o = static_cast<uint32_t*>(out);
        for (size_t i = 0; i < m_length;) {
            unsigned cp;
            size_t k = ReadUtf8Lenient(p + i, m_length - i, cp);
            if (capacity) {
                if (n + 1 > capacity) break;
                o[n] = cp;
            }
            ++n;
            i += k;
        }
        if (capacity) o[n] = 0;
        return n;
    }
    // Between two byte encodings: through UTF-16.
    std::wstring wide(m_length + 1, L'\0');
    // The buffer allows one unit for each source byte plus the closing zero. A four-byte UTF-8
    // sequence, for example, needs two units.
    size_t w = CodePageToWide(&wide[0], wide.size(), src, m_length, (unsigned)from);
    n = WideToBytes(wide.c_str(), w, static_cast<char*>(out), capacity, to, m_lossy);
    if (capacity) static_cast<char*>(out)[n] = 0;
    return n;
}

// -------------------------------------------------------------------------------------------------------
// Detection

bool XmlDocument::DetectUtf8(const void* bytes, size_t count, bool* cut) {
    // Empty and pure ASCII input count as UTF-8, and the scan ends with true at the first NUL. On
    // false, cut carries what DecodeUtf8 said about the sequence that failed; on true it is false.
    if (cut) *cut = false;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count;) {
        if (!p[i]) return true;
        unsigned cp;
        bool was_cut;
        size_t k = DecodeUtf8(p + i, count - i, cp, was_cut);
        if (!k) {
            if (cut) *cut = was_cut;
            return false;
        }
        i += k;
    }
    return true;
}

namespace {

// The charset of a meta tag's content value ("text/html; charset=windows-1251"): the token after the
// tokens "charset" and "=".
std::wstring CharsetOfContent(const wchar_t* content) {
    // Keeps the last two tokens while reading on. In "charset=windows-1251" the check succeeds
    // when "windows-1251" is the current token, "=" the last and "charset" the one before.
    XmlTokenizer cursor(content, XmlTokenizer::kIgnoreCase);
    uint32_t before_last = 0, last = 0;  // token starts + 1; 0 for none
    uint32_t before_last_length = 0, last_length = 0;
    while (cursor.NextToken()) {
        // before_last is nonzero only when last is too, so last - 1 cannot wrap below zero.
        if (before_last && last_length == 1 && content[last - 1] == '=' &&
            MatchName(content + before_last - 1, before_last_length, L"charset", 7, true))
            return std::wstring(content + cursor.TokenStart(), cursor.TokenLength());
        before_last = last;
        before_last_length = last_length;
        last = cursor.TokenStart() + 1;
        last_length = cursor.TokenLength();
    }
    return std::wstring();
}

}  // namespace

// Looks in two places: an XML declaration at the very start, or a Content-Type meta tag inside
// html. An empty result means none was found, and callers then choose their own default.
std::wstring XmlDocument::GetDeclaredEncoding(const wchar_t* text) {
    if (!text) return std::wstring();
    bool html = false;
    Node node;
    AttributeMatch m;
    XmlTokenizer cursor(text, XmlTokenizer::kIgnoreCase);
    while (cursor.NextNode(node)) {
        const uint32_t end = node.start + node.length;
        switch (node.type) {
        case kNodeBadMarkup:
            return std::wstring();
        case kNodeProcessingInstruction:
            // Only a declaration at offset 0 counts; after leading blanks or a comment it is
            // passed over like other instructions. The + 2 steps over "<?".
            if (node.start == 0 && MatchName(text + 2, TokenLength(text + 2), L"xml", 3, true)) {
                // Taken as written, references and all.
                if (!cursor.FindAttribute(2, end, L"encoding", 8, m)) return std::wstring();
                // The value is taken from the cursor's current token, so no other cursor call may
                // come between FindAttribute and this line.
                return std::wstring(text + cursor.TokenStart(), cursor.TokenLength());
            }
            break;
        case kNodeStartTag: {
            const wchar_t* name = text + node.start + 1;
            uint32_t len = TokenLength(name);
            if (!html) {
                // A first start tag other than html ends the search, so plain XML without a
                // declaration is not scanned to its end.
                if (!MatchName(name, len, L"html", 4, true)) return std::wstring();
                html = true;
                break;
            }
            if (!MatchName(name, len, L"meta", 4, true)) break;
            // A meta tag of another kind is skipped and the scan goes on; one that is Content-Type
            // but lacks content ends it.
            if (!cursor.FindAttribute(node.start + 1, end, L"http-equiv", 10, m) ||
                !MatchName(text + m.value_start, m.value_length, L"Content-Type", 12, true))
                break;
            if (!cursor.FindAttribute(node.start + 1, end, L"content", 7, m)) return std::wstring();
            // The copy ends the value with a zero for the tokenizer. It lives until the call
            // returns, and the result is a string of its own.
            return CharsetOfContent(std::wstring(text + m.value_start, m.value_length).c_str());
        }
        case kNodeEndTag: {
            uint32_t len;
            uint32_t at = EndTagName(text, node, len);
            // Meta tags after the head do not count.
            if (MatchName(text + at, len, L"head", 4, true)) return std::wstring();
            break;
        }
        default:
            break;
        }
    }
    return std::wstring();
}

// -------------------------------------------------------------------------------------------------------
// Files

bool XmlDocument::LoadFile(const wchar_t* path) {
    // Tested before anything is cleared, so a refused call leaves text, index and log as they
    // were.
    if (Streaming()) return false;
    m_log.clear();
    // The swap gives the memory back, which clear() would not, before the new text is allocated.
    // The index is reset with it because it describes the text just dropped.
    std::wstring().swap(m_text);
    ResetIndex(0);
    if (!path) return false;
    XmlFileStream stream;
    bool ok = false;
    try {
        ok = stream.Open(path, (m_flags & ~kBomFlags) | kReadStream) && stream.ReadText(m_text);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    stream.Close();  // a failing close of a file read whole only adds its "file_error"
    // Copied after Close so that the log holds its entry as well.
    m_log = stream.GetResult();
    // Marks belong to the file loaded: none survives from an earlier load.
    m_flags = (m_flags & ~kBomFlags) | (stream.GetFlags() & kBomFlags);
    // A read that failed midway may have left part of a text; it is dropped so that the document
    // is empty after a failure.
    if (!ok) {
        std::wstring().swap(m_text);
        ResetIndex(0);
        return false;
    }
    return ParseText();
}

// Tries the document's own encoding first and UTF-8 second. When the second try succeeds, the
// document keeps the new declaration and flags, so the text in memory matches the file.
bool XmlDocument::SaveFile(const wchar_t* path) {
    if (Streaming()) return false;
    m_log.clear();
    if (!path || !*path) return false;
    // Together with undo this is what both ways back restore: the failed second attempt and the
    // bad_alloc handler.
    const uint32_t flags_before = m_flags;
    TextEdit undo;
    bool edited = false;
    try {
        for (int attempt = 0;; ++attempt) {
            XmlFileStream stream;
            bool ok = stream.Open(path, m_flags | kWriteStream);
            // A mark has already fixed the encoding in Open, so the declaration is asked only
            // without one.
            if (ok && !(m_flags & kBomFlags))
                stream.SetEncoding(m_text.empty() ? std::wstring() : GetDeclaredEncoding(m_text.c_str()));
            if (ok && stream.GetEncoding().empty() && !m_text.empty()) stream.SetEncoding(L"UTF-8");
            ok = ok && stream.WriteText(m_text);
            // Close stands first so that it runs after a failed write too; its entries must be in
            // the log before GetResult.
            ok = stream.Close() && ok;
            m_log += stream.GetResult();
            // A failure with ReadsBack still true came from the file system, where another charset
            // would not help.
            if (ok || stream.ReadsBack()) return ok;
            // The file would not load as this text (a charset that cannot hold it, a declared name the
            // loader does not know): the document declares UTF-8 and is written in it, once. When even
            // that does not read back, the document is put back as it was and the old file stays.
            if (attempt) {
                UndoEdit(undo);
                m_flags = flags_before;
                return false;
            }
            if (!DeclareUtf8(undo)) return false;
            // Set only after DeclareUtf8 has succeeded, so the handler undoes a finished edit and
            // nothing else.
            edited = true;
            // Left set, a UTF-16 mark would make Open pick UTF-16 again. A UTF-8 mark may stay, as
            // it agrees with the new declaration.
            m_flags &= ~(kBomUtf16Le | kBomUtf16Be);
        }
    } catch (const std::bad_alloc&) {
        if (edited) {
            UndoEdit(undo);  // back to a length the text held before: needs no memory
            m_flags = flags_before;
        }
        return false;
    }
}
