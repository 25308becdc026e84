// The track a pattern's preview is formatted for: the playing track, else one from the playlists.
#pragma once
#include "fb/services.h"

// The playing track; else the first selected entry of the active playlist, else its first entry; else the
// first entry of the first playlist that has one. False when there is none.
bool SampleTrack(metadb_handle_ptr& out);
