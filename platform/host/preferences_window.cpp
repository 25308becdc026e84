/*
 * Keeps one non-modal window that shows one preferences page at a time, and lets script commands
 * drive it as a user would. show() fetches the pages, builds the window and tree when it is not
 * open, then goes through select() to open_page(), which creates the page's own window as a child.
 * A tree click reaches open_page() through handle_message(), and the buttons reach press().
 * m_current, m_instance and m_page_wnd describe the page shown, and close_page() resets them
 * together before another page opens or the window goes. The script commands find the window
 * through the ui_control service and wrap actions that may raise a message box in a
 * message_box_answer.
 */
#include "preferences_window.h"
#include "fb/ui.h"
#include "host_script.h"
#include <algorithm>
#include <commctrl.h>

namespace host {

namespace {
// The layout shared by create_controls() and page_rect(), in pixels; change both together, since
// the page area ends where the button row's margin begins.
const int kTreeWidth = 190, kMargin = 8, kButtonW = 80, kButtonH = 24;
const int kWidth = 780, kHeight = 600;

// A fixed tree node under which pages are grouped, matched by the GUID a page gives as its parent.
struct branch {
    GUID guid;
    const char* name;
};
const branch kBranches[] = {{preferences_branches::tools, "Tools"}};
}  // namespace

// Handed to newer pages; outlives the page when a component keeps it, so it lets go of the window first.
class preferences_window::state_callback : public preferences_page_callback {
public:
    explicit state_callback(preferences_window& w) : m_window(&w) {}
    // Does nothing once detached, so a page may hold the callback after the window has moved on to
    // another page or closed.
    void on_state_changed() override {
        if (m_window) m_window->update_buttons();
    }
    void detach() { m_window = nullptr; }

private:
    // Not owned; null after detach().
    preferences_window* m_window;
};

preferences_window::preferences_window(player_host& h) : m_host(h) {}

preferences_window::~preferences_window() { close(); }

// The page list is fetched only while the window is closed, so pages and tree items keep matching
// indices for as long as it is open. The all-zero GUID skips the unknown-page failure and leaves
// the choice of page to the end of the method.
bool preferences_window::show(const GUID& page) {
    if (!hwnd()) m_pages = m_host.all_services<preferences_page>();
    size_t found = SIZE_MAX;
    for (size_t i = 0; i < m_pages.size(); i++)
        if (m_pages[i]->get_guid() == page) found = i;
    // Returns before anything is created, so asking for an unknown page neither opens a window nor
    // changes the page shown.
    if (found == SIZE_MAX && page != GUID{}) return false;
    if (!hwnd()) {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES | ICC_LINK_CLASS |
                                                     ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
        InitCommonControlsEx(&icc);
        NONCLIENTMETRICSW ncm = {};
        ncm.cbSize = sizeof(ncm);
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0);
        // Created before create_controls(), which hands this font to the tree and the buttons.
        m_font.reset(CreateFontIndirectW(&ncm.lfMessageFont));
        if (!create(GetModuleHandleW(nullptr), L"fbhost_preferences", L"Preferences",
                    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME,
                    CW_USEDEFAULT, CW_USEDEFAULT, kWidth, kHeight, m_host.get_main_window(),
                    (HBRUSH)(COLOR_BTNFACE + 1), LoadCursor(nullptr, IDC_ARROW)))
            return false;
        create_controls();
        fill_tree();
        // Tab, Enter and Escape work in the window and its page from the player's message loop.
        if (auto mdm = m_host.get_service<modeless_dialog_manager>()) mdm->add(hwnd());
        ShowWindow(hwnd(), SW_SHOW);
    }
    // Without a requested page, one already open stays as it is. The first in m_pages is taken
    // only when no page is current, and with an empty list the window opens with no page at all.
    if (found != SIZE_MAX) select(found);
    else if (!m_pages.empty() && m_current == SIZE_MAX) select(0);
    SetForegroundWindow(hwnd());
    SetActiveWindow(hwnd());
    SetFocus(GetDlgItem(hwnd(), id_tree));  // the shown page's item stands out
    return true;
}

// Also runs from the destructor and from close_player_windows(), so a second call must be
// harmless: it stops at the null handle. The page goes first, while its parent window still
// exists, and the font goes last, after the controls that use it.
void preferences_window::close() {
    if (!hwnd()) return;
    close_page();
    if (auto mdm = m_host.get_service<modeless_dialog_manager>()) mdm->remove(hwnd());
    destroy();
    m_pages.clear();
    m_items.clear();
    m_font.reset();
}

// The area right of the tree and above the buttons, in client coordinates. Left is 8 * 2 + 190 =
// 206; the bottom is 40 above the client's bottom edge, which leaves a gap of 8 over buttons that
// start 32 above it.
RECT preferences_window::page_rect() {
    RECT c;
    GetClientRect(hwnd(), &c);
    return {kMargin * 2 + kTreeWidth, kMargin, c.right - kMargin, c.bottom - kMargin * 2 - kButtonH};
}

// Places everything once from the client size at creation. The window style has no sizing border,
// and there is no code here that lays the controls out again.
void preferences_window::create_controls() {
    RECT c;
    GetClientRect(hwnd(), &c);
    // TVS_SHOWSELALWAYS keeps the selected page marked while the focus is in the page or on a
    // button.
    HWND tree = CreateWindowExW(WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"",
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASLINES | TVS_LINESATROOT | TVS_HASBUTTONS |
                                    TVS_SHOWSELALWAYS,
                                kMargin, kMargin, kTreeWidth, c.bottom - kMargin * 3 - kButtonH, hwnd(),
                                (HMENU)(INT_PTR)id_tree, nullptr, nullptr);
    SendMessageW(tree, WM_SETFONT, (WPARAM)m_font.get(), 0);
    struct button {
        int id;
        const wchar_t* text;
        int x;
    };
    int y = c.bottom - kMargin - kButtonH;
    // The right-hand buttons are counted back from the edge in steps of 80 + 8: OK starts at right
    // - 264, Cancel at right - 176, Apply at right - 88, so Apply ends 8 short of the edge. Reset
    // lines up with the page's left edge.
    const button buttons[] = {{id_reset, L"Reset", kMargin * 2 + kTreeWidth},
                              {IDOK, L"OK", c.right - 3 * (kButtonW + kMargin)},
                              {IDCANCEL, L"Cancel", c.right - 2 * (kButtonW + kMargin)},
                              {id_apply, L"Apply", c.right - (kButtonW + kMargin)}};
    for (auto& b : buttons) {
        HWND w = CreateWindowExW(0, WC_BUTTONW, b.text,
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | (b.id == IDOK ? BS_DEFPUSHBUTTON : 0), b.x, y,
                                 kButtonW, kButtonH, hwnd(), (HMENU)(INT_PTR)b.id, nullptr, nullptr);
        SendMessageW(w, WM_SETFONT, (WPARAM)m_font.get(), 0);
    }
}

namespace {
// Adds an item after its siblings, so the order of calls is the order on screen. param comes back
// in the selection notice: an index into m_pages, or -1 for a branch.
HTREEITEM insert_item(HWND tree, HTREEITEM parent, const char* name, LPARAM param) {
    std::wstring text = fb_utf16(name);
    TVINSERTSTRUCTW ins = {};
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM;
    // The structure wants a writable pointer, hence &text[0]; text stays alive until the send
    // returns.
    ins.item.pszText = &text[0];
    ins.item.lParam = param;
    return (HTREEITEM)SendMessageW(tree, TVM_INSERTITEMW, 0, (LPARAM)&ins);
}
}  // namespace

// Builds the branches first, then the pages below them, filling m_items so that m_items[i] is the
// tree item of m_pages[i].
void preferences_window::fill_tree() {
    HWND tree = GetDlgItem(hwnd(), id_tree);
    std::map<GUID, HTREEITEM, guid_compare> branches;
    for (auto& b : kBranches) branches[b.guid] = insert_item(tree, TVI_ROOT, b.name, -1);
    m_items.assign(m_pages.size(), nullptr);
    // Sorts indices and leaves m_pages alone, because the index is what the tree items, m_items
    // and m_current store. With priorities {20, 10} the order is {1, 0}: page 1 is inserted first
    // and still carries 1 as its param.
    std::vector<size_t> order(m_pages.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    // Stable, so pages of equal priority keep the order in which the host listed them.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return m_pages[a]->get_sort_priority() < m_pages[b]->get_sort_priority();
    });
    for (size_t i : order) {
        auto it = branches.find(m_pages[i]->get_parent_guid());
        // A page whose parent is not one of the known branches goes to the top level, so it can
        // still be reached.
        m_items[i] = insert_item(tree, it == branches.end() ? TVI_ROOT : it->second, m_pages[i]->get_name(), (LPARAM)i);
    }
    // Expanding comes after the pages are in, since an item without children has nothing to
    // expand.
    for (auto& b : branches) SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)b.second);
}

// Moves the tree's selection and opens the page. index must be valid for m_items, so fill_tree()
// has to have run.
void preferences_window::select(size_t index) {
    // The tree sends TVN_SELCHANGED while it handles TVM_SELECTITEM; the flag makes
    // handle_message() ignore it, and the page is opened once, by the call below. That call is
    // needed anyway, as selecting the item already selected brings no notice.
    m_selecting = true;
    SendDlgItemMessageW(hwnd(), id_tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)m_items[index]);
    m_selecting = false;
    open_page(index);
}

// A page left for another loses what it did not apply, as with Cancel.
void preferences_window::open_page(size_t index) {
    // Reopening the page shown would throw away its unapplied edits. A page that failed to create
    // a window is tried again.
    if (index == m_current && m_page_wnd) return;
    close_page();
    // Set before creation and kept when creation fails, so such a page still counts as current,
    // with its name and button states, though it has no window.
    m_current = index;
    service_ptr_t<preferences_page> page = m_pages[index];
    service_ptr_t<preferences_page_v3> v3;
    try {
        // A page with the newer interface gives an instance that holds its edits and reports state
        // through the callback. An older page just gives a window, which leaves m_instance empty;
        // the other methods tell the two kinds apart by that.
        if (page.query(v3)) {
            m_callback = fb_new<state_callback>(*this);
            m_instance = v3->instantiate(hwnd(), m_callback);
            m_page_wnd = m_instance.is_valid() ? m_instance->get_wnd() : nullptr;
        } else {
            m_page_wnd = page->create(hwnd());
        }
    } catch (const std::exception& e) {
        m_host.console_out().print_line(("player: preferences page failed: " + string8(e.what())).c_str());
    }
    if (m_page_wnd) {
        // A page keeps the size it made for itself; only one larger than the page area is cut to it.
        RECT area = page_rect(), own;
        GetWindowRect(m_page_wnd, &own);
        // Takes the smaller of the page's own size and the area: in an area 550 wide, a page 700
        // wide becomes 550 and one 400 wide stays 400. A page that comes with no width or no
        // height gets the whole area.
        int w = std::min<int>(own.right - own.left, area.right - area.left);
        int h = std::min<int>(own.bottom - own.top, area.bottom - area.top);
        if (w <= 0 || h <= 0) w = area.right - area.left, h = area.bottom - area.top;
        SetWindowPos(m_page_wnd, HWND_TOP, area.left, area.top, w, h, SWP_SHOWWINDOW);
    }
    update_buttons();
}

// Safe to call with no page open. Detaching comes first, so that state changes reported while the
// page is torn down do not reach the buttons.
void preferences_window::close_page() {
    if (m_callback.is_valid()) m_callback->detach();
    // The page may have destroyed its window itself, so the handle is checked before use. The
    // instance is released after its window, which may still need it while it is being destroyed.
    if (m_page_wnd && IsWindow(m_page_wnd)) DestroyWindow(m_page_wnd);
    m_page_wnd = nullptr;
    m_instance.release();
    m_callback.release();
    m_current = SIZE_MAX;
}

// Runs after a page opens, after Apply or Reset, and whenever a newer page reports a change
// through state_callback.
void preferences_window::update_buttons() {
    if (!hwnd()) return;
    page_state s;
    current_state(s);
    EnableWindow(GetDlgItem(hwnd(), id_apply), s.apply_enabled);
    EnableWindow(GetDlgItem(hwnd(), id_reset), s.reset_enabled);
}

// out is cleared first, so a false result leaves no values from an earlier call. For an older page
// the flags stay 0 and Apply stays disabled; its Reset follows reset_query().
bool preferences_window::current_state(page_state& out) {
    out = page_state();
    if (!hwnd() || m_current == SIZE_MAX) return false;
    out.name = m_pages[m_current]->get_name();
    if (m_instance.is_valid()) {
        out.v3 = true;
        out.flags = m_instance->get_state();
        out.apply_enabled = (out.flags & preferences_state::changed) != 0;
        out.reset_enabled = (out.flags & preferences_state::resettable) != 0;
    } else {
        out.reset_enabled = m_pages[m_current]->reset_query();
    }
    return true;
}

// Does not look at whether the button is enabled; the script's press() checks that before it calls
// here.
void preferences_window::press(int id) {
    switch (id) {
    case id_apply:
        if (m_instance.is_valid()) m_instance->apply();
        update_buttons();
        break;
    case id_reset:
        if (m_instance.is_valid()) m_instance->reset();
        else if (m_current != SIZE_MAX) m_pages[m_current]->reset();
        update_buttons();
        break;
    case IDOK:
        // Applies only what is marked changed, before close() releases the instance. An older page
        // has no apply step here, so OK just closes.
        if (m_instance.is_valid() && (m_instance->get_state() & preferences_state::changed)) m_instance->apply();
        close();
        break;
    case IDCANCEL:
        close();
        break;
    }
}

// Asks the host afresh instead of reading m_pages, so the list is available while the window is
// closed.
std::vector<string8> preferences_window::page_list() {
    std::vector<string8> out;
    for (auto& p : m_host.all_services<preferences_page>()) {
        string8 where;
        for (auto& b : kBranches)
            if (b.guid == p->get_parent_guid()) where = string8(b.name) + "/";
        out.push_back(where + p->get_name() + " " + guid_to_text(p->get_guid()));
    }
    return out;
}

LRESULT preferences_window::handle_message(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_COMMAND:
        // Takes clicks from direct children of this window only. A page's controls have the page
        // as their parent, so a page control with the same id cannot press a button here.
        if (HIWORD(wp) == BN_CLICKED && (HWND)lp && GetParent((HWND)lp) == hwnd()) press(LOWORD(wp));
        return 0;
    case WM_NOTIFY: {
        auto* n = reinterpret_cast<NMHDR*>(lp);
        if (n->idFrom == id_tree && n->code == TVN_SELCHANGEDW && !m_selecting) {
            LPARAM index = reinterpret_cast<NMTREEVIEWW*>(lp)->itemNew.lParam;
            // Branch items carry -1, so clicking one leaves the current page open.
            if (index >= 0 && (size_t)index < m_pages.size()) open_page((size_t)index);
        }
        return 0;
    }
    case WM_CLOSE:
        // Handled here so that the page, the dialog manager entry and the font are let go in
        // close()'s order, which default handling of the message would skip.
        close();
        return 0;
    }
    return default_message(msg, wp, lp);
}

// ---------------------------------------------------------------------------------------------------------
// Answering a page's questions

namespace {
// The innermost armed answer of this thread. Each answer remembers the one before it, so nested
// ones must end in reverse order, as local variables do.
thread_local message_box_answer* g_answer = nullptr;

struct box_search {
    HWND found = nullptr;
};
// Picks the first visible, enabled window of the standard dialog class. A dialog that has a modal
// dialog of its own above it is disabled, so the search passes it by and finds the upper one.
BOOL CALLBACK find_box(HWND w, LPARAM lp) {
    wchar_t cls[32] = L"";
    GetClassNameW(w, cls, 32);
    if (wcscmp(cls, L"#32770") == 0 && IsWindowVisible(w) && IsWindowEnabled(w)) {
        reinterpret_cast<box_search*>(lp)->found = w;
        return FALSE;
    }
    return TRUE;
}

// Text beyond 1023 characters is cut off to fit the buffer.
string8 window_text(HWND w) {
    wchar_t buf[1024] = L"";
    GetWindowTextW(w, buf, 1024);
    return fb_utf8(buf);
}

// The box's message: its static text that is not an icon.
string8 box_text(HWND box) {
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        wchar_t cls[32] = L"";
        GetClassNameW(c, cls, 32);
        string8 t = window_text(c);
        if (_wcsicmp(cls, L"Static") == 0 && !t.empty()) return t;
    }
    return string8();
}
}  // namespace

// A message box blocks its caller but runs a message loop, and that loop delivers this timer. So
// tick() can find and answer the box while the action that raised it is still waiting.
message_box_answer::message_box_answer(int answer) : m_answer(answer), m_outer(g_answer) {
    g_answer = this;
    m_timer = SetTimer(nullptr, 0, 30, &message_box_answer::tick);
}

message_box_answer::~message_box_answer() {
    if (m_timer) KillTimer(nullptr, m_timer);
    g_answer = m_outer;
}

// Timer callbacks carry no object, so it works on g_answer. Once that answer has a question
// recorded, later boxes are left alone.
void CALLBACK message_box_answer::tick(HWND, UINT, UINT_PTR, DWORD) {
    message_box_answer* a = g_answer;
    if (!a || a->asked()) return;
    box_search s;
    EnumThreadWindows(GetCurrentThreadId(), find_box, (LPARAM)&s);
    // Waits while there is no box, or while the box lacks the wanted button: with IDYES armed, a
    // box that has just an OK button is not answered.
    if (!s.found || !GetDlgItem(s.found, a->m_answer)) return;
    // Recorded before the click is posted, so the next tick does not answer a second time. The ":
    // " keeps it from being empty even when caption and text are, which is what asked() relies on.
    a->m_question = window_text(s.found) + ": " + box_text(s.found);
    // Posted, not sent, so this callback returns first and the box handles the click in its own
    // loop.
    PostMessageW(s.found, WM_COMMAND, MAKEWPARAM(a->m_answer, BN_CLICKED), (LPARAM)GetDlgItem(s.found, a->m_answer));
}

// ---------------------------------------------------------------------------------------------------------
// ui_control and the script commands

namespace {

class ui_control_impl : public ui_control {
public:
    explicit ui_control_impl(player_host& h) : m_window(h) {}
    void show_preferences(const GUID& page) override {
        // An unknown page still opens the window, at the page already shown or the first one.
        if (!m_window.show(page)) m_window.show(GUID{});
    }
    preferences_window& window() { return m_window; }

private:
    preferences_window m_window;
};

host_service<ui_control_impl> g_ui_control("user interface control (preferences window)");
class_name n1(ui_control::class_guid, "ui_control"), n2(preferences_page::class_guid, "preferences_page");

// For commands that need an open window: reports the error itself, so callers simply return on
// null.
preferences_window* open_window(script_context& ctx) {
    preferences_window* w = find_preferences_window(ctx.host);
    if (!w || !w->is_open()) {
        ctx.error("the preferences window is not open");
        return nullptr;
    }
    return w;
}

// Takes a GUID or a page's exact name; the first page of that name wins. Without arguments the
// GUID stays zero, and show() keeps or chooses the page.
void cmd_prefs(script_context& ctx, const string8& args) {
    GUID page = {};
    if (!args.empty() && !guid_from_text(args.c_str(), page)) {
        bool found = false;
        for (auto& p : ctx.host.all_services<preferences_page>())
            if (!found && args == p->get_name()) page = p->get_guid(), found = true;
        if (!found) return ctx.error("prefs: no page '" + args + "'");
    }
    preferences_window* w = find_preferences_window(ctx.host);
    if (!w) return ctx.error("the player has no preferences window");
    if (!w->show(page)) return ctx.error("prefs: no page " + args);
    preferences_window::page_state s;
    if (w->current_state(s)) ctx.out("prefs: " + s.name);
    else ctx.out("prefs: no page");
}

void cmd_prefs_pages(script_context& ctx, const string8&) {
    if (preferences_window* w = find_preferences_window(ctx.host))
        for (auto& line : w->page_list()) ctx.out("page " + line);
}

// The flags are printed for newer pages only: " state changed", or " state 0" when neither known
// flag is set. An older page's line goes straight to the buttons.
void cmd_prefs_state(script_context& ctx, const string8&) {
    preferences_window* w = open_window(ctx);
    preferences_window::page_state s;
    if (!w) return;
    if (!w->current_state(s)) return ctx.error("no page is shown");
    string8 line = "prefs: " + s.name;
    if (s.v3) {
        line += " state";
        if (s.flags & preferences_state::changed) line += " changed";
        if (s.flags & preferences_state::resettable) line += " resettable";
        if (!(s.flags & (preferences_state::changed | preferences_state::resettable))) line += " 0";
    }
    line += string8(", apply ") + (s.apply_enabled ? "enabled" : "disabled") + ", reset " +
            (s.reset_enabled ? "enabled" : "disabled");
    ctx.out(line);
}

// An optional last word "yes" or "no": the answer to a question the action asks. Without one a question
// is answered No and reported as an error.
int take_answer(string8& args) {
    size_t sp = args.find_last_of(' ');
    string8 last = sp == string8::npos ? args : args.substr(sp + 1);
    int answer = last == "yes" ? IDYES : last == "no" ? IDNO : 0;
    if (answer) args = sp == string8::npos ? string8() : args.substr(0, sp);
    return answer;
}

// Runs an action that may ask a question, answering it and printing what was asked.
template <class F>
void answering(script_context& ctx, int answer, F action) {
    // Must outlive the action, whose message box is answered while action() is still running; the
    // question is read once it has returned.
    message_box_answer box(answer ? answer : IDNO);
    action();
    if (box.asked()) {
        ctx.out("question: " + box.question());
        if (!answer) ctx.error("an unexpected question was answered No");
    }
}

// A disabled button is refused, as a click by hand would have no effect. The answer covers a
// question the page may ask while it applies, resets or closes.
void press(script_context& ctx, int id, const char* name, string8 args) {
    preferences_window* w = open_window(ctx);
    if (!w) return;
    int answer = take_answer(args);
    HWND button = GetDlgItem(w->hwnd(), id);
    if (button && !IsWindowEnabled(button)) return ctx.error(string8(name) + " is disabled");
    answering(ctx, answer, [&] { w->press(id); });
}

void cmd_prefs_apply(script_context& ctx, const string8& a) { press(ctx, preferences_window::id_apply, "Apply", a); }
void cmd_prefs_reset(script_context& ctx, const string8& a) { press(ctx, preferences_window::id_reset, "Reset", a); }
void cmd_prefs_ok(script_context& ctx, const string8& a) { press(ctx, IDOK, "OK", a); }
void cmd_prefs_cancel(script_context& ctx, const string8& a) { press(ctx, IDCANCEL, "Cancel", a); }
void cmd_prefs_close(script_context& ctx, const string8&) {
    // Goes through the window's own WM_CLOSE handling, the same path as the title bar's close
    // button.
    if (preferences_window* w = open_window(ctx)) SendMessageW(w->hwnd(), WM_CLOSE, 0, 0);
}

// A control of the shown page: "ID rest".
HWND page_control(script_context& ctx, const string8& args, string8& rest) {
    preferences_window* w = open_window(ctx);
    if (!w) return nullptr;
    if (!w->page_window()) {
        ctx.error("no page is shown");
        return nullptr;
    }
    size_t sp = args.find(' ');
    string8 word = args.substr(0, sp);
    rest = sp == string8::npos ? string8() : args.substr(sp + 1);
    // At most six digits, so std::stoi cannot overflow or throw: the largest value is 999999.
    if (word.empty() || word.size() > 6 || word.find_first_not_of("0123456789") != string8::npos) {
        ctx.error("expected a control id, got '" + word + "'");
        return nullptr;
    }
    HWND c = GetDlgItem(w->page_window(), std::stoi(word));
    if (!c) ctx.error("the page has no control " + word);
    return c;
}

void cmd_prefs_get(script_context& ctx, const string8& args) {
    string8 rest;
    HWND c = page_control(ctx, args, rest);
    if (!c) return;
    string8 line = std::to_string(GetDlgCtrlID(c)) + ": " + window_text(c);
    // The low style bits hold a button's type as a value, not as separate flags, so they are
    // compared whole. They mean this for the Button class only, hence the class check. Three-state
    // boxes get no check mark in the output.
    LONG style = GetWindowLongW(c, GWL_STYLE) & BS_TYPEMASK;
    wchar_t cls[32] = L"";
    GetClassNameW(c, cls, 32);
    if (_wcsicmp(cls, L"Button") == 0 && (style == BS_CHECKBOX || style == BS_AUTOCHECKBOX || style == BS_RADIOBUTTON ||
                                          style == BS_AUTORADIOBUTTON))
        line += SendMessageW(c, BM_GETCHECK, 0, 0) == BST_CHECKED ? " [checked]" : " [unchecked]";
    if (!IsWindowEnabled(c)) line += " [disabled]";
    ctx.out(line);
}

// Typing: the control gets the focus first, as a user's click into it gives it, then its new text.
void cmd_prefs_set(script_context& ctx, const string8& args) {
    string8 text;
    HWND c = page_control(ctx, args, text);
    if (!c) return;
    SetFocus(c);
    // The converted string is a temporary that lives to the end of this statement, long enough
    // because the send returns after the control has handled it. With no text after the id, the
    // control is emptied.
    SendMessageW(c, WM_SETTEXT, 0, (LPARAM)fb_utf16(text).c_str());
}

void cmd_prefs_click(script_context& ctx, const string8& args) {
    string8 rest;
    // The answer word is taken off a copy before the id is read, as args is const.
    string8 a = args;
    int answer = take_answer(a);
    HWND c = page_control(ctx, a, rest);
    if (!c) return;
    if (!IsWindowEnabled(c)) return ctx.error("control " + std::to_string(GetDlgCtrlID(c)) + " is disabled");
    // BM_CLICK is sent, so a message box raised by the button's handler appears and is answered
    // before this returns.
    answering(ctx, answer, [&] { SendMessageW(c, BM_CLICK, 0, 0); });
}

script_command c1("prefs", "prefs [GUID|NAME]  open the preferences window at a page", cmd_prefs);
script_command c2("prefs-pages", "prefs-pages        the preferences pages: branch/name {GUID}", cmd_prefs_pages);
script_command c3("prefs-state", "prefs-state        the shown page's state flags and the Apply and Reset buttons", cmd_prefs_state);
script_command c4("prefs-apply", "prefs-apply        press Apply", cmd_prefs_apply);
script_command c5("prefs-reset", "prefs-reset [yes|no]  press Reset (answering the page's question)", cmd_prefs_reset);
script_command c6("prefs-ok", "prefs-ok           press OK (applies a changed page and closes)", cmd_prefs_ok);
script_command c7("prefs-cancel", "prefs-cancel       press Cancel (closes without applying)", cmd_prefs_cancel);
script_command c8("prefs-close", "prefs-close        close the window (as Cancel)", cmd_prefs_close);
script_command c9("prefs-get", "prefs-get ID       a control of the page: its text, check state, disabled", cmd_prefs_get);
script_command c10("prefs-set", "prefs-set ID TEXT  focus a control of the page and replace its text", cmd_prefs_set);
script_command c11("prefs-click", "prefs-click ID [yes|no]  click a button of the page (answering its question)", cmd_prefs_click);

}  // namespace

preferences_window* find_preferences_window(player_host& h) {
    // Null when the registered ui_control is some other class or there is none. The pointer is
    // borrowed from the service, so callers must not delete it.
    auto* ui = dynamic_cast<ui_control_impl*>(h.get_service<ui_control>().get_ptr());
    return ui ? &ui->window() : nullptr;
}

void close_player_windows(player_host& h) {
    if (preferences_window* w = find_preferences_window(h)) w->close();
}

}  // namespace host
