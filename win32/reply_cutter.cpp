#include <winsock2.h>  // before windows.h, which the header brings
#include "win32/reply_cutter.h"
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

namespace win32 {
namespace {

// Marks go round 1 to kMarks ms: a request lives far shorter than that many requests take.
const DWORD kMarks = 97;
std::atomic<DWORD> g_next_mark{0};

// The handle table of every process, as NtQuerySystemInformation(SystemExtendedHandleInformation) gives it.
struct handle_entry {
    void* object;
    ULONG_PTR process_id;
    ULONG_PTR handle;
    ULONG access;
    USHORT back_trace;
    USHORT type;
    ULONG attributes;
    ULONG reserved;
};
struct handle_table {
    ULONG_PTR count;
    ULONG_PTR reserved;
    handle_entry entries[1];
};
typedef LONG(WINAPI* query_system_information_fn)(ULONG, void*, ULONG, ULONG*);
const ULONG kSystemExtendedHandleInformation = 64;
const LONG kStatusInfoLengthMismatch = (LONG)0xC0000004;

// The handles of this process.
std::vector<HANDLE> own_handles() {
    std::vector<HANDLE> out;
    auto query = (query_system_information_fn)(void*)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation");
    if (!query) return out;
    std::vector<unsigned char> buffer(1 << 16);
    for (int tries = 0; tries < 8; tries++) {
        ULONG needed = 0;
        LONG status = query(kSystemExtendedHandleInformation, buffer.data(), (ULONG)buffer.size(), &needed);
        if (status == kStatusInfoLengthMismatch) {
            // Handles come and go meanwhile: some room to spare.
            buffer.resize(std::max<size_t>(buffer.size() * 2, (size_t)needed + 4096));
            continue;
        }
        if (status < 0) return out;
        auto* table = reinterpret_cast<handle_table*>(buffer.data());
        size_t room = (buffer.size() - offsetof(handle_table, entries)) / sizeof(handle_entry);
        ULONG_PTR self = GetCurrentProcessId();
        for (size_t i = 0; i < table->count && i < room; i++)
            if (table->entries[i].process_id == self) out.push_back((HANDLE)table->entries[i].handle);
        return out;
    }
    return out;
}

bool socket_timeout(SOCKET s, int option, DWORD& ms) {
    int len = sizeof(ms);
    return getsockopt(s, SOL_SOCKET, option, reinterpret_cast<char*>(&ms), &len) == 0 && len == sizeof(ms);
}

}  // namespace

reply_cutter::reply_cutter() : m_offset(1 + g_next_mark++ % kMarks) {}

void reply_cutter::set_timeouts(HINTERNET h, DWORD connect_ms, DWORD transfer_ms) {
    m_receive_ms = transfer_ms;
    m_send_ms = transfer_ms + m_offset;
    InternetSetOptionW(h, INTERNET_OPTION_CONNECT_TIMEOUT, &connect_ms, sizeof(connect_ms));
    InternetSetOptionW(h, INTERNET_OPTION_SEND_TIMEOUT, &m_send_ms, sizeof(m_send_ms));
    InternetSetOptionW(h, INTERNET_OPTION_RECEIVE_TIMEOUT, &m_receive_ms, sizeof(m_receive_ms));
}

bool reply_cutter::cut() const {
    if (!m_send_ms) return false;
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return false;
    SOCKET found = INVALID_SOCKET;
    int carriers = 0;
    for (HANDLE h : own_handles()) {
        SOCKET s = (SOCKET)h;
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
