// XmlDocument's outside: loading and saving files (byte order marks, declared charsets, UTF-8 detection),
// the encoding converter and the declared-charset scan.
#include <windows.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "text/string_utils.h"
#include "text/xml_document.h"
#include "text/xml_scanner.h"
#include "win32/handles.h"

using namespace xml_scan;

namespace {

// Convert chooses its paths by comparing these with the numbers from CharsetToCodePage, so they
// must agree with that function. 1200 and 65001 are Windows code page numbers.
const int kUtf32 = 65005;
const int kUtf16 = 1200;
const int kUtf8 = 65001;

int ResolveCodePage(const wchar_t* encoding) {
    int cp = XmlDocument::CharsetToCodePage(encoding);
    // A charset that is not known becomes 0, which the Windows conversion calls take as the
    // system's ANSI code page.
    return cp < 0 ? 0 : cp;
}

// Code pages whose wide-to-multibyte conversion refuses the "default character used" question.
bool AcceptsLossyFlag(int cp) {
    // For the pages answered with false, WideToBytes passes a null pointer instead, so a loss in
    // them is not reported.
    switch (cp) {
    case 50220: case 50221: case 50222: case 50225: case 50227: case 50229: case 52936: case 54936:
    case 65000: case 65001:
        return false;
    default:
        return !(cp >= 57002 && cp <= 57011);
    }
}

// The UTF-8 decoder of the detection and the converter: the lead byte's bits choose 1 to 3 continuation
// bytes (only their top bit is tested); 0 for an invalid sequence, cut set when the data ended inside it.
size_t DecodeUtf8(const unsigned char* p, size_t avail, unsigned& cp, bool& cut) {
    cut = false;
    unsigned b = p[0];
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    // The count excludes the lead byte. For E2 82 AC, extra is 2 and cp goes from 0x2 to 0x82 to
    // 0x20AC; the return value is 3.
    size_t extra;
    if (!(b & 0x20)) {
        extra = 1;
        cp = b & 0x1F;
    } else if (!(b & 0x10)) {
        extra = 2;
        cp = b & 0x0F;
    } else if (!(b & 0x08)) {
        extra = 3;
        cp = b & 0x07;
    } else {
        return 0;
    }
    for (size_t i = 1; i <= extra; ++i) {
        // Running out of data is told apart from a wrong byte, so a caller can recognise a block
        // that merely ends inside a character. cp holds just part of a value then.
        if (i >= avail) {
            cut = true;
            return 0;
        }
        if (!(p[i] & 0x80)) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    return extra + 1;
}

// UTF-16 to a code page by the system conversion (flags 0, no default character).
size_t WideToBytes(const wchar_t* src, size_t len, char* out, size_t capacity, int cp, bool& lossy) {
    // The system call takes the length as an int, so longer input is refused rather than
    // truncated.
    if (!len || len > 0x7FFFFFFF) return 0;
    BOOL used = FALSE;
    BOOL* used_ptr = AcceptsLossyFlag(cp) ? &used : nullptr;
    // A null out asks only for the size needed. Since the length is passed explicitly, no
    // terminating zero is written; Convert adds it.
    int r = WideCharToMultiByte((UINT)cp, 0, src, (int)len, out, out ? (int)capacity : 0, nullptr, used_ptr);
    // The flag is only ever raised here; Convert clears it at the start of each call.
    if (used) lossy = true;
    return r > 0 ? (size_t)r : 0;
}

}  // namespace

// -------------------------------------------------------------------------------------------------------
// Converter

XmlTextConverter::XmlTextConverter(const wchar_t* source_encoding, const void* data, size_t length)
    : m_source(source_encoding ? source_encoding : L""), m_data(data), m_length(length) {}

// Used in two steps: with a null out or zero capacity it counts the target units needed, and with
// a buffer it converts and returns the units written. The terminating zero comes on top of
// capacity, so the buffer needs room for capacity + 1 units. m_length counts source units, not
// bytes, for UTF-16 and UTF-32.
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
                    // Three bytes take 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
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
                    // A character that does not fit as a whole ends the output, so no sequence is
                    // split.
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
                size_t k = c < 0x10000 ? 1 : 2;
                if (capacity) {
                    if (n + k > capacity) break;
                    if (k == 1) {
                        o[n] = (wchar_t)c;
                    } else {
                        // U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give D83D, while
                        // the lower ten bits 0x200 give DE00. The low half needs no subtraction,
                        // because 0x10000 has no bits among the lowest ten.
                        o[n] = (wchar_t)(0xD800 + (((c - 0x10000) >> 10) & 0x3FF));
                        o[n + 1] = (wchar_t)(0xDC00 + (c & 0x3FF));
                    }
                }
                n += k;
            }
            if (capacity) o[n] = 0;
        }
        // Other targets than UTF-8 and UTF-16 fall through with n still 0.
        return n;
    }
    if (from == kUtf16) {
        const wchar_t* src = static_cast<const wchar_t*>(m_data);
        if (to == kUtf32) {
            uint32_t* o = static_cast<uint32_t*>(out);
            for (size_t i = 0; i < m_length; ++i) {
                uint32_t c = src[i];
                if (c >= 0xD800 && c <= 0xDFFF) {
                    // A surrogate takes the following unit as its other half: D83D DE00 gives
                    // 0x1F600. At the end of the data, or before a zero, it becomes '?'.
                    if (i + 1 < m_length && src[i + 1]) {
                        c = (((c & 0x3FF) << 10) | (src[i + 1] & 0x3FF)) + 0x10000;
                        ++i;
                    } else {
                        c = '?';
                    }
                }
                if (capacity) {
                    if (n + 1 > capacity) break;
                    o[n] = c;
                }
                ++n;
            }
            if (capacity) o[n] = 0;
            return n;
        }
        // No conversion is offered between equal encodings; SaveFile copies UTF-16 text itself.
        if (to == kUtf16) return 0;
        n = WideToBytes(src, m_length, static_cast<char*>(out), capacity, to, m_lossy);
        if (capacity) static_cast<char*>(out)[n] = 0;
        return n;
    }
    const char* src = static_cast<const char*>(m_data);
    if (to == kUtf16) {
        if (!capacity) return CodePageToWide(nullptr, 0, src, m_length, (unsigned)from);
        // The size passed includes the place for the terminating zero, which capacity leaves out.
        return CodePageToWide(static_cast<wchar_t*>(out), capacity + 1, src, m_length, (unsigned)from);
    }
    if (to == kUtf32) {
        if (from != kUtf8) return 0;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(src);
        uint32_t* o = static_cast<uint32_t*>(out);
        for (size_t i = 0; i < m_length;) {
            unsigned cp;
            bool cut;
            size_t k = DecodeUtf8(p + i, m_length - i, cp, cut);
            if (!k) {
                // An invalid byte becomes one '?' and only that byte is passed over, so decoding
                // can pick up again at the next.
                cp = '?';
                k = 1;
            }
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
    size_t w = CodePageToWide(&wide[0], wide.size(), src, m_length, (unsigned)from);
    n = WideToBytes(wide.c_str(), w, static_cast<char*>(out), capacity, to, m_lossy);
    if (capacity) static_cast<char*>(out)[n] = 0;
    return n;
}

// -------------------------------------------------------------------------------------------------------
// Detection

bool XmlDocument::DetectUtf8(const void* bytes, size_t count, bool* cut) {
    // cut is optional. It tells a caller that passes part of a file that the failure came from the
    // data ending inside a character, not from a wrong byte.
    if (cut) *cut = false;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count;) {
        // A zero byte ends the text, and what came before it was accepted. Empty and plain ASCII
        // data also count as UTF-8.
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

// The charset of a meta tag's content value ("text/html; charset=windows-1251"), token by token.
std::wstring CharsetOfContent(const std::wstring& content) {
    const wchar_t* p = content.c_str();
    // The two tokens before the current one. In "charset=windows-1251" they are "charset" and "="
    // when the scan reaches "windows-1251", which is then returned.
    std::wstring before_last, last;
    for (;;) {
        while (IsSpace(*p)) ++p;
        uint32_t len = TokenLength(p);
        // A token of length zero marks the end of the value, with no charset found.
        if (!len) return std::wstring();
        if (MatchName(before_last.c_str(), before_last.size(), L"charset", 7, true) && last == L"=")
            return std::wstring(p, len);
        before_last.swap(last);
        last.assign(p, len);
        p += len;
    }
}

}  // namespace

// Walks the markup from the start and returns the encoding from the XML declaration, or from a
// Content-Type meta tag in an HTML head. An empty result means that none was declared. LoadFile
// asks it about the first bytes of a file, SaveFile about the whole text.
std::wstring XmlDocument::GetDeclaredEncoding(const wchar_t* text) {
    if (!text) return std::wstring();
    bool html = false;
    Node node;
    AttributeMatch m;
    for (uint32_t pos = 0;; pos = node.start + node.length) {
        NextNode(text, pos, node);
        const uint32_t end = node.start + node.length;
        switch (node.type) {
        case kNodeEndOfDocument:
        case kNodeBadMarkup:
            return std::wstring();
        case kNodeProcessingInstruction:
            // The declaration counts only at the very start of the text; other processing
            // instructions are passed over. The 2 skips "<?".
            if (node.start == 0 && MatchName(text + 2, TokenLength(text + 2), L"xml", 3, true)) {
                FindAttribute(text, 2, end, L"encoding", 8, true, m);
                // A declaration without an encoding settles the matter, and no meta tag is looked
                // for.
                return m.found ? std::wstring(text + m.value_start, m.value_length) : std::wstring();
            }
            break;
        case kNodeStartTag: {
            const wchar_t* name = text + node.start + 1;
            uint32_t len = TokenLength(name);
            if (!html) {
                // The first start tag must be html. Other XML without a declaration therefore
                // stops at its root element instead of being scanned to the end.
                if (!MatchName(name, len, L"html", 4, true)) return std::wstring();
                html = true;
                break;
            }
            if (!MatchName(name, len, L"meta", 4, true)) break;
            FindAttribute(text, node.start + 1, end, L"http-equiv", 10, true, m);
            // Meta tags for other purposes are passed over and the search goes on.
            if (!m.found || !MatchName(text + m.value_start, m.value_length, L"Content-Type", 12, true)) break;
            FindAttribute(text, node.start + 1, end, L"content", 7, true, m);
            if (!m.found) return std::wstring();
            return CharsetOfContent(std::wstring(text + m.value_start, m.value_length));
        }
        case kNodeEndTag: {
            uint32_t len;
            uint32_t at = EndTagName(text, node, len);
            // Meta tags count only inside the head, so its end tag ends the search.
            if (MatchName(text + at, len, L"head", 4, true)) return std::wstring();
            break;
        }
        default:
            break;
        }
    }
}

// -------------------------------------------------------------------------------------------------------
// Files

namespace {

// One mark with what it implies: the charset name for the log and converter, the document flag
// that remembers it, and the bytes per text unit. Only the first length entries of bytes are
// compared or written.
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

// "file_error" with the system's message (cut at its first line break) and code.
void AddFileError(std::wstring& log) {
    // Read before any other call can overwrite the thread's last error.
    DWORD code = GetLastError();
    wchar_t buf[100];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                             100, nullptr);
    // FormatMessageW returns 0 when it fails, for instance when the message does not fit. The
    // entry then has an empty text but still carries the code.
    std::wstring msg(buf, n < 100 ? n : 0);
    size_t cut = msg.find_first_of(L"\r\n");
    if (cut != std::wstring::npos) msg.resize(cut);
    AddResult(log, L"file_error", {LogAttr(L"msg", msg), LogAttr(L"n", (long long)code)});
}

void SwapBytes(wchar_t* units, size_t n) {
    // Turns 0x3C00 into 0x003C. The exchange is its own inverse, so loading and saving share it.
    for (size_t i = 0; i < n; ++i) units[i] = (wchar_t)(((units[i] & 0xFF) << 8) | ((units[i] >> 8) & 0xFF));
}

// Reads the rest of the file (block bytes) into text, as the encoding says.
// Decodes well-formed UTF-8 without NUL bytes into out, which has room for n units. False at the first NUL
// byte or ill-formed sequence: the general path then converts the whole block as before (NULs dropped, the
// system conversion's replacement characters). Well-formed UTF-8 has one decoding, so both paths agree on it.
bool DecodeWellFormedUtf8(const unsigned char* p, size_t n, wchar_t* out, size_t& units) {
    const unsigned char* const end = p + n;
    wchar_t* o = out;
    while (p < end) {
        // Runs of ASCII, several bytes at a time.
#ifdef __SSE2__
        while (end - p >= 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // OR-ing in the comparison with zero sets the top bit of each byte that is either
            // non-ASCII or NUL. One such byte sends the block to the careful code below.
            if (_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, _mm_setzero_si128())))) break;
            // Interleaving with zero bytes widens 16 characters to 16 units. ReadText lets input
            // and output overlap, so all 16 bytes must be loaded before the first store; the 32
            // bytes written then end no later than the next unread byte.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
            p += 16;
            o += 16;
        }
#endif
        while (end - p >= 4) {
            uint32_t v;
            memcpy(&v, p, 4);
            // The first test finds non-ASCII bytes, the second a zero byte: 0x00 less 1 borrows to
            // 0xFF, and its top bit survives the mask with ~v.
            if ((v & 0x80808080u) || ((v - 0x01010101u) & ~v & 0x80808080u)) break;
            o[0] = p[0];
            o[1] = p[1];
            o[2] = p[2];
            o[3] = p[3];
            p += 4;
            o += 4;
        }
        // The runs above may have used up the input, and p[0] would then lie past the end.
        if (p == end) break;
        const unsigned b = p[0];
        const size_t left = (size_t)(end - p);
        if (b < 0x80) {
            if (!b) return false;
            *o++ = (wchar_t)b;
            ++p;
        } else if (b >= 0xC2 && b < 0xE0) {
            if (left < 2 || (p[1] & 0xC0) != 0x80) return false;
            *o++ = (wchar_t)(((b & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (b >= 0xE0 && b < 0xF0) {
            if (left < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return false;
            unsigned c = ((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            // Refuses overlong forms, such as E0 80 80 for zero, and encoded surrogates, which are
            // no characters of their own.
            if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return false;
            *o++ = (wchar_t)c;
            p += 3;
        } else if (b >= 0xF0 && b < 0xF5) {
            if (left < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80) return false;
            unsigned c = ((b & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            // Refuses four-byte forms of smaller characters and values above the Unicode limit,
            // which F4 can still start.
            if (c < 0x10000 || c > 0x10FFFF) return false;
            *o++ = (wchar_t)(0xD800 + ((c - 0x10000) >> 10));
            *o++ = (wchar_t)(0xDC00 + (c & 0x3FF));
            p += 4;
        } else {
            return false;
        }
    }
    units = (size_t)(o - out);
    return true;
}

// Reads the rest of the file (block bytes) into text, as the encoding says.
bool ReadText(FILE* f, size_t block, std::wstring& encoding, unsigned unit, uint32_t flags, std::wstring& log,
              std::wstring& text) {
    text.clear();
    if (!block) {
        AddResult(log, L"read", {LogAttr(L"encoding", encoding), LogAttr(L"length", 0LL)});
        return true;
    }
    if (unit == 2) {
        // Rounded up so that an odd last byte has room. A block of 7 bytes gets 4 units, of which
        // 3 are kept.
        text.resize((block + 1) / 2);
        size_t got = fread(&text[0], 1, block, f);
        if (got < block && ferror(f)) {
            AddFileError(log);
            return false;
        }
        // A short read or an odd size: only whole units count.
        size_t units = got / 2;
        text.resize(units);
        AddResult(log, L"read", {LogAttr(L"encoding", encoding), LogAttr(L"length", (long long)units)});
        size_t kept = 0;
        // Compacts in place, which works because kept does not run ahead of i. A zero unit is zero
        // in either byte order, so this can come before the swap.
        for (size_t i = 0; i < units; ++i)
            if (text[i]) text[kept++] = text[i];
        if (kept != units) {
            AddResult(log, L"nulls_removed", {LogAttr(L"count", (long long)(units - kept))});
            text.resize(kept);
        }
        if (flags & XmlDocument::kBomUtf16Be) {
            SwapBytes(&text[0], text.size());
            AddResult(log, L"endian_swap");
        }
        return true;
    }
    // Remembers where the text begins, after a mark if there is one, so that the block can be read
    // a second time.
    const long start = ftell(f);
    if (ResolveCodePage(encoding.c_str()) == kUtf8) {
        // The usual profile file, in one pass and one buffer: the bytes are read into the upper half of the
        // text's units and decoded forward into the lower half. A unit takes two bytes and no more units than
        // bytes come out, so the units written never reach the bytes still to be read.
        text.resize(block);
        // For a block of 100 bytes the text holds 100 units, or 200 bytes, and the file's bytes go
        // into bytes 100 to 199.
        unsigned char* bytes = reinterpret_cast<unsigned char*>(&text[0]) + block;
        size_t got = fread(bytes, 1, block, f);
        if (got < block && ferror(f)) {
            AddFileError(log);
            return false;
        }
        size_t n = 0;
        if (DecodeWellFormedUtf8(bytes, got, &text[0], n)) {
            text.resize(n);
            AddResult(log, L"read", {LogAttr(L"encoding", encoding), LogAttr(L"length", (long long)got)});
            AddResult(log, L"converted_to", {LogAttr(L"encoding", L"UTF-16"), LogAttr(L"length", (long long)n)});
            return true;
        }
        // NUL bytes or ill-formed sequences: the bytes are read again for the general path.
        std::wstring().swap(text);
        if (start < 0 || fseek(f, start, SEEK_SET) != 0) {
            AddFileError(log);
            return false;
        }
    }
    std::unique_ptr<char[]> bytes(new char[block]);
    size_t got = fread(bytes.get(), 1, block, f);
    if (got < block && ferror(f)) {
        AddFileError(log);
        return false;
    }
    AddResult(log, L"read", {LogAttr(L"encoding", encoding), LogAttr(L"length", (long long)got)});
    size_t kept = 0;
    for (size_t i = 0; i < got; ++i)
        if (bytes[i]) bytes[kept++] = bytes[i];
    if (kept != got) AddResult(log, L"nulls_removed", {LogAttr(L"count", (long long)(got - kept))});
    // Reached without an encoding only when there was no mark, no declaration, and the file did
    // not begin with '<'.
    if (encoding.empty()) {
        if (XmlDocument::DetectUtf8(bytes.get(), kept)) {
            encoding = L"UTF-8";
            AddResult(log, L"read", {LogAttr(L"encoding", encoding)}, true);
        }
        AddResult(log, L"utf8_detection");
    }
    // The converter counts source units, and a UTF-32 unit takes four bytes.
    size_t units = ResolveCodePage(encoding.c_str()) == kUtf32 ? kept / 4 : kept;
    XmlTextConverter converter(encoding.c_str(), bytes.get(), units);
    // The first call only measures, the second converts into exactly that room. The terminating
    // zero lands on the string's own terminator.
    size_t need = converter.Convert(nullptr, 0, L"UTF-16");
    text.resize(need);
    size_t n = need ? converter.Convert(&text[0], need, L"UTF-16") : 0;
    text.resize(n);
    AddResult(log, L"converted_to", {LogAttr(L"encoding", L"UTF-16"), LogAttr(L"length", (long long)need)});
    return true;
}

}  // namespace

// Reads a file in two steps, first up to 1024 bytes to settle the encoding, then the whole text
// through ReadText, and finally parses it. The old document is dropped at the start, so a failed
// read leaves an empty one.
bool XmlDocument::LoadFile(const wchar_t* path) {
    m_log.clear();
    std::wstring().swap(m_text);
    ResetIndex(0);
    // Marks belong to the file loaded: none survives from an earlier load.
    m_flags &= ~kBomFlags;
    if (!path) return false;
    // The handle owner closes the file on each early return below.
    win32::unique_file file(_wfopen(path, L"rb"));
    if (!file) {
        AddFileError(m_log);
        return false;
    }
    FILE* f = file.get();
    bool ok = false;
    uint32_t mark_flag = 0;
    try {
        long size = -1;
        if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
        if (size < 0 || fseek(f, 0, SEEK_SET) != 0) {
            AddFileError(m_log);
            return false;
        }
        std::wstring encoding;
        unsigned unit = 1;
        size_t mark_length = 0;
        if (size > 0) {
            unsigned char sniff[1024];
            size_t want = size < 1024 ? (size_t)size : 1024;
            size_t got = fread(sniff, 1, want, f);
            if (got < want && ferror(f)) {
                AddFileError(m_log);
                return false;
            }
            for (const ByteOrderMark& bom : kMarks) {
                if (got >= bom.length && memcmp(sniff, bom.bytes, bom.length) == 0) {
                    mark_flag = bom.flag;
                    encoding = bom.encoding;
                    unit = bom.unit;
                    mark_length = bom.length;
                    break;
                }
            }
            // Goes back to the first byte after the mark, so that ReadText reads the sniffed bytes
            // again as part of the text.
            if (fseek(f, (long)mark_length, SEEK_SET) != 0) {
                AddFileError(m_log);
                return false;
            }
            if (mark_flag) {
                AddResult(m_log, L"bom");
            } else if (got) {
                std::wstring head;
                // The markup of a declaration is ASCII, so reading these bytes as UTF-8 is enough
                // to find the charset name, whatever the rest of the text turns out to be.
                AssignCodePageText(head, reinterpret_cast<const char*>(sniff), got, CP_UTF8);
                encoding = GetDeclaredEncoding(head.c_str());
                // Markup that declares nothing is taken as UTF-8, the XML default. Text that
                // starts otherwise is left for ReadText to test.
                if (encoding.empty() && sniff[0] == '<') encoding = L"UTF-8";
            }
        }
        ok = ReadText(f, (size_t)size - mark_length, encoding, unit, mark_flag, m_log, m_text);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // release comes first so that the owner does not close the file a second time. A failure to
    // close is logged but does not fail the load.
    if (fclose(file.release()) != 0) AddFileError(m_log);
    // Remembered so that SaveFile writes the same mark and encoding again.
    m_flags |= mark_flag;
    if (!ok) {
        std::wstring().swap(m_text);
        ResetIndex(0);
        return false;
    }
    return ParseText();
}

// Converts the whole text in memory, writes it to a temporary file, flushes and closes that, and
// then moves it over the target. A failure at any step returns false.
bool XmlDocument::SaveFile(const wchar_t* path) {
    m_log.clear();
    if (!path || !*path) return false;
    const ByteOrderMark* mark = nullptr;
    for (const ByteOrderMark& bom : kMarks) {
        if (m_flags & bom.flag) {
            mark = &bom;
            break;
        }
    }
    std::wstring encoding;
    // A mark takes precedence over the encoding declared in the text; UTF-8 is the choice when
    // neither is present.
    if (mark)
        encoding = mark->encoding;
    else if (!m_text.empty())
        encoding = GetDeclaredEncoding(m_text.c_str());
    if (encoding.empty() && !m_text.empty()) encoding = L"UTF-8";

    // Everything is converted before the file is touched.
    std::string data;
    size_t units = 0;
    bool lossy = false;
    try {
        // An empty document has nothing to convert; the file gets the mark, if there is one, and
        // no more.
        if (m_text.empty()) {
        } else if (mark && mark->unit == 2) {
            units = m_text.size();
            data.resize(units * 2);
            // The text already has the byte order of UTF-16LE in memory, so it is copied as it
            // stands and swapped only for UTF-16BE.
            memcpy(&data[0], m_text.data(), units * 2);
            if (mark->flag == kBomUtf16Be) SwapBytes(reinterpret_cast<wchar_t*>(&data[0]), units);
        } else {
            XmlTextConverter converter(L"UTF-16", m_text.c_str(), m_text.size());
            size_t need = converter.Convert(nullptr, 0, encoding.c_str());
            if (!need) {
                // A charset the system cannot write bytes in: the old file stays as it is.
                AddResult(m_log, L"conversion_error", {LogAttr(L"encoding", encoding)});
                return false;
            }
            size_t unit_size = ResolveCodePage(encoding.c_str()) == kUtf32 ? 4 : 1;
            // One extra unit holds the terminating zero that Convert writes. The resize after the
            // conversion cuts it off, so it does not reach the file.
            data.resize((need + 1) * unit_size);
            units = converter.Convert(&data[0], need, encoding.c_str());
            data.resize(units * unit_size);
            // Asked after the second call, because each Convert starts by clearing the flag.
            lossy = converter.Lossy();
            if (!units) {
                AddResult(m_log, L"conversion_error", {LogAttr(L"encoding", encoding)});
                return false;
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }

    // A temporary file beside the target replaces it only once it is whole.
    std::wstring temp = path;
    // The process and thread numbers keep two savers of the same path from writing into one
    // temporary file. Building on the full path keeps it in the target's directory, so the move
    // stays a replacement within one place.
    temp += L"." + std::to_wstring(GetCurrentProcessId()) + L"." + std::to_wstring(GetCurrentThreadId()) + L".tmp";
    win32::unique_file file(_wfopen(temp.c_str(), L"wb"));
    if (!file) {
        AddFileError(m_log);
        return false;
    }
    FILE* f = file.get();
    bool ok = true;
    if (mark) {
        ok = fwrite(mark->bytes, 1, mark->length, f) == mark->length;
        if (ok) AddResult(m_log, L"bom");
    }
    if (ok && !data.empty()) {
        if (!mark || mark->unit == 1) {
            AddResult(m_log, L"converted_from",
                      {LogAttr(L"encoding", L"UTF-16"), LogAttr(L"length", (long long)m_text.size())});
            // Characters lost in the target charset are reported in the log but do not stop the
            // save.
            if (lossy) AddResult(m_log, L"conversion_loss");
        } else if (mark->flag == kBomUtf16Be) {
            AddResult(m_log, L"endian_swap");
        }
        ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    }
    if (ok) AddResult(m_log, L"write", {LogAttr(L"encoding", encoding), LogAttr(L"length", (long long)units)});
    // The new file reaches the disk before it replaces the old one, so a power loss leaves one of them whole.
    if (ok) ok = fflush(f) == 0 && FlushFileBuffers((HANDLE)_get_osfhandle(_fileno(f)));
    // Logged before fclose, which could replace the last error code.
    if (!ok) AddFileError(m_log);
    // The file must be closed before it is moved. A failure here is logged only if nothing failed
    // earlier, so one cause gives one entry.
    if (fclose(file.release()) != 0 && ok) {
        AddFileError(m_log);
        ok = false;
    }
    if (ok && !MoveFileExW(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        AddFileError(m_log);
        ok = false;
    }
    // After a failure only the temporary file is removed. It comes last, so its own outcome cannot
    // disturb the error already logged.
    if (!ok) DeleteFileW(temp.c_str());
    return ok;
}
