// Percent-encoding of query values and replacement of every occurrence of a text. Stateless; any thread.
#pragma once
#include <string>

// Percent-encodes text for a request path: "%", the unsafe characters, controls and DEL always; the
// reserved characters $&+,./:;=?@-_!*()' only with encode_reserved; anything from U+0080 as the UTF-8
// bytes of each UTF-16 unit.
std::wstring UrlEncode(std::wstring text, bool encode_reserved);
// "%" and the byte as two upper-case hexadecimal digits.
std::wstring PercentEncodeByte(unsigned char byte);
// Every occurrence of find replaced, searching on after each inserted replacement. An empty find
// changes nothing.
std::wstring ReplaceAll(const std::wstring& find, const std::wstring& replacement, std::wstring text);
std::wstring& ReplaceAllInPlace(std::wstring& text, const wchar_t* find, const wchar_t* replacement, size_t start = 0);
