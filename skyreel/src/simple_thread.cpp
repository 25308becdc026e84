// The component's worker-thread class.
#include "simple_thread.h"

// Runs a job on its own thread and brings its status back to the main thread. start makes a fresh
// completion_task, thread_proc holds its own reference to it and posts a closure, and
// on_task_completion joins the thread before calling done. The closure reads orphaned before it
// touches the object, which may be gone by then; wait sets that flag.
CSimpleThread::CSimpleThread() {}

CSimpleThread::~CSimpleThread() {
    m_abort.abort();
    wait();
    m_task.reset();
}

void CSimpleThread::orphan_tasks() {
    if (m_task) m_task->orphaned = true;
}

void CSimpleThread::start() {
    m_abort.abort();
    wait();
    // Cleared only after the join; any earlier and the old run could miss its abort.
    m_abort.reset();
    m_task = std::make_shared<completion_task>();
    DWORD id;
    HANDLE h = CreateThread(nullptr, 0, &CSimpleThread::thread_proc, this, 0, &id);
    if (!h) {
        DWORD err = GetLastError();
        m_task.reset();
        throw exception_win32(err);
    }
    m_thread = h;
}

void CSimpleThread::wait() {
    if (m_thread != INVALID_HANDLE_VALUE) {
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        m_thread = INVALID_HANDLE_VALUE;
    }
    orphan_tasks();
}

DWORD WINAPI CSimpleThread::thread_proc(void* param) {
    auto* self = static_cast<CSimpleThread*>(param);
    std::shared_ptr<completion_task> task = self->m_task;
    int status;
    try {
        status = self->run(self->m_abort);
    } catch (...) {
        status = -1;
    }
    if (!self->m_abort.is_aborting()) {
        try {
            fb_main_thread_post([self, task, status] {
                if (!task->orphaned) self->on_task_completion(status);
            });
        } catch (const std::exception&) {
            // The player is gone: nobody is left to tell.
        }
    }
    return 0;
}

void CSimpleThread::on_task_completion(int status) {
    // The completion is posted before thread_proc returns, so the thread may still be finishing.
    if (m_thread != INVALID_HANDLE_VALUE) {
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        m_thread = INVALID_HANDLE_VALUE;
    }
    done(status);  // last: it may delete this object
}
