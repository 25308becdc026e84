// The player's modeless progress dialogs (threaded_process): what scripts and tests see of them.
#pragma once
#include "host.h"

namespace host {

struct progress_state {
    string8 title;
    string8 item;
    bool shown = false;
    bool aborted = false;
};
// The dialogs of jobs still running, oldest first.
std::vector<progress_state> running_progress(player_host& h);
// Presses the abort button of the newest running dialog; false when none runs.
bool abort_progress(player_host& h);

}  // namespace host
