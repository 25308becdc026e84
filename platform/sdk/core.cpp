// Helpers of the service layer that both the player and the components link.
#include "fb/services.h"
#include <cstdio>

// Converts between GUIDs and text, UTF-8 and UTF-16, and MD5 bytes and their hex or GUID form, and
// chooses the input service for a file. The GUID text is 38 characters, which fit the buffer with
// the terminator, and guid_from_text reads the same layout back. input_pick tries the content type
// first and then the path, with the extension from input_extension_of.
string8 guid_to_text(const GUID& g) {
    char buf[40];
    snprintf(buf, sizeof(buf), "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", (unsigned long)g.Data1, g.Data2,
             g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

bool guid_from_text(const char* text, GUID& out) {
    unsigned long d1;
    unsigned d2, d3, b[8];
    int used = 0;
    // %n stores the characters consumed and does not count among the 11 conversions. The full form
    // is 32 digits, 4 hyphens and 2 braces, 38 in all, so a text with digits left out is rejected.
    // Without the closing brace, used stays 0.
    if (sscanf(text, "{%8lx-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}%n", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5],
               &b[6], &b[7], &used) != 11 || used != 38)
        return false;
    out.Data1 = d1;
    out.Data2 = (unsigned short)d2;
    out.Data3 = (unsigned short)d3;
    for (int i = 0; i < 8; i++) out.Data4[i] = (unsigned char)b[i];
    return true;
}

std::wstring fb_utf16(const char* s, size_t n) {
    if (!s) return {};
    if (n == SIZE_MAX) n = strlen(s);
    // The conversion call treats a length of 0 as an error, so empty text returns early.
    if (n == 0) return {};
    // The first call only measures. With an explicit length no terminator is counted, so the
    // string holds just the converted text.
    int len = MultiByteToWideChar(CP_UTF8, 0, s, (int)n, nullptr, 0);
    std::wstring out(len, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s, (int)n, out.data(), len);
    return out;
}

string8 fb_utf8(const wchar_t* s, size_t n) {
    if (!s) return {};
    if (n == SIZE_MAX) n = wcslen(s);
    if (n == 0) return {};
    // Measures in bytes, which can exceed n: a single é needs two.
    int len = WideCharToMultiByte(CP_UTF8, 0, s, (int)n, nullptr, 0, nullptr, nullptr);
    string8 out(len, '\0');
    WideCharToMultiByte(CP_UTF8, 0, s, (int)n, out.data(), len, nullptr, nullptr);
    return out;
}

string8 hasher_md5_result::to_hex() const {
    static const char digits[] = "0123456789abcdef";
    string8 out;
    for (uint8_t b : m_data) {
        // High half first, so the byte 0x0A gives "0a".
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

GUID hasher_md5_result::as_guid() const {
    GUID g;
    static_assert(sizeof(g) == sizeof(m_data));
    // Copies the bytes as they lie in memory. On little-endian Windows a hash starting 01 02 03 04
    // gives Data1 = 0x04030201, so the GUID's text differs from to_hex.
    memcpy(&g, m_data, sizeof(g));
    return g;
}

// ---------------------------------------------------------------------------------------------------------
// The input chain

#include "fb/input.h"

string8 input_extension_of(const char* path) {
    string8 p = path ? path : "";
    size_t scheme = p.find("://");
    size_t start = scheme == string8::npos ? 0 : scheme + 3;
    size_t end = p.find_first_of("?#", start);
    if (end != string8::npos) p.resize(end);
    size_t slash = p.find_last_of("/\\");
    size_t dot = p.rfind('.');
    if (dot == string8::npos || dot < start || (slash != string8::npos && dot < slash)) return {};
    return p.substr(dot + 1);
}

bool input_pick(const std::vector<service_ptr_t<input_entry>>& inputs, const file_ptr& file, const char* path,
                service_ptr_t<input_entry>& out) {
    string8 type;
    // A content type that no input accepts is not final; the path is tried next.
    if (file.is_valid() && file->get_content_type(type) && !type.empty()) {
        for (auto& in : inputs)
            if (in->is_our_content_type(type.c_str())) return out = in, true;
    }
    string8 ext = input_extension_of(path);
    for (auto& in : inputs)
        if (in->is_our_path(path, ext.c_str())) return out = in, true;
    // Clears whatever the caller's pointer held, so a failed pick leaves no earlier input in it.
    out.release();
    return false;
}
