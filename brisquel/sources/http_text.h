// Outside bytes into UTF-16 text: synchronous HTTP requests through WinINet, lyric files through the player's
// filesystem, and the one decoding rule both use (byte-order marks, then the UTF-8 test, then a code page).
// Stateless; any thread. Nothing throws; the out text is written only on success.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class lyric_config;

// Largest Content-Length accepted, and the bytes read from a reply that announces none.
static constexpr uint32_t kMaxContentLength = 50000000;
static constexpr uint32_t kUnannouncedReplyBytes = 100000;
// Sizes of lyric files that are read.
static constexpr uint64_t kMaxLyricFileBytes = 32768;

// One GET or POST to server:port with path (and query). server may carry its own port ("127.0.0.1:8080"),
// which then replaces port, so that a service's host setting can name both. body is sent as UTF-8.
// timeout_ms applies to connecting, sending and receiving, and the request as a whole ends after four times
// that. Up to five redirects are followed, to http:// addresses only (303, and 301 and 302 after a POST,
// go on as a GET). Proxy access type, address, user name and password and the assumed code page come from
// settings.
bool ReadInternetText(std::wstring& out, const std::wstring& agent, const std::wstring& server, uint16_t port,
                      const std::wstring& path, const std::wstring& body, bool post, int timeout_ms,
                      const lyric_config& settings);
// A GET of a whole "http://" address.
bool ReadInternetTextFromUrl(std::wstring& out, const std::wstring& agent, const std::wstring& url, int timeout_ms,
                             const lyric_config& settings);
// Requests whose caller stopped waiting may still be ending (and closing their handles) on threads of
// their own: the stop hook gives them up to two seconds before the DLL is released.
void FinishInternetRequests();

// Reads a lyric file of 1 to 32768 bytes. With use_association_code_page, bytes that need a code page are
// read in the code page that the file's association names, if any.
bool LoadLyricFile(const std::wstring& path, std::wstring& out, const lyric_config& settings,
                   bool use_association_code_page);

// n bytes: FF FE or FE FF UTF-16 (up to the first zero unit), EF BB BF UTF-8, bytes that pass the UTF-8 test
// as UTF-8, otherwise code_page (0 for the system's ANSI code page); each up to its first zero.
std::wstring DecodeTextBytes(const void* bytes, size_t n, unsigned code_page);

// "host" or "host:port" -> server and port (port unchanged when none is given); false for a bad port.
bool SplitHostPort(const std::wstring& host, std::wstring& server, uint16_t& port);
// A request path as console lines show it: every query value replaced by "***", since queries may carry
// access keys.
std::string PathForLog(const std::wstring& path);

// The code page recorded with the association that names a lyric file. Answers false when the store could
// not be read; code_page is -1 when no association names the file or it records none.
typedef bool (*association_code_page_lookup)(const std::wstring& lyric_path, int& code_page);
// Installed by the association store; until then no file has an association code page.
void SetAssociationCodePageLookup(association_code_page_lookup lookup);
