// The player's small services: console, popups, MD5 and the main-thread queue.
#include "host.h"
#include <cstdio>
#include <wincrypt.h>

namespace host {

// A null text becomes an empty line. The echo lock is held through fputs and fflush so that lines
// from several threads come out whole; m_lines gets its copy after that lock is released.
void console_recorder::print_line(const char* text) {
    string8 line = text ? text : "";
    if (m_echo) {
        std::lock_guard<std::mutex> l(m_echo_lock);
        fputs(("console: " + line + "\n").c_str(), stdout);
        fflush(stdout);
    }
    m_lines.add(std::move(line));
}

// ---------------------------------------------------------------------------------------------------------

namespace {
const wchar_t kQueueClass[] = L"fbhost_main_thread_queue";
const UINT kRunQueue = WM_APP + 1;
}  // namespace

main_thread_queue::main_thread_queue(console_recorder& console) : m_console(console) {
    // HWND_MESSAGE makes a message-only window. Windows delivers its messages to the thread that
    // created it, so the queue must be constructed on the main thread.
    create(GetModuleHandleW(nullptr), kQueueClass, L"", 0, 0, 0, 0, 0, 0, HWND_MESSAGE);
}

main_thread_queue::~main_thread_queue() { clear(); }

void main_thread_queue::add(service_ptr_t<main_thread_callback> cb) {
    if (!cb) return;
    // The lambda holds its own reference, which keeps the callback alive until it has run or
    // clear() has dropped it.
    post([cb] { cb->callback_run(); });
}

void main_thread_queue::post(std::function<void()> f) {
    std::lock_guard<std::mutex> l(m_lock);
    m_queue.push_back(std::move(f));
    // One message serves the whole queue: three posts in a row send one kRunQueue, and m_posted
    // stays set until run_pending finds nothing left.
    if (!m_posted) {
        m_posted = true;
        PostMessageW(hwnd(), kRunQueue, 0, 0);
    }
}

void main_thread_queue::run_pending() {
    if (m_running) return;  // a callback pumping messages: the outer loop goes on when it returns
    m_running = true;
    for (;;) {
        // Declared inside the loop so that the function and its captures are destroyed before the
        // next one starts, and outside m_lock, where a destructor may call post().
        std::function<void()> f;
        {
            std::lock_guard<std::mutex> l(m_lock);
            // The empty test and the reset of m_posted share one lock with post(): an entry added
            // before is taken by this loop, one added after sends a new message.
            if (m_queue.empty()) {
                m_posted = false;
                break;
            }
            f = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // A failing callback is logged and the loop goes on; an exception that got out would leave
        // m_running set and block later runs.
        try {
            f();
        } catch (const std::exception& e) {
            m_console.print_line((string8("main-thread callback failed: ") + e.what()).c_str());
        } catch (...) {
            m_console.print_line("main-thread callback failed");
        }
    }
    m_running = false;
}

void main_thread_queue::clear() {
    std::deque<std::function<void()>> dropped;
    std::lock_guard<std::mutex> l(m_lock);
    // m_posted is left alone: a message already on its way finds the queue empty and resets it.
    dropped.swap(m_queue);  // released after the lock (declared first, destroyed last)
}

size_t main_thread_queue::pending() const {
    std::lock_guard<std::mutex> l(m_lock);
    return m_queue.size();
}

LRESULT main_thread_queue::handle_message(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kRunQueue) {
        run_pending();
        return 0;
    }
    return default_message(msg, wp, lp);
}

// ---------------------------------------------------------------------------------------------------------
// Services

namespace {

class console_service : public console {
public:
    explicit console_service(player_host& h) : m_host(h) {}
    void print_line(const char* text) override { m_host.console_out().print_line(text); }

private:
    player_host& m_host;
};

class popup_service : public popup_message {
public:
    explicit popup_service(player_host& h) : m_host(h) {}
    void show(const char* message, const char* title, t_icon icon) override { m_host.popups().show(message, title, icon); }

private:
    player_host& m_host;
};

class md5_service : public hasher_md5 {
public:
    hasher_md5_result process_single(const void* data, size_t size) override {
        hasher_md5_result r = {};
        HCRYPTPROV prov = 0;
        HCRYPTHASH hash = 0;
        bool ok = CryptAcquireContextW(&prov, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
                  CryptCreateHash(prov, CALG_MD5, 0, 0, &hash);
        const BYTE* p = static_cast<const BYTE*>(data);
        while (ok && size > 0) {
            // CryptHashData takes a DWORD length, so large data goes in pieces: 0x18000000 bytes
            // become 0x10000000 and 0x08000000. Size 0 skips the loop and gives the MD5 of empty
            // input.
            DWORD chunk = size > 0x10000000 ? 0x10000000 : (DWORD)size;
            ok = CryptHashData(hash, p, chunk, 0);
            p += chunk;
            size -= chunk;
        }
        DWORD len = sizeof(r.m_data);
        ok = ok && CryptGetHashParam(hash, HP_HASHVAL, r.m_data, &len, 0) && len == 16;
        // Taken before the cleanup calls, which may change the last error.
        DWORD err = GetLastError();
        if (hash) CryptDestroyHash(hash);
        if (prov) CryptReleaseContext(prov, 0);
        if (!ok) throw exception_win32(err);
        return r;
    }
};

class main_thread_service : public main_thread_callback_manager {
public:
    explicit main_thread_service(player_host& h) : m_host(h) {}
    void add_callback(service_ptr_t<main_thread_callback> cb) override { m_host.main_queue().add(cb); }

private:
    player_host& m_host;
};

host_service<console_service> g_console("console");
host_service<popup_service> g_popup("popup recorder");
host_service<md5_service> g_md5("MD5 (CryptoAPI)");
host_service<main_thread_service> g_main_thread("main-thread queue");

}  // namespace
}  // namespace host
