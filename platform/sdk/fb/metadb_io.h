// Telling the player what is known of tracks: information hints, committed in one go.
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

class metadb_io_v2 : public service_base {
    FB_DECLARE_SERVICE(metadb_io_v2, service_base, {0x4a7c2e19, 0xd06b, 0x4f83, {0x95, 0x3e, 0x0c, 0x81, 0xf4, 0x2a, 0xb7, 0x66}})
public:
    virtual service_ptr_t<metadb_hint_list> create_hint_list() = 0;
};
