// A worker thread whose end is reported on the main thread. Starting again aborts and waits for the
// previous run first; a run that ends after its object started another, or waited, reports nothing.
#pragma once
#include "fb/services.h"
#include <memory>

class CSimpleThread {
public:
    CSimpleThread();
    virtual ~CSimpleThread();
    CSimpleThread(const CSimpleThread&) = delete;
    CSimpleThread& operator=(const CSimpleThread&) = delete;

    // Begins a run; throws exception_win32 when the thread cannot be created.
    void start();
    // Joins the current thread; its completion, if still to come, is dropped.
    void wait();
    // Asks the current run to stop (its abort object is signalled).
    void abort() { m_abort.abort(); }

protected:
    // Main thread: joins the ended thread, then calls done.
    virtual void on_task_completion(int status);
    // The worker thread's work; an exception makes the status -1.
    virtual int run(abort_callback& abort) { return 0; }
    // Main thread, after the thread has ended.
    virtual void done(int status) {}

private:
    struct completion_task {
        std::atomic<bool> orphaned{false};
    };
    static DWORD WINAPI thread_proc(void* param);
    void orphan_tasks();

    abort_callback_impl m_abort;
    HANDLE m_thread = INVALID_HANDLE_VALUE;
    std::shared_ptr<completion_task> m_task;
};
