#include <winsock2.h>  // before windows.h, which the header brings
#include "win32/reply_cutter.h"
#include <atomic>
#include <cwchar>
#include <vector>
#include <winternl.h>

namespace win32 {
namespace {

// Marks go round 1 to kMarks ms: a request lives far shorter than that many requests take.
const DWORD kMarks = 97;
std::atomic<DWORD> g_next_mark{0};

typedef LONG(WINAPI* query_object_fn)(HANDLE, ULONG, void*, ULONG, ULONG*);
const ULONG kObjectNameInformation = 1;
const ULONG kObjectTypeInformation = 2;
// Handle values go up in fours, and Wine gives out the lowest free one. The scan ends this far past the
// last handle found once it has found as many as the process holds (some may be opened meanwhile), or
// after a gap that long.
const ULONG_PTR kScanPast = 4 * 1024;

// Wine's sockets are file objects without a name (devices, pipes and disk files have one). Only they are
// asked for socket options, so that no such request reaches a driver. (The system's list of handles is
// not used: Wine's server can fall over building it while processes come and go.)
bool unnamed_file(query_object_fn query, HANDLE h, bool& valid) {
    alignas(8) unsigned char buffer[512];
    ULONG used = 0;
    valid = query(h, kObjectTypeInformation, buffer, sizeof(buffer), &used) >= 0;
    if (!valid) return false;
    auto* type = reinterpret_cast<const UNICODE_STRING*>(buffer);
    if (type->Length != 4 * sizeof(wchar_t) || wcsncmp(type->Buffer, L"File", 4) != 0) return false;
    if (query(h, kObjectNameInformation, buffer, sizeof(buffer), &used) < 0) return false;
    return reinterpret_cast<const UNICODE_STRING*>(buffer)->Length == 0;
}

// The handles of this process that may be sockets.
std::vector<SOCKET> socket_candidates() {
    std::vector<SOCKET> out;
    auto query = (query_object_fn)(void*)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject");
    DWORD count = 0;
    if (!query || !GetProcessHandleCount(GetCurrentProcess(), &count)) return out;
    DWORD seen = 0;
    ULONG_PTR last = 0;  // the last handle found until all were
    for (ULONG_PTR v = 4; v <= last + kScanPast; v += 4) {
        bool valid = false;
        if (unnamed_file(query, (HANDLE)v, valid)) out.push_back((SOCKET)v);
        if (valid && seen < count) {
            last = v;
            seen++;
        }
    }
    return out;
}

bool socket_timeout(SOCKET s, int option, DWORD& ms) {
    int len = sizeof(ms);
    return getsockopt(s, SOL_SOCKET, option, reinterpret_cast<char*>(&ms), &len) == 0 && len == sizeof(ms);
}

// The walk is made only where a close is known to read on: Wine's WinINet. Elsewhere it is not needed for
// that, and asking a handle's name there can block behind a synchronous pipe's pending read.
bool under_wine() {
    static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

}  // namespace

void reply_cutter::set_timeouts(HINTERNET h, DWORD connect_ms, DWORD transfer_ms) {
    m_receive_ms = transfer_ms;
    m_send_ms = transfer_ms + 1 + g_next_mark++ % kMarks;
    InternetSetOptionW(h, INTERNET_OPTION_CONNECT_TIMEOUT, &connect_ms, sizeof(connect_ms));
    InternetSetOptionW(h, INTERNET_OPTION_SEND_TIMEOUT, &m_send_ms, sizeof(m_send_ms));
    InternetSetOptionW(h, INTERNET_OPTION_RECEIVE_TIMEOUT, &m_receive_ms, sizeof(m_receive_ms));
}

bool reply_cutter::cut() const {
    if (!m_send_ms || !under_wine()) return false;
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return false;
    SOCKET found = INVALID_SOCKET;
    int carriers = 0;
    for (SOCKET s : socket_candidates()) {
        DWORD send_ms = 0, receive_ms = 0;
        if (!socket_timeout(s, SO_SNDTIMEO, send_ms) || send_ms != m_send_ms) continue;
        if (!socket_timeout(s, SO_RCVTIMEO, receive_ms) || receive_ms != m_receive_ms) continue;
        found = s;
        carriers++;
    }
    if (carriers == 1) {
        // WinINet's next receive fails, so it closes the socket instead of reading on; a close without
        // lingering resets the connection, whatever is still on its way.
        LINGER abrupt = {1, 0};
        setsockopt(found, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abrupt), sizeof(abrupt));
        shutdown(found, SD_BOTH);
    }
    WSACleanup();
    return carriers == 1;
}

}  // namespace win32
