// The custom-station dialog: a station from a kind and a value. Under the player's main window it opens
// the station; under any other window (the preferences page) it adds the station to the favourites.
#pragma once
#include "fb/services.h"

constexpr int kStationKindCount = 10;

// The station of kind 0-9 for the value T; false for a kind out of range.
bool BuildCustomStation(int kind, const string8& value, string8& uri, string8& display_name);
// Whether OK may be pressed for this kind and text.
bool IsCustomStationValueAcceptable(int kind, const string8& value);
// AddFavourite(name, URI): the first favourite with this URI (byte for byte) leaves, the new one goes last.
void AddFavourite(const string8& name, const string8& uri);

// Modal; 1 after OK, 0 after Cancel or closing.
intptr_t RunCustomStationDialog(HWND parent);
