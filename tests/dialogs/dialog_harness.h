// What the dialog tests share: the in-process stand-in player, a stand-in lyrics window that records what
// the dialogs send it, and a driver that plays steps inside the modal loop of the dialog a test opens.
#pragma once
#include <windows.h>
#include <functional>
#include <string>
#include <vector>
#include "fb/services.h"

namespace host { class player_host; }

host::player_host& TestPlayer();

// One message the stand-in window got, in order. "paint" stands for a paint of the tick rectangle.
struct recorded_message {
    std::string name;  // "style", "size", "timer", "text", "codepage", "display", "paint"
    WPARAM wparam = 0;
    std::wstring text;
};

class recording_window {
public:
    recording_window();
    ~recording_window();
    HWND hwnd = nullptr;
    std::vector<recorded_message> messages;
    // The names of the messages got so far, space-separated; clears them. A repaint request waiting for
    // the tick rectangle adds "paint" at the end (and is taken too).
    std::string Take();

private:
    static LRESULT CALLBACK Proc(HWND w, UINT message, WPARAM wparam, LPARAM lparam);
};

// Plays each step from a thread timer (so inside any modal loop) until it answers true, then the next;
// a run that does not finish within 20 s ends the innermost modal loop so that the test fails instead
// of hanging. Call before the modal call.
void Drive(std::vector<std::function<bool()>> steps);
bool DriveFinished();

// A top-level dialog of this thread by caption (null when none is open).
HWND FindDialog(const wchar_t* caption);
// What a user's actions on dialog items produce.
void ClickItem(HWND dialog, int id);
void SetItemText(HWND dialog, int id, const wchar_t* text);
void SelectCombo(HWND dialog, int id, int index);
std::wstring ItemText(HWND dialog, int id);
bool ItemChecked(HWND dialog, int id);
bool ItemEnabled(HWND dialog, int id);
// Ends a dialog as its button would.
void PressButton(HWND dialog, int id);
// The list-view cell's text.
std::wstring ListCell(HWND dialog, int id, int row, int column);

// Saves a window as BMP under the build's scratch folder "screens" (to be looked at as PNG).
void SaveScreen(HWND window, const wchar_t* name);

// A track of the stand-in player with these tags; plays it when play is set.
metadb_handle_ptr MakeTrack(const std::wstring& name, const std::string& tags, bool play);
void StopPlayback();
