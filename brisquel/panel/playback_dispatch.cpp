// uie_playback: the player's playback events, handed to every lyrics window in registration order. Each
// window only posts itself a message, so the work happens later in its own message handling.
#include "panel/playback_dispatch.h"
#include "panel/dialog_main.h"
#include "panel/panel_registry.h"

namespace {
// Calls every window registered now, each only while it is still registered: a window's handling may pump
// messages, and another window can be destroyed meanwhile.
template <class F>
void ForEachPanel(F call) {
    for (dialog_main* p : CopyPanels())
        if (IsPanelRegistered(p)) call(p);
}
}  // namespace

unsigned uie_playback::get_flags() {
    return flag_on_playback_new_track | flag_on_playback_stop | flag_on_playback_dynamic_info_track;
}

void uie_playback::on_playback_new_track(metadb_handle_ptr track) {
    ForEachPanel([&](dialog_main* p) { p->OnNewTrack(track); });
}

void uie_playback::on_playback_stop(playback_control::t_stop_reason) {
    ForEachPanel([](dialog_main* p) { p->OnPlaybackStop(); });
}

void uie_playback::on_playback_dynamic_info_track(const file_info&) {
    ForEachPanel([](dialog_main* p) { p->OnDynamicTrack(); });
}
