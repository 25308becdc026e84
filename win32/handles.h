// Small owning types for the Win32 resources the code uses: each owns exactly one handle kind and frees it
// once. Header only; every module may include it (it sits below every other folder).
#pragma once
#include <windows.h>
#include <objbase.h>
#include <wininet.h>
#include <atomic>
#include <cstdio>
#include <utility>

namespace win32 {

// One owner for any handle kind; Traits gives the empty value and how to free one.
template <class Traits>
class unique_resource {
public:
    using handle_type = typename Traits::type;
    unique_resource() = default;
    explicit unique_resource(handle_type h) : m_h(h) {}
    ~unique_resource() { reset(); }
    unique_resource(unique_resource&& o) noexcept : m_h(o.release()) {}
    unique_resource& operator=(unique_resource&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    unique_resource(const unique_resource&) = delete;
    unique_resource& operator=(const unique_resource&) = delete;

    handle_type get() const { return m_h; }
    explicit operator bool() const { return Traits::valid(m_h); }
    handle_type release() { return std::exchange(m_h, Traits::empty()); }
    void reset(handle_type h = Traits::empty()) {
        handle_type old = std::exchange(m_h, h);
        if (Traits::valid(old)) Traits::free(old);
    }

private:
    handle_type m_h = Traits::empty();
};

namespace traits {
struct kernel {  // CreateFile, CreateEvent, CreateThread...: both null and INVALID_HANDLE_VALUE mean none
    using type = HANDLE;
    static type empty() { return nullptr; }
    static bool valid(type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void free(type h) { CloseHandle(h); }
};
struct find {
    using type = HANDLE;
    static type empty() { return INVALID_HANDLE_VALUE; }
    static bool valid(type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void free(type h) { FindClose(h); }
};
struct inet {
    using type = HINTERNET;
    static type empty() { return nullptr; }
    static bool valid(type h) { return h != nullptr; }
    static void free(type h) { InternetCloseHandle(h); }
};
template <class T>
struct gdi {
    using type = T;
    static type empty() { return nullptr; }
    static bool valid(type h) { return h != nullptr; }
    static void free(type h) { DeleteObject(h); }
};
struct dc {
    using type = HDC;
    static type empty() { return nullptr; }
    static bool valid(type h) { return h != nullptr; }
    static void free(type h) { DeleteDC(h); }
};
struct stdio_file {
    using type = FILE*;
    static type empty() { return nullptr; }
    static bool valid(type h) { return h != nullptr; }
    static void free(type h) { fclose(h); }
};
}  // namespace traits

using unique_handle = unique_resource<traits::kernel>;
using find_handle = unique_resource<traits::find>;
using inet_handle = unique_resource<traits::inet>;
using unique_dc = unique_resource<traits::dc>;  // a DC from CreateCompatibleDC / CreateDC
using unique_file = unique_resource<traits::stdio_file>;
template <class T>
using gdi_object = unique_resource<traits::gdi<T>>;
using unique_font = gdi_object<HFONT>;
using unique_brush = gdi_object<HBRUSH>;
using unique_pen = gdi_object<HPEN>;
using unique_bitmap = gdi_object<HBITMAP>;
using unique_region = gdi_object<HRGN>;

// A critical section that lives as long as its owner.
class critical_section {
public:
    critical_section() { InitializeCriticalSection(&m_cs); }
    ~critical_section() { DeleteCriticalSection(&m_cs); }
    critical_section(const critical_section&) = delete;
    critical_section& operator=(const critical_section&) = delete;
    CRITICAL_SECTION* get() { return &m_cs; }

private:
    CRITICAL_SECTION m_cs;
};

// A critical section for a module-wide object that may be used before any constructor of its module ran
// (constant-initialised, so it works as a global) and from several threads at once: the first enter creates
// it, exactly once, whichever thread comes first. destroy deletes it (at unload); a later enter creates it
// again.
class lazy_critical_section {
public:
    constexpr lazy_critical_section() = default;
    lazy_critical_section(const lazy_critical_section&) = delete;
    lazy_critical_section& operator=(const lazy_critical_section&) = delete;

    void ensure() {
        if (m_state.load(std::memory_order_acquire) == ready) return;
        int expected = none;
        if (m_state.compare_exchange_strong(expected, creating, std::memory_order_acq_rel)) {
            InitializeCriticalSection(&m_cs);
            m_state.store(ready, std::memory_order_release);
            return;
        }
        while (m_state.load(std::memory_order_acquire) != ready) Sleep(0);
    }
    // Nobody may hold it or wait for it.
    void destroy() {
        int expected = ready;
        if (m_state.compare_exchange_strong(expected, creating, std::memory_order_acq_rel)) {
            DeleteCriticalSection(&m_cs);
            m_state.store(none, std::memory_order_release);
        }
    }
    bool exists() const { return m_state.load(std::memory_order_acquire) == ready; }
    CRITICAL_SECTION* get() {
        ensure();
        return &m_cs;
    }

private:
    enum : int { none, creating, ready };
    CRITICAL_SECTION m_cs{};
    std::atomic<int> m_state{none};
};

// Holds a critical section for one scope.
class section_lock {
public:
    explicit section_lock(CRITICAL_SECTION& cs) : m_cs(cs) { EnterCriticalSection(&m_cs); }
    explicit section_lock(critical_section& cs) : section_lock(*cs.get()) {}
    explicit section_lock(lazy_critical_section& cs) : section_lock(*cs.get()) {}
    ~section_lock() { LeaveCriticalSection(&m_cs); }
    section_lock(const section_lock&) = delete;
    section_lock& operator=(const section_lock&) = delete;

private:
    CRITICAL_SECTION& m_cs;
};

// Selects an object into a DC for one scope and puts the previous one back.
class selected_object {
public:
    selected_object(HDC dc, HGDIOBJ object) : m_dc(dc), m_old(object ? SelectObject(dc, object) : nullptr) {}
    ~selected_object() {
        if (m_old) SelectObject(m_dc, m_old);
    }
    selected_object(const selected_object&) = delete;
    selected_object& operator=(const selected_object&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

// A window's DC from GetDC (the client area) or GetWindowDC (the whole window), released for one scope.
class window_dc {
public:
    enum area { client, whole };
    explicit window_dc(HWND wnd, area of = client) : m_wnd(wnd), m_dc(of == whole ? GetWindowDC(wnd) : GetDC(wnd)) {}
    ~window_dc() {
        if (m_dc) ReleaseDC(m_wnd, m_dc);
    }
    window_dc(const window_dc&) = delete;
    window_dc& operator=(const window_dc&) = delete;
    HDC get() const { return m_dc; }
    explicit operator bool() const { return m_dc != nullptr; }

private:
    HWND m_wnd;
    HDC m_dc;
};

// A memory DC compatible with `reference`, holding a bitmap of the given size selected into it.
class memory_dc {
public:
    memory_dc() = default;
    memory_dc(HDC reference, int width, int height) { create(reference, width, height); }
    ~memory_dc() { reset(); }
    memory_dc(const memory_dc&) = delete;
    memory_dc& operator=(const memory_dc&) = delete;

    bool create(HDC reference, int width, int height) {
        reset();
        m_dc.reset(CreateCompatibleDC(reference));
        if (!m_dc) return false;
        m_bitmap.reset(CreateCompatibleBitmap(reference, width > 0 ? width : 1, height > 0 ? height : 1));
        if (!m_bitmap) {
            m_dc.reset();
            return false;
        }
        m_old = SelectObject(m_dc.get(), m_bitmap.get());
        m_width = width;
        m_height = height;
        return true;
    }
    void reset() {
        if (m_dc && m_old) SelectObject(m_dc.get(), m_old);
        m_old = nullptr;
        m_dc.reset();  // the DC goes first, so the bitmap is no longer selected anywhere
        m_bitmap.reset();
        m_width = m_height = 0;
    }
    HDC get() const { return m_dc.get(); }
    HBITMAP bitmap() const { return m_bitmap.get(); }
    int width() const { return m_width; }
    int height() const { return m_height; }
    explicit operator bool() const { return static_cast<bool>(m_dc); }

private:
    unique_dc m_dc;
    unique_bitmap m_bitmap;
    HGDIOBJ m_old = nullptr;
    int m_width = 0, m_height = 0;
};

// COM for one scope on this thread (single-threaded apartment), for a shell call from a thread that may
// not have it yet; a thread that already has COM in another mode keeps it and is not uninitialised.
class com_scope {
public:
    com_scope() : m_ok(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~com_scope() {
        if (m_ok) CoUninitialize();
    }
    com_scope(const com_scope&) = delete;
    com_scope& operator=(const com_scope&) = delete;

private:
    bool m_ok;
};

}  // namespace win32
