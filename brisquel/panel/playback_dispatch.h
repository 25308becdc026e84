// The component's play callback: new track, stop and a stream's new track information reach every lyrics
// window.
#pragma once
#include "fb/services.h"

class uie_playback : public play_callback_static {
public:
    unsigned get_flags() override;  // 134
    void on_playback_new_track(metadb_handle_ptr track) override;
    void on_playback_stop(playback_control::t_stop_reason reason) override;
    void on_playback_dynamic_info_track(const file_info& info) override;
};
