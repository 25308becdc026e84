// The abort object of one request to the radio service: it aborts when the caller's does, or once the
// request has run for the time allowed, so that a server that sends a byte now and then, or a reply that
// never ends, cannot keep a station request busy for as long as it likes.
#pragma once
#include "fb/core.h"
#include "win32/handles.h"
#include <atomic>

class request_deadline : public abort_callback {
public:
    request_deadline(abort_callback& caller, DWORD allowed_ms);
    ~request_deadline();
    request_deadline(const request_deadline&) = delete;
    request_deadline& operator=(const request_deadline&) = delete;

    bool is_aborting() const override { return m_caller.is_aborting() || m_expired; }
    HANDLE get_abort_event() const override { return m_event.get(); }
    // The time ran out (rather than the caller aborting).
    bool expired() const { return m_expired; }

private:
    static void CALLBACK on_time_up(void* self, BOOLEAN);
    static void CALLBACK on_caller_abort(void* self, BOOLEAN);

    abort_callback& m_caller;
    std::atomic<bool> m_expired{false};
    win32::unique_handle m_event;
    HANDLE m_timer = nullptr;
    HANDLE m_wait = nullptr;
};
