// brisquel's diagnostic console lines, written only while "Output verbose debugging information" is on.
#pragma once
#include "fb/cfg_var.h"

// Stored by the player as an int (0 or 1).
extern cfg_int cfg_verbose_log;

// printf-style UTF-8 line to the player's console when cfg_verbose_log is on; any thread.
void VerboseLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
