/*
 * Runs posted jobs in order on one thread per worker, started by the first successful post. Owner
 * and thread share the queue through a shared_ptr, so either may let go first; the thread leaves
 * once the owner is gone and the jobs are used up. A module-wide count of running threads drives
 * the event that wait_all waits on. Where both locks are held, the queue's is taken before the
 * count's.
 */
#include "win32/serial_worker.h"
#include <deque>

namespace win32 {

// Live worker threads of this module. Never freed: a thread may still be ending while the module's
// static objects are destroyed.
namespace {
struct thread_count {
    critical_section lock;
    long running = 0;
    HANDLE idle = CreateEventW(nullptr, TRUE, TRUE, nullptr);  // set while none runs
};
thread_count& threads() {
    static thread_count* t = new thread_count;
    return *t;
}
}  // namespace

struct serial_worker::queue {
    critical_section lock;
    std::deque<std::pair<std::function<void()>, HANDLE>> jobs;  // the job and its own copy of the event
    unique_handle wake{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    bool started = false;
    bool owner_gone = false;
    HMODULE module = nullptr;

    static DWORD WINAPI main(void* param);
    void run();
};

DWORD WINAPI serial_worker::queue::main(void* param) {
    auto* held = static_cast<std::shared_ptr<queue>*>(param);
    std::shared_ptr<queue> q = std::move(*held);
    delete held;
    // Copied out because q.reset() may free the queue, while the exit below still needs the
    // module.
    HMODULE module = q->module;
    q->run();
    q.reset();
    {
        section_lock l(threads().lock);
        if (--threads().running == 0) SetEvent(threads().idle);
    }
    // Drops the reference taken in post and ends the thread in one call; after a plain FreeLibrary
    // the code to return to could be unmapped.
    FreeLibraryAndExitThread(module, 0);
}

void serial_worker::queue::run() {
    for (;;) {
        std::function<void()> job;
        HANDLE done = nullptr;
        {
            section_lock l(lock);
            if (jobs.empty()) {
                if (owner_gone) return;
            } else {
                job = std::move(jobs.front().first);
                done = jobs.front().second;
                jobs.pop_front();
            }
        }
        if (!job) {
            // The event stays set until a wait consumes it, so a post between the unlock and this
            // wait is not lost. Two posts may give one wake-up, which is enough because the loop
            // empties the queue before waiting again.
            WaitForSingleObject(wake.get(), INFINITE);
            continue;
        }
        try {
            job();
        } catch (...) {
        }
        job = nullptr;  // what it captured goes here, on this thread
        SetEvent(done);
        CloseHandle(done);
    }
}

serial_worker::~serial_worker() {
    if (!m_queue) return;
    section_lock l(m_queue->lock);
    m_queue->owner_gone = true;
    SetEvent(m_queue->wake.get());
}

unique_handle serial_worker::post(std::function<void()> job) {
    if (!m_queue) m_queue = std::make_shared<queue>();
    queue& q = *m_queue;
    unique_handle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // A second handle to the same event, so the caller may close its own before the job has run.
    HANDLE job_copy = nullptr;
    if (!done || !q.wake ||
        !DuplicateHandle(GetCurrentProcess(), done.get(), GetCurrentProcess(), &job_copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return {};
    section_lock l(q.lock);
    if (!q.started) {
        if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&queue::main), &q.module)) {
            CloseHandle(job_copy);
            return {};
        }
        {
            section_lock c(threads().lock);
            // Counted before the thread exists, so its decrement cannot come first; going from 0
            // to 1 clears idle.
            if (threads().running++ == 0) ResetEvent(threads().idle);
        }
        auto* held = new std::shared_ptr<queue>(m_queue);
        HANDLE thread = CreateThread(nullptr, 0, &queue::main, held, 0, nullptr);
        if (!thread) {
            delete held;
            FreeLibrary(q.module);
            section_lock c(threads().lock);
            if (--threads().running == 0) SetEvent(threads().idle);
            CloseHandle(job_copy);
            return {};
        }
        CloseHandle(thread);
        q.started = true;
    }
    q.jobs.emplace_back(std::move(job), job_copy);
    SetEvent(q.wake.get());
    return done;
}

bool serial_worker::wait_all(DWORD timeout_ms) { return WaitForSingleObject(threads().idle, timeout_ms) == WAIT_OBJECT_0; }

}  // namespace win32
