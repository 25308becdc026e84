// A thread of its own that runs jobs one after another, for blocking calls that a caller must be able to
// walk away from (an abort, a time limit) and for clean-up that may take long (WinINet reads the rest of a
// reply when a half-read request is closed). The owner never waits for it: dropping the worker lets the
// queued jobs run, then the thread ends. Each thread keeps its module loaded until it has ended, so code
// and data of a job stay valid even when the module is released meanwhile.
#pragma once
#include "win32/handles.h"
#include <functional>
#include <memory>

namespace win32 {

class serial_worker {
public:
    serial_worker() = default;
    ~serial_worker();
    serial_worker(const serial_worker&) = delete;
    serial_worker& operator=(const serial_worker&) = delete;

    // Queues a job (the thread starts with the first). The event is set once the job has run; an empty
    // handle when no thread could be started, and then the job is dropped unrun. A job that throws ends
    // as if it had returned.
    unique_handle post(std::function<void()> job);

    // Waits up to timeout_ms until every worker thread started by this module has ended: before the
    // module is released. False when some still run (they keep the module loaded until they end).
    static bool wait_all(DWORD timeout_ms);

private:
    struct queue;
    std::shared_ptr<queue> m_queue;
};

}  // namespace win32
