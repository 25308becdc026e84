/*
 * Keeps one entry per registration in a vector and hands other code copies of it or of the front
 * entry's published state. Posting and refreshing first copy the list and then work from the copy
 * with the lock released, so a window that registers or unregisters meanwhile cannot invalidate
 * the loop. Publishing overwrites the state of the entries that hold the given panel, and does
 * nothing when there is none.
 */
#include "panel/panel_registry.h"
#include "panel/dialog_main.h"
#include "base/attach_hook.h"
#include "search/lyric_sheet.h"
#include "win32/handles.h"

namespace {

struct panel_entry {
    HWND window;
    dialog_main* panel;
    lyric_sheet* sheet;
    panel_lyric_state state;
};

// Constant-initialised: usable before any constructor of the module has run, and created once even when two
// threads arrive before the attach hook.
constinit win32::lazy_critical_section g_lock;

// Built on the first call, so registering does not depend on the order in which static objects are
// constructed. The caller holds g_lock, since a push_back may move the elements under another
// thread's loop.
std::vector<panel_entry>& Entries() {
    static std::vector<panel_entry> entries;
    return entries;
}

void StateFromSheet(panel_lyric_state& state, const lyric_sheet& sheet) {
    state.has_lines = !sheet.lines.empty();
    state.synced = sheet.synced;
    // An unchanged line is not copied again while the lock is held.
    if (state.current_line != sheet.current_line_text) state.current_line = sheet.current_line_text;
}

void InitRegistryLock() { g_lock.ensure(); }
void DeleteRegistryLock() { g_lock.destroy(); }

attach_hook g_registry_hook(InitRegistryLock, DeleteRegistryLock);

}  // namespace

void RegisterPanel(HWND window, lyric_sheet* sheet, dialog_main* panel) {
    panel_entry e{window, panel, sheet, {}};
    // The entry is still local, so the sheet is read before the lock is taken. A null sheet leaves
    // the defaults: no lines, not synced.
    if (sheet) StateFromSheet(e.state, *sheet);
    win32::section_lock l(g_lock);
    Entries().push_back(std::move(e));
}

void UnregisterPanel(HWND window, dialog_main* panel) {
    win32::section_lock l(g_lock);
    auto& v = Entries();
    std::erase_if(v, [&](const panel_entry& e) { return e.window == window || e.panel == panel; });
}

std::vector<HWND> CopyPanelWindows() {
    std::vector<HWND> out;
    win32::section_lock l(g_lock);
    for (auto& e : Entries()) out.push_back(e.window);
    return out;
}

std::vector<dialog_main*> CopyPanels() {
    std::vector<dialog_main*> out;
    win32::section_lock l(g_lock);
    for (auto& e : Entries()) out.push_back(e.panel);
    return out;
}

bool IsPanelRegistered(const dialog_main* panel) {
    win32::section_lock l(g_lock);
    for (auto& e : Entries())
        if (e.panel == panel) return true;
    return false;
}

void PostToFirstPanel(UINT message, WPARAM wparam, LPARAM lparam) {
    std::vector<HWND> windows = CopyPanelWindows();
    if (!windows.empty()) PostMessageW(windows.front(), message, wparam, lparam);
}

void PostToAllPanels(UINT message, WPARAM wparam, LPARAM lparam) {
    for (HWND w : CopyPanelWindows()) PostMessageW(w, message, wparam, lparam);
}

void RefreshAllPanels() {
    for (dialog_main* p : CopyPanels())
        if (p) p->RefreshDisplay();
}

bool GetFirstPanelLyric(panel_lyric_state& out) {
    win32::section_lock l(g_lock);
    auto& v = Entries();
    if (v.empty()) return false;
    // Copied under the lock because the window may be replacing current_line at the same moment.
    out = v.front().state;
    return true;
}

void PublishPanelLyric(dialog_main* panel, const lyric_sheet& sheet) {
    win32::section_lock l(g_lock);
    for (auto& e : Entries())
        if (e.panel == panel) StateFromSheet(e.state, sheet);
}
