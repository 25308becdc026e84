// Inputs: the decoders and tag readers of the player. Each input_entry claims files by content type or
// by path; the statics pick the first input that claims a location (content type first when a file is
// open, then path) and open it for decoding, information reading or writing.
#pragma once
#include "services.h"

// What a decoder produces. This player plays no sound: a chunk is the amount of time it covers and the
// number of source bytes it came from.
struct audio_chunk {
    double duration = 0;  // seconds
    size_t source_bytes = 0;
    uint32_t sample_rate = 44100;
    uint32_t channels = 2;
};

class input_info_reader : public service_base {
    FB_DECLARE_SERVICE(input_info_reader, service_base, {0x8f3b0d62, 0x1a4c, 0x4e7d, {0xb2, 0x95, 0x6c, 0x0e, 0x37, 0xa1, 0xd8, 0x59}})
public:
    virtual uint32_t get_subsong_count() = 0;
    virtual uint32_t get_subsong(uint32_t index) = 0;
    virtual void get_info(uint32_t subsong, file_info& info, abort_callback& abort) = 0;
    virtual t_filestats get_file_stats(abort_callback& abort) = 0;
};

class input_decoder : public input_info_reader {
    FB_DECLARE_SERVICE(input_decoder, input_info_reader, {0x2c71e5a8, 0x93d0, 0x4b16, {0x8e, 0x4a, 0x07, 0xf6, 0x5b, 0xc2, 0x31, 0x9d}})
public:
    virtual void initialize(uint32_t subsong, unsigned flags, abort_callback& abort) = 0;
    // false: no more data
    virtual bool run(audio_chunk& chunk, abort_callback& abort) = 0;
    virtual void seek(double seconds, abort_callback& abort) = 0;
    virtual bool can_seek() = 0;
    // New stream information since the last call (bit rate and the like; the track's title and artist).
    virtual bool get_dynamic_info(file_info& out, double& timestamp_delta) = 0;
    virtual bool get_dynamic_info_track(file_info& out, double& timestamp_delta) = 0;
    virtual void on_idle(abort_callback& abort) = 0;
};

class input_info_writer : public input_info_reader {
    FB_DECLARE_SERVICE(input_info_writer, input_info_reader, {0x5e09c7b3, 0x6d21, 0x4f8a, {0x91, 0x3c, 0x4b, 0xa8, 0x20, 0xe6, 0x7f, 0x15}})
public:
    virtual void set_info(uint32_t subsong, const file_info& info, abort_callback& abort) = 0;
    virtual void commit(abort_callback& abort) = 0;
};

typedef service_ptr_t<input_info_reader> input_info_reader_ptr;
typedef service_ptr_t<input_decoder> input_decoder_ptr;
typedef service_ptr_t<input_info_writer> input_info_writer_ptr;

class input_entry : public service_base {
    FB_DECLARE_SERVICE(input_entry, service_base, {0x71c4a9e0, 0x3b58, 0x4d92, {0xa7, 0x0f, 0x5d, 0x13, 0xe8, 0x6c, 0x94, 0x2b}})
public:
    virtual bool is_our_content_type(const char* content_type) = 0;
    // extension: the path's extension without the dot, lower or upper case as written ("" for none)
    virtual bool is_our_path(const char* path, const char* extension) = 0;
    // file may be empty: the input then opens the path itself.
    virtual void open_for_decoding(input_decoder_ptr& out, const file_ptr& file, const char* path, abort_callback& abort) = 0;
    virtual void open_for_info_read(input_info_reader_ptr& out, const file_ptr& file, const char* path, abort_callback& abort) = 0;
    virtual void open_for_info_write(input_info_writer_ptr& out, const file_ptr& file, const char* path, abort_callback& abort) = 0;
    virtual unsigned get_flags() = 0;

    // The first input that claims the location: by the open file's content type, then by the path.
    // Throws exception_io_data ("Unsupported format") when none does.
    static bool g_find(service_ptr_t<input_entry>& out, const file_ptr& file, const char* path);
    static void g_open_for_decoding(input_decoder_ptr& out, const file_ptr& file, const char* path, abort_callback& abort);
    static void g_open_for_info_read(input_info_reader_ptr& out, const file_ptr& file, const char* path, abort_callback& abort);
    static void g_open_for_info_write(input_info_writer_ptr& out, const file_ptr& file, const char* path, abort_callback& abort);
};

// "http://h/a.mp3?x" -> "mp3"; "" when the last path segment has no dot.
string8 input_extension_of(const char* path);
// The chain's choice among these inputs (both the player and the components use it).
bool input_pick(const std::vector<service_ptr_t<input_entry>>& inputs, const file_ptr& file, const char* path,
                service_ptr_t<input_entry>& out);
