// What the radio's menus share: the user-name test, a track's formatted field, and web addresses.
#pragma once
#include "fb/services.h"

// While no user name is set, every menu entry only opens the preferences page.
bool HasUserName();
// The track formatted with a title-format pattern; empty on any failure.
string8 FormatTrackField(const metadb_handle_ptr& track, const char* pattern);
// An address the shell may open for a link: plain http:// or https:// (letter case ignored).
bool IsOpenableLink(const string8& address);
