// lyric_field_provider: %lyric_exists%, %lyric_issynced% and %lyric_currentline% for the player's title
// formatting, describing the lyric of the first open lyrics window while cfg_enable_lyric_fields is on.
// Called on any thread: it reads only the registry's copy of that window's state.
#pragma once
#include "fb/services.h"

class lyric_field_provider : public metadb_display_field_provider {
public:
    uint32_t get_field_count() override { return 3; }
    void get_field_name(uint32_t index, string8& out) override;
    bool process_field(uint32_t index, metadb_handle* track, titleformat_text_out* out) override;
};
