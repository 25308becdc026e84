// threaded_process: each job runs on a thread of its own; its dialog (title, item text, Abort) is a small
// window owned by the given parent, shown at once or, with flag_show_delayed, only once the job has run
// a while. The end is reported on the main thread, after the dialog is gone. Jobs still running when the
// player quits are aborted and waited for, so that no component code runs after it.
#include "progress_dialog.h"
#include "host_script.h"
#include "fb/threaded_process.h"
#include <thread>

namespace host {
namespace {

const wchar_t kClass[] = L"fbhost_progress_dialog";
const UINT_PTR kShowTimer = 1;
// A delayed dialog appears after 400 ms; a job that finishes sooner has its window destroyed
// without having been shown.
const UINT kShowDelayMs = 400;
const int kItemId = 100;

// One job's state, shared by its worker thread and the main thread. The list, the thread's
// function and the closure posted at its end hold it by shared_ptr, so it lasts until the last of
// them lets go. The window holds just a raw pointer, which close_window() clears.
struct progress_job : threaded_process_status {
    threaded_process_callback_ptr callback;
    unsigned flags = 0;
    HWND window = nullptr;
    HWND item_label = nullptr;
    abort_callback_impl abort;
    std::thread thread;
    // Guards title and item, and the clearing of window and item_label, which the setters read
    // from the worker thread.
    std::mutex lock;
    string8 title, item;
    bool shown = false;

    void set_item(const char* text) override {
        std::lock_guard<std::mutex> l(lock);
        item = text ? text : "";
        // Posted, not sent: the handler of WM_APP takes the same lock, so a send from here would
        // wait for itself forever.
        if (item_label) PostMessageW(window, WM_APP, 0, 0);  // the label is redrawn on the main thread
    }
    void set_title(const char* text) override {
        std::lock_guard<std::mutex> l(lock);
        title = text ? text : "";
        if (window) PostMessageW(window, WM_APP, 0, 0);
    }
    // Progress values are dropped; the dialog has no bar.
    void set_progress(size_t, size_t) override {}
};

LRESULT CALLBACK progress_wndproc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Null while the window is being created and once close_window() has begun, so each case tests
    // it.
    auto* job = (progress_job*)GetWindowLongPtrW(wnd, GWLP_USERDATA);
    switch (msg) {
    case WM_TIMER:
        if (job && wp == kShowTimer) {
            // A window timer repeats until it is killed; this one is meant to fire once.
            KillTimer(wnd, kShowTimer);
            ShowWindow(wnd, (job->flags & threaded_process::flag_no_focus) ? SW_SHOWNOACTIVATE : SW_SHOW);
            job->shown = true;
        }
        return 0;
    case WM_APP:
        // One message refreshes both texts from the current strings, so several posted in a row
        // just repeat the latest state.
        if (job) {
            std::lock_guard<std::mutex> l(job->lock);
            if (job->item_label) SetWindowTextW(job->item_label, fb_utf16(job->item).c_str());
            SetWindowTextW(wnd, fb_utf16(job->title).c_str());
        }
        return 0;
    case WM_COMMAND:
        if (job && LOWORD(wp) == IDCANCEL) job->abort.abort();
        return 0;
    case WM_CLOSE:
        // Closing asks the job to abort if it offers Abort and is otherwise ignored. Either way
        // the window stays until finish() removes it.
        if (job && (job->flags & threaded_process::flag_show_abort)) job->abort.abort();
        return 0;
    }
    return DefWindowProcW(wnd, msg, wp, lp);
}

class progress_service : public threaded_process {
public:
    explicit progress_service(player_host& h) : m_host(h) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = progress_wndproc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kClass;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
        RegisterClassW(&wc);
    }
    // Clearing m_alive first turns end-of-job closures still in the main queue into no-ops. The
    // jobs are moved out of the list so that the waiting is done without m_lock. on_done is not
    // called for them.
    ~progress_service() {
        *m_alive = false;
        std::vector<std::shared_ptr<progress_job>> jobs;
        {
            std::lock_guard<std::mutex> l(m_lock);
            jobs.swap(m_jobs);
        }
        // Every job is told to stop before the first join, so they wind down side by side and not
        // one after another.
        for (auto& j : jobs) j->abort.abort();
        for (auto& j : jobs) {
            if (j->thread.joinable()) j->thread.join();
            close_window(*j);
        }
    }

    // Returns true once the thread runs; on_done then follows later through finish(). On false the
    // job is gone and on_done is not called.
    bool run_modeless(const threaded_process_callback_ptr& callback, unsigned flags, HWND parent, const char* title) override {
        if (!callback) return false;
        auto job = std::make_shared<progress_job>();
        job->callback = callback;
        job->flags = flags;
        job->title = title ? title : "";
        create_window(*job, parent);
        try {
            // Runs before the thread exists, so initialisation is complete when run() begins. An
            // exception here cancels the job.
            callback->on_init(job->window);
        } catch (const std::exception& e) {
            m_host.console_out().print_line((string8("progress job failed to start: ") + e.what()).c_str());
            close_window(*job);
            return false;
        }
        {
            std::lock_guard<std::mutex> l(m_lock);
            // Listed before the thread starts, because finish() ignores a job it cannot find in
            // the list.
            m_jobs.push_back(job);
        }
        try {
            job->thread = std::thread([this, job] { work(job); });
        } catch (const std::exception&) {
            std::lock_guard<std::mutex> l(m_lock);
            // Takes back the entry added just above, as no thread will come to finish it.
            m_jobs.pop_back();
            close_window(*job);
            return false;
        }
        return true;
    }

    // Takes m_lock, then a job's lock. Keep this order: taking m_lock while holding a job's lock
    // could deadlock against it.
    std::vector<progress_state> states() {
        std::lock_guard<std::mutex> l(m_lock);
        std::vector<progress_state> out;
        for (auto& j : m_jobs) {
            std::lock_guard<std::mutex> jl(j->lock);
            out.push_back({j->title, j->item, j->shown && j->window && IsWindowVisible(j->window), j->abort.is_aborting()});
        }
        return out;
    }
    // Asks the last job in the list to stop and does not wait for it; the job stays listed until
    // finish(). The message is handled while m_lock is held, so the WM_COMMAND branch must not
    // take that lock.
    bool abort_newest() {
        std::lock_guard<std::mutex> l(m_lock);
        if (m_jobs.empty()) return false;
        // As the Abort button does.
        if (m_jobs.back()->window) SendMessageW(m_jobs.back()->window, WM_COMMAND, IDCANCEL, 0);
        else m_jobs.back()->abort.abort();
        return true;
    }

private:
    // Runs on the job's own thread, which can neither join itself nor destroy a window made by
    // another thread, so the ending is posted to the main queue.
    void work(std::shared_ptr<progress_job> job) {
        try {
            job->callback->run(*job, job->abort);
        } catch (const std::exception& e) {
            // An exception after an abort is taken as the job's way of stopping and is not
            // printed.
            if (!job->abort.is_aborting()) m_host.console_out().print_line((string8("progress job failed: ") + e.what()).c_str());
        }
        // The flag is captured by value as a shared_ptr, so it can be read after the service is
        // gone, and it is tested before this is used.
        m_host.main_queue().post([this, job, alive = m_alive] {
            if (*alive) finish(job);
        });
    }
    void finish(std::shared_ptr<progress_job> job) {
        {
            std::lock_guard<std::mutex> l(m_lock);
            auto it = std::find(m_jobs.begin(), m_jobs.end(), job);
            if (it == m_jobs.end()) return;  // the player is quitting
            m_jobs.erase(it);
        }
        // The thread has already posted its last piece of work, so this wait is short. A joinable
        // std::thread must be joined before it is destroyed, or the program terminates.
        if (job->thread.joinable()) job->thread.join();
        // Copied first, since close_window() sets the field to null.
        HWND wnd = job->window;
        close_window(*job);
        job->callback->on_done(wnd, job->abort.is_aborting());
    }

    // Called before the worker thread starts, so it writes the handles without the lock. If the
    // window cannot be created the job still runs, just without a dialog, and the other methods
    // check for that.
    void create_window(progress_job& job, HWND parent) {
        HINSTANCE inst = GetModuleHandleW(nullptr);
        job.window = CreateWindowExW(WS_EX_DLGMODALFRAME | ((job.flags & threaded_process::flag_no_focus) ? WS_EX_NOACTIVATE : 0),
                                     kClass, fb_utf16(job.title).c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                                     CW_USEDEFAULT, 360, 130, parent, nullptr, inst, nullptr);
        if (!job.window) return;
        SetWindowLongPtrW(job.window, GWLP_USERDATA, (LONG_PTR)&job);
        HFONT font = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
        if (job.flags & threaded_process::flag_show_item) {
            job.item_label = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_ENDELLIPSIS, 12, 14, 330,
                                             20, job.window, (HMENU)(INT_PTR)kItemId, inst, nullptr);
            SendMessageW(job.item_label, WM_SETFONT, (WPARAM)font, TRUE);
        }
        // The button has the id IDCANCEL, so a click and the message from abort_newest() end in
        // the same WM_COMMAND branch.
        if (job.flags & threaded_process::flag_show_abort) {
            HWND b = CreateWindowExW(0, L"BUTTON", L"Abort", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 256, 58, 84, 26,
                                     job.window, (HMENU)(INT_PTR)IDCANCEL, inst, nullptr);
            SendMessageW(b, WM_SETFONT, (WPARAM)font, TRUE);
        }
        if (job.flags & threaded_process::flag_show_delayed) {
            SetTimer(job.window, kShowTimer, kShowDelayMs, nullptr);
        } else {
            ShowWindow(job.window, (job.flags & threaded_process::flag_no_focus) ? SW_SHOWNOACTIVATE : SW_SHOW);
            job.shown = true;
        }
    }
    // Harmless when repeated. The window's pointer to the job is cleared first, so messages sent
    // during destruction find no job; the label and button go with their parent. The handles are
    // cleared under the lock because the worker's setters read them.
    void close_window(progress_job& job) {
        if (!job.window) return;
        SetWindowLongPtrW(job.window, GWLP_USERDATA, 0);
        DestroyWindow(job.window);
        std::lock_guard<std::mutex> l(job.lock);
        job.window = nullptr;
        job.item_label = nullptr;
    }

    player_host& m_host;
    std::mutex m_lock;
    std::vector<std::shared_ptr<progress_job>> m_jobs;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);  // read and cleared on the main thread only
};

host_service<progress_service> g_progress("progress dialogs");
class_name n1(threaded_process::class_guid, "threaded_process");

// Throws when the registered service is missing or of another class, so callers need no null
// check.
progress_service& service_of(player_host& h) {
    auto p = dynamic_cast<progress_service*>(h.get_service<threaded_process>().get_ptr());
    if (!p) throw std::logic_error("the player's progress dialogs are missing");
    return *p;
}

// Prints a line per job, such as: progress "Title" item "Text" hidden aborting. A job is "hidden"
// while its show delay runs or when it has no window.
void cmd_progress(script_context& ctx, const string8&) {
    auto all = running_progress(ctx.host);
    if (all.empty()) return ctx.out("no progress");
    for (auto& p : all)
        ctx.out("progress \"" + p.title + "\" item \"" + p.item + "\" " + (p.shown ? "shown" : "hidden") + (p.aborted ? " aborting" : ""));
}
void cmd_progress_abort(script_context& ctx, const string8&) {
    if (!abort_progress(ctx.host)) ctx.error("progress-abort: no progress dialog");
}
script_command c1("progress", "progress           running progress dialogs: title, item text, shown or hidden", cmd_progress);
script_command c2("progress-abort", "progress-abort     press Abort on the newest progress dialog", cmd_progress_abort);

}  // namespace

std::vector<progress_state> running_progress(player_host& h) { return service_of(h).states(); }
bool abort_progress(player_host& h) { return service_of(h).abort_newest(); }

}  // namespace host
