// Reactions to playback and start-up: the purge of earlier radio tracks, the playback order and
// follows-cursor held while a station plays (when the advanced setting asks), the start-up steps.
#pragma once
#include "fb/services.h"

// The operations the handlers share (main thread).
void SaveAndSwitchOrder();  // a non-default active order is saved and the default made active
void RestoreOrder();        // the saved order, when the player still offers it, made active again
void CursorOff();           // follows-cursor switched off, remembering that we did
void CursorBack();          // switched back on when we had switched it off

// The new-track work, posted by the play callback so that it runs after the callback returned.
void OnRadioNewTrack(const metadb_handle_ptr& track);
