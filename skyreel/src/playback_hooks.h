// Reactions to playback and start-up: the purge of earlier radio tracks, the playback order and
// follows-cursor held while a station plays (when the advanced setting asks), the start-up steps.
#pragma once
#include "fb/services.h"

// The operations the handlers share (main thread).
void SaveAndSwitchOrder();  // a non-default active order is saved and the default made active
// The saved order, when the player still offers it, made active again and forgotten. One it no longer
// offers is kept for later, except at start-up, which drops it.
enum class missing_order { keep, drop };
void RestoreOrder(missing_order missing = missing_order::keep);
void CursorOff();           // follows-cursor switched off, remembering that we did
void CursorBack();          // switched back on when we had switched it off

// The new-track work, posted by the play callback so that it runs after the callback returned.
void OnRadioNewTrack(const metadb_handle_ptr& track);
