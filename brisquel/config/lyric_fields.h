// The global switch of the display fields %lyric_exists%, %lyric_issynced% and %lyric_currentline%; while
// it is off, the lyric display does not keep the sheet's current line text up to date either.
#pragma once
#include "fb/cfg_var.h"

// Stored by the player as an int (0 or 1); off by default.
extern cfg_int cfg_enable_lyric_fields;
