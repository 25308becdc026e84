// The stand-in player's user-interface services as tests see them.
#pragma once
#include "host.h"

namespace host {

// What components asked the shell to open ("open \"http://...\""), after the first `from`; `from` moves
// to the end.
std::vector<string8> shell_requests_since(player_host& h, size_t& from);

}  // namespace host
