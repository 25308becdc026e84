// Leaving a WinINet reply unread. Under Wine, closing a request whose reply was not read to its end first
// reads the rest of it, as fast as the server sends, however long: a refused or half-read reply is still
// downloaded whole. A request that is left unread is cut before it is closed: its socket is shut down,
// so that the close ends at once and resets the connection, and the server stops sending.
// WinINet does not hand out its sockets. Each request's send time-out carries a mark of its own (a few
// milliseconds more), which WinINet sets on the socket it sends with; the cut looks for that socket among
// the process's handles. The cut is made under Wine only (see reply_cutter.cpp).
#pragma once
#include <windows.h>
#include <wininet.h>

namespace win32 {

class reply_cutter {
public:
    // The time-outs for a WinINet request handle, the send time-out with a new mark, different from those
    // of the last requests of this module. Before the request is sent; a redirect's request is cut before
    // the next request's time-outs are set.
    void set_timeouts(HINTERNET h, DWORD connect_ms, DWORD transfer_ms);

    // Shuts down the socket that carries the mark, so that closing the request reads nothing more. False
    // when no socket of the process, or more than one, carries it, or not under Wine (nothing is then
    // touched). A request whose reply was read to its end needs no cut: its connection may already serve
    // another request.
    bool cut() const;

private:
    DWORD m_receive_ms = 0;
    DWORD m_send_ms = 0;
};

}  // namespace win32
