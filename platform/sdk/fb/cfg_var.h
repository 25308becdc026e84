// Configuration variables: static objects keyed by GUID, each with its default. The player hands each one
// its stored bytes after loading the component (only when it has some) and collects them when it saves.
#pragma once
#include "api.h"
#include <mutex>

// The custom-stream kind too: a variable with a stream form of its own derives from this directly and
// writes and reads its bytes (the radio's favourites, the lyrics panel's pair lists).
class cfg_var_base {
public:
    const GUID& get_guid() const { return m_guid; }
    cfg_var_base* get_next() const { return m_next; }
    virtual void get_data_raw(stream_writer* out, abort_callback& abort) = 0;
    // May throw on bad data; the player catches and goes on with what the variable kept.
    virtual void set_data_raw(stream_reader* in, size_t size, abort_callback& abort) = 0;
    static cfg_var_base* list_head();  // this module's list

protected:
    explicit cfg_var_base(const GUID& guid);
    ~cfg_var_base() {}

private:
    GUID m_guid;
    cfg_var_base* m_next;
};

// Integers (also the component's switches stored as ints): 4 bytes little-endian.
class cfg_int : public cfg_var_base {
public:
    cfg_int(const GUID& g, int32_t def) : cfg_var_base(g), m_value(def) {}
    operator int32_t() const { return m_value; }
    int32_t get() const { return m_value; }
    cfg_int& operator=(int32_t v) { m_value = v; return *this; }
    void get_data_raw(stream_writer* out, abort_callback& abort) override { out->write_lendian<int32_t>(m_value, abort); }
    void set_data_raw(stream_reader* in, size_t, abort_callback& abort) override { m_value = in->read_lendian<int32_t>(abort); }

private:
    std::atomic<int32_t> m_value;
};

// Booleans: one byte.
class cfg_bool : public cfg_var_base {
public:
    cfg_bool(const GUID& g, bool def) : cfg_var_base(g), m_value(def) {}
    operator bool() const { return m_value; }
    bool get() const { return m_value; }
    cfg_bool& operator=(bool v) { m_value = v; return *this; }
    void get_data_raw(stream_writer* out, abort_callback& abort) override { out->write_lendian<uint8_t>(m_value ? 1 : 0, abort); }
    void set_data_raw(stream_reader* in, size_t, abort_callback& abort) override { m_value = in->read_lendian<uint8_t>(abort) != 0; }

private:
    std::atomic<bool> m_value;
};

// UTF-8 text: the stored bytes are the text itself. Guarded, since radio threads read some of them.
class cfg_string : public cfg_var_base {
public:
    cfg_string(const GUID& g, const char* def) : cfg_var_base(g), m_value(def) {}
    string8 get() const { std::lock_guard<std::mutex> l(m_lock); return m_value; }
    operator string8() const { return get(); }
    cfg_string& operator=(const string8& v) { std::lock_guard<std::mutex> l(m_lock); m_value = v; return *this; }
    void get_data_raw(stream_writer* out, abort_callback& abort) override {
        string8 v = get();
        out->write(v.data(), v.size(), abort);
    }
    void set_data_raw(stream_reader* in, size_t size, abort_callback& abort) override {
        string8 v;
        in->read_string_body(v, size, abort);
        *this = v;
    }

private:
    mutable std::mutex m_lock;
    string8 m_value;
};

// A GUID: 16 bytes.
class cfg_guid : public cfg_var_base {
public:
    cfg_guid(const GUID& g, const GUID& def) : cfg_var_base(g), m_value(def) {}
    const GUID& get() const { return m_value; }
    cfg_guid& operator=(const GUID& v) { m_value = v; return *this; }
    void get_data_raw(stream_writer* out, abort_callback& abort) override { out->write(&m_value, sizeof(GUID), abort); }
    void set_data_raw(stream_reader* in, size_t, abort_callback& abort) override {
        GUID v;
        in->read_object(&v, sizeof(v), abort);
        m_value = v;
    }

private:
    GUID m_value;
};

// A list of UTF-8 strings: uint32 count, then each as uint32 length + bytes. A short read keeps the
// strings read before it.
class cfg_string_list : public cfg_var_base {
public:
    explicit cfg_string_list(const GUID& g) : cfg_var_base(g) {}
    std::vector<string8>& items() { return m_items; }
    const std::vector<string8>& items() const { return m_items; }
    void get_data_raw(stream_writer* out, abort_callback& abort) override {
        out->write_lendian<uint32_t>(static_cast<uint32_t>(m_items.size()), abort);
        for (auto& s : m_items) out->write_string(s, abort);
    }
    void set_data_raw(stream_reader* in, size_t size, abort_callback& abort) override {
        m_items.clear();
        uint32_t n = in->read_lendian<uint32_t>(abort);
        for (uint32_t i = 0; i < n; i++) m_items.push_back(in->read_string(abort, static_cast<uint32_t>(size)));
    }

private:
    std::vector<string8> m_items;
};
