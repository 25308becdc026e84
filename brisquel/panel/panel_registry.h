// The process-wide list of open lyrics windows, in the order they were registered. One lock guards it; it is
// held only while the lists are copied or changed, never while a window is called. Readers on other threads
// (the display fields) never touch a window or its sheet: each entry carries a small published copy of what
// they need, which its window updates under the lock.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

class dialog_main;
class lyric_sheet;

// What the display fields read of a window's lyric.
struct panel_lyric_state {
    bool has_lines = false;
    bool synced = false;
    std::wstring current_line;  // the highlighted line as last drawn; empty before the first drawing
};

// Appends an entry; its published state starts from the sheet.
void RegisterPanel(HWND window, lyric_sheet* sheet, dialog_main* panel);
// Removes every entry with that handle and every entry with that object.
void UnregisterPanel(HWND window, dialog_main* panel);
std::vector<HWND> CopyPanelWindows();
std::vector<dialog_main*> CopyPanels();
// Whether the object is still registered: a copied list goes stale when a call on one window pumps
// messages and another window goes away meanwhile.
bool IsPanelRegistered(const dialog_main* panel);
void PostToFirstPanel(UINT message, WPARAM wparam, LPARAM lparam);
void PostToAllPanels(UINT message, WPARAM wparam, LPARAM lparam);
void RefreshAllPanels();

// A copy of the first window's published state; false when no window is registered. Any thread.
bool GetFirstPanelLyric(panel_lyric_state& out);
// The window publishes what its sheet shows now (after a parse, a clear or a drawn frame). Main thread.
void PublishPanelLyric(dialog_main* panel, const lyric_sheet& sheet);
