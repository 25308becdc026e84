// Album art: the player's manager that finds the pictures of a track (front cover, disc, icon, back cover)
// and its stub picture for tracks without any.
#pragma once
#include "services.h"
#include <map>

namespace album_art_ids {
static constexpr GUID cover_front = {0xf1e66f4e, 0xfe09, 0x4b94, {0x91, 0xa3, 0x67, 0xc2, 0x3e, 0xd1, 0x44, 0x5e}};
static constexpr GUID disc = {0x3dba9f36, 0xf928, 0x4fa4, {0x87, 0x9c, 0xd3, 0x40, 0x47, 0x59, 0x58, 0x7e}};
static constexpr GUID icon = {0x74cdf5b4, 0x7053, 0x4b3d, {0x9a, 0x3c, 0x54, 0x69, 0xf5, 0x82, 0x6e, 0xec}};
static constexpr GUID cover_back = {0xcb552d19, 0x86d5, 0x434c, {0xac, 0x77, 0xbb, 0x24, 0xed, 0x56, 0x7e, 0xe4}};
}  // namespace album_art_ids

// The encoded bytes of one picture (BMP, PNG, JPEG...), as stored.
class album_art_data : public service_base {
    FB_DECLARE_SERVICE(album_art_data, service_base, {0x1c4a7e55, 0x0b1d, 0x4f0e, {0x9d, 0x52, 0x6a, 0x8e, 0x30, 0xc1, 0x47, 0x2b}})
public:
    virtual const void* get_ptr() const = 0;
    virtual size_t get_size() const = 0;
};
typedef service_ptr_t<album_art_data> album_art_data_ptr;

// A picture the track does not have.
class exception_album_art_not_found : public exception_io_not_found {
public:
    exception_album_art_not_found() : exception_io_not_found("Album art not found") {}
};

// One look-up session for one track at a time; main thread or any one thread.
class album_art_manager_instance : public service_base {
    FB_DECLARE_SERVICE(album_art_manager_instance, service_base,
                       {0x5f0b2d6e, 0x7c31, 0x4a8f, {0xb2, 0x64, 0x1e, 0x95, 0xd0, 0x3a, 0x88, 0x17}})
public:
    // Starts looking at the track at path; false when nothing is known of it. May throw exception_aborted.
    virtual bool open(const char* path, abort_callback& abort) = 0;
    // The picture of kind `what` (album_art_ids) of the opened track; throws exception_album_art_not_found
    // when it has none, exception_aborted on abort.
    virtual album_art_data_ptr query(const GUID& what, abort_callback& abort) = 0;
    // The player's picture for tracks without art; throws exception_album_art_not_found when it has none.
    virtual album_art_data_ptr query_stub_image(abort_callback& abort) = 0;
    virtual void close() = 0;
};
typedef service_ptr_t<album_art_manager_instance> album_art_manager_instance_ptr;

class album_art_manager : public service_base {
    FB_DECLARE_SERVICE(album_art_manager, service_base, {0xab90fd55, 0x0b6f, 0x47b2, {0x8c, 0xd7, 0x61, 0x1d, 0x58, 0x6c, 0x4c, 0x45}})
public:
    virtual album_art_manager_instance_ptr instantiate() = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Component side: extractors that give the player the pictures of the tracks they know.

// Pictures held in memory; any thread once filled.
class album_art_extractor_instance : public service_base {
    FB_DECLARE_SERVICE(album_art_extractor_instance, service_base,
                       {0x8f3a51c2, 0x66d4, 0x4e09, {0xa1, 0x7b, 0x2c, 0x90, 0x5e, 0x13, 0xd8, 0x46}})
public:
    // Throws exception_album_art_not_found when the track has no picture of that kind.
    virtual album_art_data_ptr query(const GUID& what, abort_callback& abort) = 0;
};
typedef service_ptr_t<album_art_extractor_instance> album_art_extractor_instance_ptr;

class album_art_extractor : public service_base {
    FB_DECLARE_SERVICE(album_art_extractor, service_base, {0x2b7e0c93, 0x4a18, 0x4f6d, {0x85, 0xe1, 0x3d, 0x09, 0xb4, 0x72, 0x6a, 0x1f}})
public:
    // Called on any of the player's threads.
    virtual bool is_our_path(const char* path, const char* extension) = 0;
    // hint: the track's file when the player has it open, else empty. Errors are thrown.
    virtual album_art_extractor_instance_ptr open(file_ptr hint, const char* path, abort_callback& abort) = 0;
};

// An album_art_data over bytes it owns.
class album_art_data_impl : public album_art_data {
public:
    explicit album_art_data_impl(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    const void* get_ptr() const override { return m_bytes.data(); }
    size_t get_size() const override { return m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
};
inline album_art_data_ptr album_art_data_from(std::vector<uint8_t> bytes) {
    return fb_new<album_art_data_impl>(std::move(bytes));
}

// Pictures keyed by kind, set before the instance is handed out.
class album_art_extractor_instance_simple : public album_art_extractor_instance {
public:
    void set(const GUID& what, album_art_data_ptr data) { m_pictures[what] = data; }
    album_art_data_ptr query(const GUID& what, abort_callback& abort) override {
        abort.check();
        auto it = m_pictures.find(what);
        if (it == m_pictures.end()) throw exception_album_art_not_found();
        return it->second;
    }

private:
    std::map<GUID, album_art_data_ptr, guid_compare> m_pictures;
};
