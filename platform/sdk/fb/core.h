// Core of the player's service layer shared by the stand-in player and the components: strings, GUIDs,
// reference-counted services, exceptions, abort objects and byte streams.
// Every module links the shared C++ runtime, so std types and exceptions may cross module boundaries.
#pragma once
#include <windows.h>
#include "win32/handles.h"
#include <atomic>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// UTF-8 text at the player's interfaces.
typedef std::string string8;

// Compares the bytes as they lie in memory, not the numeric fields. On little-endian x86 a GUID
// whose first field is 0x00000100 (bytes 00 01 00 00) sorts before one with 0x00000001 (bytes 01
// 00 00 00). That serves as a map key order, but not for sorting by the printed text.
inline bool guid_less(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
struct guid_compare {
    bool operator()(const GUID& a, const GUID& b) const { return guid_less(a, b); }
};
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
string8 guid_to_text(const GUID& g);
bool guid_from_text(const char* text, GUID& out);

// ---------------------------------------------------------------------------------------------------------
// Services

class service_base {
public:
    typedef void t_interface_parent;
    virtual int service_add_ref() noexcept = 0;
    virtual int service_release() noexcept = 0;
    // Sets out to the object seen as the interface whose class GUID is cls (not add-ref'd); false when the
    // object does not implement it.
    virtual bool service_query_raw(const GUID& cls, void** out) = 0;

protected:
    // Protected, so holders of an interface pointer cannot delete it and have to go through
    // service_release().
    virtual ~service_base() {}
};

// Owning pointer that holds one reference for as long as it is non-null. Copies add a reference,
// moves hand it over without touching the count.
template <class T>
class service_ptr_t {
public:
    service_ptr_t() noexcept {}
    service_ptr_t(T* p) noexcept : m_p(p) { if (m_p) m_p->service_add_ref(); }
    service_ptr_t(const service_ptr_t& o) noexcept : service_ptr_t(o.m_p) {}
    service_ptr_t(service_ptr_t&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    // Meant for going from an interface to its base. static_cast checks nothing at run time, so
    // use query() to reach a derived interface.
    template <class Q>
    service_ptr_t(const service_ptr_t<Q>& o) noexcept : service_ptr_t(static_cast<T*>(o.get_ptr())) {}
    ~service_ptr_t() { release(); }
    // Copy and swap: the new reference is taken before the old one is dropped with t, so assigning
    // a pointer to itself cannot bring the count to zero on the way.
    service_ptr_t& operator=(const service_ptr_t& o) noexcept { service_ptr_t t(o); swap(t); return *this; }
    service_ptr_t& operator=(service_ptr_t&& o) noexcept { service_ptr_t t(std::move(o)); swap(t); return *this; }
    service_ptr_t& operator=(T* p) noexcept { service_ptr_t t(p); swap(t); return *this; }
    void swap(service_ptr_t& o) noexcept { std::swap(m_p, o.m_p); }
    // m_p is cleared before the call because service_release() may run the object's destructor,
    // and code reached from there must already see this pointer as empty.
    void release() noexcept { if (m_p) { T* p = m_p; m_p = nullptr; p->service_release(); } }
    T* get_ptr() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    T& operator*() const noexcept { return *m_p; }
    bool is_valid() const noexcept { return m_p != nullptr; }
    bool is_empty() const noexcept { return m_p == nullptr; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    bool operator==(const service_ptr_t& o) const noexcept { return m_p == o.m_p; }
    // Queries the object for another interface by its class GUID.
    template <class Q>
    bool query(service_ptr_t<Q>& out) const {
        void* p = nullptr;
        // service_query_raw() adds no reference; the assignment to out takes it. On failure out is
        // emptied, so it never keeps an object from an earlier query.
        if (m_p && m_p->service_query_raw(Q::class_guid, &p) && p) { out = static_cast<Q*>(p); return true; }
        out.release();
        return false;
    }

private:
    T* m_p = nullptr;
};

namespace fb_detail {
// Walks the interface chain at compile time through t_interface_parent. An input_decoder object
// asked for input_info_reader fails the first comparison, moves to the parent and matches there.
// The walk has to end at service_base, which has no class_guid to compare.
template <class I>
bool query_chain(I* self, const GUID& cls, void** out) {
    if constexpr (std::is_same_v<I, service_base>) {
        return false;
    } else {
        // The address travels as void* and query() casts it straight to the requested interface,
        // so an interface must sit at the same address as the object implementing it, as it does
        // with single inheritance.
        if (cls == I::class_guid) { *out = self; return true; }
        typedef typename I::t_interface_parent P;
        if constexpr (std::is_void_v<P>) return false;
        else return query_chain<P>(static_cast<P*>(self), cls, out);
    }
}
}  // namespace fb_detail

// Heap service: deleted when the last reference goes.
template <class T>
class service_impl_t : public T {
public:
    using T::T;  // inherited, so is_constructible tells which constructors T really has
    int service_add_ref() noexcept override { return ++m_refs; }
    // The result is kept in a local because m_refs is gone after delete. The decrement is atomic,
    // so just one caller sees zero and deletes.
    int service_release() noexcept override {
        int r = --m_refs;
        if (r == 0) delete this;
        return r;
    }
    bool service_query_raw(const GUID& cls, void** out) override { return fb_detail::query_chain<T>(this, cls, out); }

private:
    // Starts at zero, not one: the first service_ptr_t brings it to 1. A new object should
    // therefore go into a service_ptr_t at once, as fb_new does.
    std::atomic<int> m_refs{0};
};

// Static or member service: never deleted through its count.
template <class T>
class service_impl_single_t : public T {
public:
    template <typename... A>
    explicit service_impl_single_t(A&&... a) : T(std::forward<A>(a)...) {}
    // The count is a constant, so outstanding pointers do not keep the object alive. Whoever owns
    // it must outlive every service_ptr_t to it.
    int service_add_ref() noexcept override { return 1; }
    int service_release() noexcept override { return 1; }
    bool service_query_raw(const GUID& cls, void** out) override { return fb_detail::query_chain<T>(this, cls, out); }
};

template <class T, typename... A>
service_ptr_t<T> fb_new(A&&... a) { return service_ptr_t<T>(new service_impl_t<T>(std::forward<A>(a)...)); }

// ---------------------------------------------------------------------------------------------------------
// Exceptions: every failure of a player service is one of these.

class exception_io : public std::runtime_error {
public:
    explicit exception_io(const char* what = "I/O error") : std::runtime_error(what) {}
    explicit exception_io(const string8& what) : std::runtime_error(what) {}
};
class exception_io_not_found : public exception_io {
public:
    exception_io_not_found() : exception_io("Object not found") {}
    explicit exception_io_not_found(const string8& w) : exception_io(w) {}
};
class exception_io_denied : public exception_io {
public:
    exception_io_denied() : exception_io("Access denied") {}
    explicit exception_io_denied(const string8& what) : exception_io(what) {}
};
class exception_io_denied_readonly : public exception_io_denied {
public:
    exception_io_denied_readonly() : exception_io_denied("Object is read-only") {}
};
class exception_io_data : public exception_io {
public:
    exception_io_data() : exception_io("Unsupported format or corrupted file") {}
    explicit exception_io_data(const string8& w) : exception_io(w) {}
};
// Derives from exception_io_data, so handlers for corrupted files catch truncated ones too.
class exception_io_data_truncation : public exception_io_data {
public:
    exception_io_data_truncation() : exception_io_data("Unsupported format or corrupted file (truncated)") {}
};
class exception_io_object_not_seekable : public exception_io {
public:
    exception_io_object_not_seekable() : exception_io("Object is not seekable") {}
};
// Not an exception_io: a handler for I/O errors lets an abort pass through to the caller.
class exception_aborted : public std::runtime_error {
public:
    exception_aborted() : std::runtime_error("User abort") {}
};
class exception_win32 : public std::runtime_error {
public:
    explicit exception_win32(DWORD code) : std::runtime_error("Win32 error " + std::to_string(code)), m_code(code) {}
    DWORD get_code() const { return m_code; }

private:
    DWORD m_code;
};
class exception_service_not_found : public std::runtime_error {
public:
    exception_service_not_found() : std::runtime_error("Service not found") {}
};
class exception_not_implemented : public std::runtime_error {
public:
    exception_not_implemented() : std::runtime_error("Not implemented") {}
};

// ---------------------------------------------------------------------------------------------------------
// Abort objects

class abort_callback {
public:
    virtual bool is_aborting() const = 0;
    // Manual-reset event signalled on abort (may be null for objects that never abort).
    virtual HANDLE get_abort_event() const = 0;
    void check() const { if (is_aborting()) throw exception_aborted(); }
    // Sleeps up to ms; true when aborted meanwhile.
    bool sleep_ex(DWORD ms) const {
        // Without an event the full ms always elapses before the abort state is looked at. With
        // one, the wait ends as soon as it is signalled, or at once if it already was.
        HANDLE h = get_abort_event();
        if (!h) { Sleep(ms); return is_aborting(); }
        return WaitForSingleObject(h, ms) == WAIT_OBJECT_0;
    }

protected:
    ~abort_callback() {}
};

class abort_callback_impl : public abort_callback {
public:
    // Manual-reset and initially unsignalled: an abort wakes all waiting threads and also stops
    // later waits, until reset() is called.
    abort_callback_impl() : m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    abort_callback_impl(const abort_callback_impl&) = delete;
    abort_callback_impl& operator=(const abort_callback_impl&) = delete;
    // The flag is set before the event, so a thread woken by the event already finds is_aborting()
    // true.
    void abort() { m_aborting = true; if (m_event) SetEvent(m_event.get()); }
    // Makes the object usable for another operation. Work still running that has not yet noticed
    // the abort would miss it, so let it finish first.
    void reset() { m_aborting = false; if (m_event) ResetEvent(m_event.get()); }
    bool is_aborting() const override { return m_aborting; }
    HANDLE get_abort_event() const override { return m_event.get(); }

private:
    std::atomic<bool> m_aborting{false};
    win32::unique_handle m_event;
};

// For calls that cannot be cancelled. The null event makes sleep_ex() fall back to a plain Sleep.
class abort_callback_dummy : public abort_callback {
public:
    bool is_aborting() const override { return false; }
    HANDLE get_abort_event() const override { return nullptr; }
};

// ---------------------------------------------------------------------------------------------------------
// Streams

class stream_reader {
public:
    // Reads up to n bytes; fewer only at the end of the data.
    virtual size_t read(void* buffer, size_t n, abort_callback& abort) = 0;
    // Exactly n bytes, else exception_io_data_truncation.
    void read_object(void* buffer, size_t n, abort_callback& abort) {
        // read() comes up short only at the end of the data, so any shortfall means truncation.
        // The bytes that were read are already consumed and in the buffer.
        if (read(buffer, n, abort) != n) throw exception_io_data_truncation();
    }
    // Copies raw bytes into T, so T must be a plain fixed-size type. The bytes 2C 01 00 00 read as
    // uint32_t give 300.
    template <class T>
    T read_lendian(abort_callback& abort) {  // x86 is little-endian
        T v;
        read_object(&v, sizeof(v), abort);
        return v;
    }
    // uint32 length, then that many bytes (at most max_len, else exception_io_data).
    string8 read_string(abort_callback& abort, uint32_t max_len = 1u << 26) {
        uint32_t n = read_lendian<uint32_t>(abort);
        // Checked before any of the body is read. The default limit is 67,108,864 bytes (64 MiB).
        if (n > max_len) throw exception_io_data();
        string8 s;
        read_string_body(s, n, abort);
        return s;
    }
    // Reads n bytes into s in slices, so a bogus count cannot allocate much before the data runs out.
    void read_string_body(string8& s, size_t n, abort_callback& abort) {
        s.clear();
        char buf[4096];
        while (n > 0) {
            // A count of 10000 is read as 4096, 4096 and 1808 bytes. If the data ends early, s
            // keeps the slices completed before the exception.
            size_t k = n < sizeof(buf) ? n : sizeof(buf);
            read_object(buf, k, abort);
            s.append(buf, k);
            n -= k;
        }
    }
    std::vector<uint8_t> read_till_eof(abort_callback& abort, size_t max_bytes = SIZE_MAX) {
        std::vector<uint8_t> out;
        uint8_t buf[16384];
        for (;;) {
            size_t got = read(buf, sizeof(buf), abort);
            if (got == 0) break;
            // Exactly max_bytes is still accepted. With a limit of 20000, a first block of 16384
            // leaves room for 3616 more, and one byte beyond that throws. The source has by then
            // been read past the limit.
            if (out.size() + got > max_bytes) throw exception_io_data();
            out.insert(out.end(), buf, buf + got);
        }
        return out;
    }

protected:
    ~stream_reader() {}
};

class stream_writer {
public:
    virtual void write(const void* buffer, size_t n, abort_callback& abort) = 0;
    // The width written is that of T, so callers name the type explicitly; a deduced size_t would
    // write 8 bytes in a 64-bit build and break the stored format.
    template <class T>
    void write_lendian(T v, abort_callback& abort) { write(&v, sizeof(v), abort); }
    // The form read_string() expects: "abc" becomes 03 00 00 00 61 62 63, with no terminating
    // zero.
    void write_string(const char* s, size_t n, abort_callback& abort) {
        write_lendian<uint32_t>(static_cast<uint32_t>(n), abort);
        write(s, n, abort);
    }
    void write_string(const string8& s, abort_callback& abort) { write_string(s.data(), s.size(), abort); }

protected:
    ~stream_writer() {}
};

// In-memory streams.
class stream_reader_memblock : public stream_reader {
public:
    // Keeps the pointer without copying, so the memory must outlive the reader.
    stream_reader_memblock(const void* data, size_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(size) {}
    size_t read(void* buffer, size_t n, abort_callback& abort) override {
        abort.check();
        // m_pos never exceeds m_size, so the subtraction cannot wrap. With 10 bytes, position 8
        // and n = 4, k is 2, which read_object() turns into a truncation error.
        size_t k = n < m_size - m_pos ? n : m_size - m_pos;
        if (k) std::memcpy(buffer, m_data + m_pos, k);
        m_pos += k;
        return k;
    }
    size_t remaining() const { return m_size - m_pos; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

class stream_writer_buffer : public stream_writer {
public:
    void write(const void* buffer, size_t n, abort_callback& abort) override {
        // Checked before anything is appended, so an aborted write leaves the buffer as it was.
        abort.check();
        const uint8_t* p = static_cast<const uint8_t*>(buffer);
        m_buffer.insert(m_buffer.end(), p, p + n);
    }
    std::vector<uint8_t> m_buffer;
};

// UTF-8 <-> UTF-16 for the layer's own use (invalid input replaced by the converter's rules).
std::wstring fb_utf16(const char* s, size_t n = SIZE_MAX);
string8 fb_utf8(const wchar_t* s, size_t n = SIZE_MAX);
inline std::wstring fb_utf16(const string8& s) { return fb_utf16(s.c_str(), s.size()); }
inline string8 fb_utf8(const std::wstring& s) { return fb_utf8(s.c_str(), s.size()); }
