// Telling the player what is known of tracks: information hints, committed in one go; and asking it to
// rewrite tracks' tags through a filter.
#pragma once
#include "services.h"

class metadb_hint_list : public service_base {
    FB_DECLARE_SERVICE(metadb_hint_list, service_base, {0x91b5e7c4, 0x3f0a, 0x4d6e, {0x8c, 0x21, 0x5a, 0xe9, 0x07, 0xb3, 0x6d, 0x12}})
public:
    // fresh: the information was just read from the track itself.
    virtual void add_hint(const metadb_handle_ptr& track, const file_info& info, const t_filestats& stats, bool fresh) = 0;
    // Hands every hint added so far to the player; afterwards the tracks report that information.
    virtual void on_done() = 0;
};

// A tag edit: the player hands it each track's current information; true means "changed, write it".
class file_info_filter : public service_base {
    FB_DECLARE_SERVICE(file_info_filter, service_base, {0x6068c5f9, 0x7cda, 0x495e, {0xba, 0xb7, 0x52, 0xd9, 0xcc, 0x0d, 0xdb, 0x3d}})
public:
    virtual bool apply_filter(metadb_handle_ptr track, t_filestats stats, file_info& info) = 0;
};

// Told once an update has been carried out.
class completion_notify : public service_base {
    FB_DECLARE_SERVICE(completion_notify, service_base, {0x26782cf0, 0xd036, 0x49b1, {0x9e, 0x17, 0x3f, 0x32, 0x29, 0x1c, 0xed, 0x51}})
public:
    enum { status_ok = 0, status_failed = 1 };
    virtual void on_completion(unsigned status) = 0;
};

class metadb_io_v2 : public service_base {
    FB_DECLARE_SERVICE(metadb_io_v2, service_base, {0x4a7c2e19, 0xd06b, 0x4f83, {0x95, 0x3e, 0x0c, 0x81, 0xf4, 0x2a, 0xb7, 0x66}})
public:
    enum {
        op_flag_no_errors = 1,   // failures go to the console only
        op_flag_background = 2,
        op_flag_delay_ui = 4,
    };
    virtual service_ptr_t<metadb_hint_list> create_hint_list() = 0;
    // Later, on the main thread: each track's information through the filter, and the tags of those it
    // changed written. Any thread; notify may be null.
    virtual void update_info_async(const std::vector<metadb_handle_ptr>& tracks, service_ptr_t<file_info_filter> filter,
                                   HWND parent, unsigned flags, service_ptr_t<completion_notify> notify) = 0;
};
