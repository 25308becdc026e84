#include "tracked_menu.h"
#include "host_menus.h"
#include "host_script.h"

namespace host {

namespace {
thread_local tracked_menu* g_driver = nullptr;
const UINT kTickMs = 10;
const int kMaxTicks = 3000;  // about half a minute under load: a menu that never opens is an error, not a hang
#ifndef MN_GETHMENU
#define MN_GETHMENU 0x01E1
#endif

// The menu windows on show (a submenu's window comes before its parent's).
std::vector<HWND> thread_menu_windows() {
    std::vector<HWND> out;
    for (HWND w : thread_windows())
        if (is_class(w, "#32768")) out.push_back(w);
    return out;
}

void press(HWND w, UINT vk) {
    PostMessageW(w, WM_KEYDOWN, vk, 1);
    PostMessageW(w, WM_KEYUP, vk, 0xC0000001);
}
}  // namespace

tracked_menu::tracked_menu(const string8& choose) : m_choose(choose) {
    g_driver = this;
    m_timer = SetTimer(nullptr, 0, kTickMs, on_timer);
}

tracked_menu::~tracked_menu() {
    if (m_timer) KillTimer(nullptr, m_timer);
    if (g_driver == this) g_driver = nullptr;
}

void CALLBACK tracked_menu::on_timer(HWND, UINT, UINT_PTR, DWORD) {
    if (g_driver) g_driver->tick();
}

HWND tracked_menu::menu_window(HMENU menu) const {
    for (HWND w : thread_menu_windows())
        if ((HMENU)SendMessageW(w, MN_GETHMENU, 0, 0) == menu) return w;
    return nullptr;
}

void tracked_menu::tick() {
    if (m_done) return;
    if (m_chosen) {
        // The choice belongs to the component once the menu has closed.
        if (!thread_menu_windows().empty()) return;
        m_done = true;
        if (on_finished) on_finished();
        return;
    }
    if (!m_seen) {
        std::vector<HWND> windows = thread_menu_windows();
        if (windows.empty()) {
            if (++m_ticks > kMaxTicks) m_done = true;
            return;
        }
        HWND w = windows.front();
        HMENU root = (HMENU)SendMessageW(w, MN_GETHMENU, 0, 0);
        if (!root) return;
        m_seen = true;
        RECT r;
        GetWindowRect(w, &r);
        m_position = {r.left, r.top};
        read(root, 0, string8(), -1);
        if (m_choose.empty()) return dismiss();
        plan();
        if (!m_error.empty()) return dismiss();
        m_ticks = 0;
    }
    steer();
}

void tracked_menu::read(HMENU menu, int depth, const string8& path, int parent) {
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; i++) {
        wchar_t text[512] = L"";
        MENUITEMINFOW info = {sizeof(info)};
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_SUBMENU | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = 512;
        if (!GetMenuItemInfoW(menu, i, TRUE, &info)) continue;
        entry e;
        e.depth = depth;
        e.menu = menu;
        e.position = i;
        e.parent = parent;
        e.separator = (info.fType & MFT_SEPARATOR) != 0;
        e.text = e.separator ? string8() : fb_utf8(text);
        e.path = path.empty() ? e.text : path + "/" + e.text;
        e.popup = info.hSubMenu != nullptr;
        e.grayed = !e.separator && (info.fState & MFS_GRAYED) != 0;
        bool checked = (info.fState & MFS_CHECKED) != 0;
        e.radio = checked && (info.fType & MFT_RADIOCHECK);
        e.checked = checked && !e.radio;
        string8 line(2 * (size_t)depth, ' ');
        line += e.separator ? string8("---") : e.text;
        if (e.popup) line += " >";
        if (e.grayed) line += " [grayed]";
        if (e.checked) line += " [checked]";
        if (e.radio) line += " [radio]";
        m_lines.push_back(line);
        m_entries.push_back(e);
        if (e.popup) read(info.hSubMenu, depth + 1, e.path, (int)m_entries.size() - 1);
    }
}

void tracked_menu::plan() {
    for (size_t i = 0; i < m_entries.size(); i++) {
        const entry& e = m_entries[i];
        if (e.separator || e.popup || !menu_path_matches(e.path, m_choose)) continue;
        std::vector<step> steps;
        for (int k = (int)i; k >= 0; k = m_entries[(size_t)k].parent) {
            if (m_entries[(size_t)k].grayed) {
                m_error = "'" + m_choose + "' is grayed";
                return;
            }
            steps.insert(steps.begin(), {m_entries[(size_t)k].menu, m_entries[(size_t)k].position, false});
        }
        steps.back().last = true;
        m_steps = steps;
        return;
    }
    m_error = "no entry '" + m_choose + "'";
}

// One key a tick, each after the loop handled the one before: down until the entry is highlighted, then
// right into its popup, or Enter on the command.
void tracked_menu::steer() {
    if (++m_ticks > kMaxTicks) {
        m_error = "the menu did not reach '" + m_choose + "'";
        return dismiss();
    }
    if (HIWORD(GetQueueStatus(QS_POSTMESSAGE | QS_KEY))) return;  // the last key is still on its way
    const step& s = m_steps[m_level];
    HWND w = menu_window(s.menu);
    if (!w) return;  // its popup is still opening
    MENUITEMINFOW info = {sizeof(info)};
    info.fMask = MIIM_STATE;
    GetMenuItemInfoW(s.menu, s.position, TRUE, &info);
    if (!(info.fState & MFS_HILITE)) return press(w, VK_DOWN);
    if (!s.last) {
        m_level++;
        return press(w, VK_RIGHT);
    }
    press(w, VK_RETURN);
    m_chosen = true;
}

void tracked_menu::dismiss() {
    m_done = true;
    EndMenu();
}

}  // namespace host
