#include "request_deadline.h"

request_deadline::request_deadline(abort_callback& caller, DWORD allowed_ms)
    : m_caller(caller), m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (!m_event) throw exception_win32(GetLastError());
    if (!CreateTimerQueueTimer(&m_timer, nullptr, &on_time_up, this, allowed_ms, 0, WT_EXECUTEONLYONCE)) {
        m_timer = nullptr;
        throw exception_win32(GetLastError());
    }
    // The caller's abort sets this one's event too, so that waits on it end at once.
    HANDLE theirs = caller.get_abort_event();
    if (theirs && !RegisterWaitForSingleObject(&m_wait, theirs, &on_caller_abort, this, INFINITE, WT_EXECUTEONLYONCE))
        m_wait = nullptr;  // is_aborting() still sees it
    if (caller.is_aborting()) SetEvent(m_event.get());
}

request_deadline::~request_deadline() {
    // Both wait for a callback in flight, which uses this object.
    if (m_wait) UnregisterWaitEx(m_wait, INVALID_HANDLE_VALUE);
    if (m_timer) DeleteTimerQueueTimer(nullptr, m_timer, INVALID_HANDLE_VALUE);
}

void CALLBACK request_deadline::on_time_up(void* self, BOOLEAN) {
    auto* d = static_cast<request_deadline*>(self);
    d->m_expired = true;
    SetEvent(d->m_event.get());
}

void CALLBACK request_deadline::on_caller_abort(void* self, BOOLEAN) { SetEvent(static_cast<request_deadline*>(self)->m_event.get()); }
