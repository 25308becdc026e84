// The preferences page's information text: advice for old players and for a component known to clash.
#pragma once
#include "fb/services.h"

// The information text for the running player and its installed components ("" when nothing applies).
string8 PreferencesInformationText();
// "1.0.3" < "0.9.5.2"? Number by number; missing numbers count as 0.
bool IsVersionBelow(const string8& version, const string8& than);
