// The player's progress dialog: a job runs on a worker thread of the player while a dialog shows its
// title, item text and an abort button; the job's end is reported on the main thread.
#pragma once
#include "services.h"

class threaded_process_status {
public:
    virtual void set_item(const char* text) = 0;
    virtual void set_title(const char* text) = 0;
    virtual void set_progress(size_t done, size_t total) = 0;

protected:
    ~threaded_process_status() {}
};

class threaded_process_callback : public service_base {
    FB_DECLARE_SERVICE(threaded_process_callback, service_base, {0x6a0e3c91, 0x4f27, 0x4b85, {0xa6, 0x3d, 0x18, 0xc9, 0x72, 0x5e, 0x0b, 0x44}})
public:
    virtual void on_init(HWND dialog) {}                                          // main thread
    virtual void run(threaded_process_status& status, abort_callback& abort) = 0;  // worker thread
    virtual void on_done(HWND dialog, bool was_aborted) {}                         // main thread
};
typedef service_ptr_t<threaded_process_callback> threaded_process_callback_ptr;

class threaded_process : public service_base {
    FB_DECLARE_SERVICE(threaded_process, service_base, {0x3c5d8e27, 0x71a4, 0x4e09, {0x9b, 0x6f, 0x2e, 0x41, 0xd0, 0x87, 0x5c, 0x13}})
public:
    enum {
        flag_show_abort = 1 << 0,
        flag_show_progress = 1 << 1,
        flag_show_progress_dual = 1 << 2,
        flag_show_item = 1 << 4,
        flag_show_pause = 1 << 5,
        flag_high_priority = 1 << 6,
        flag_show_delayed = 1 << 7,   // the dialog appears only when the job takes a while
        flag_no_focus = 1 << 8,       // the dialog does not take the focus when it appears
    };
    // Starts the job and returns at once (main thread); false when it could not start (nothing is called).
    virtual bool run_modeless(const threaded_process_callback_ptr& callback, unsigned flags, HWND parent, const char* title) = 0;
    static bool g_run_modeless(const threaded_process_callback_ptr& callback, unsigned flags, HWND parent, const char* title) {
        return standard_api_create_t<threaded_process>()->run_modeless(callback, flags, parent, title);
    }
};
