// The stand-in player's list of components as components see it.
#pragma once
#include "host.h"

namespace host {

// A version record for a component that is not loaded ("foo_playback_custom"), listed after the others.
void add_fake_component(player_host& h, const string8& file_name, const string8& version = "1.0");

}  // namespace host
