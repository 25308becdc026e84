// The player is told that "lastfm://" addresses are radio stations.
#pragma once
#include "fb/protocol_type.h"

class input_protocol_type_lastfm_radio : public input_protocol_type {
public:
    void get_protocol_name(string8& out) override { out = "lastfm"; }
    void get_description(string8& out) override { out = "Last.fm radio"; }
};
