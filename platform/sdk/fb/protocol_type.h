// Protocol types: the address schemes a component plays ("lastfm"), listed by the player.
#pragma once
#include "api.h"

class input_protocol_type : public service_base {
    FB_DECLARE_SERVICE(input_protocol_type, service_base, {0x6a0b3c5e, 0x91f2, 0x4d7a, {0xb8, 0x24, 0x5f, 0xe0, 0x17, 0xc3, 0x9a, 0x6d}})
public:
    virtual void get_protocol_name(string8& out) = 0;  // without "://"
    virtual void get_description(string8& out) = 0;
};
