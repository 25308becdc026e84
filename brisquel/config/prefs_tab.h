// The preferences page's last selected tab, kept by the player.
#pragma once
#include "fb/cfg_var.h"

extern cfg_int cfg_prefs_last_tab;
