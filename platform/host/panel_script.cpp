// Script commands of the layout and its panels: placing, moving and removing panels, input sent to them,
// the element host's colours, font and edit mode, bump, playing on the real clock and screenshots; and the
// components' configuration variables.
#include "host_script.h"
#include "keyboard_shortcuts.h"
#include "panel_layout.h"
#include "png_file.h"
#include "focus_memory.h"
#include "tracked_menu.h"
#include <cstdio>

namespace host {

namespace {

// Accepts the whole string or nothing: strtol must stop at the terminating zero, so "12px" and an
// empty string both fail. Base 0 lets the prefix choose the radix, so "0x10" gives 16 and "010"
// gives 8. The result is meaningful only when true is returned, because out is written before the
// check.
bool to_int(const string8& s, long& out) {
    char* end = nullptr;
    out = strtol(s.c_str(), &end, 0);
    return !s.empty() && end && *end == 0;
}

// Panel number N, or an error.
bool panel_arg(script_context& ctx, const string8& s, int& id) {
    long n;
    if (!to_int(s, n)) {
        ctx.error("expected a panel number, got '" + s + "'");
        return false;
    }
    // find is called only for its exception: the placement it returns is dropped, and an unknown
    // number becomes a script error here. id is written on success only, so a caller has to return
    // at once on false.
    try {
        ctx.host.panels().find((int)n);
    } catch (const std::exception& e) {
        ctx.error(e.what());
        return false;
    }
    id = (int)n;
    return true;
}

// Takes exactly "#RRGGBB". The text has red first while a COLORREF keeps red in its lowest byte,
// so the bytes are taken apart and put back through RGB: "#0066CC" parses to 0x0066CC and comes
// out as 0x00CC6600.
bool colour_arg(const string8& s, COLORREF& out) {
    if (s.size() != 7 || s[0] != '#') return false;
    char* end = nullptr;
    unsigned long v = strtoul(s.c_str() + 1, &end, 16);
    if (!end || *end) return false;
    out = RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return true;
}

const char* kind_name(panel_layout::kind k) { return k == panel_layout::kind::column ? "column" : "element"; }

// Prints one line for a panel, with its position in the client coordinates of the main window, so
// the output doesn't depend on where the frame stands on the screen. A panel without a window
// keeps the zeroed rectangle and prints as "0,0 0x0 hidden".
void print_panel(script_context& ctx, panel_layout::placement& p) {
    HWND w = ctx.host.panels().window_of(p.id);
    RECT r = {};
    if (w) {
        GetWindowRect(w, &r);
        // The RECT is mapped as its two corner points, from the screen (null) to the frame's
        // client area.
        MapWindowPoints(nullptr, ctx.host.get_main_window(), reinterpret_cast<POINT*>(&r), 2);
    }
    char buf[256];
    // IsWindowVisible also looks at the parents, so a shown panel inside a hidden container or
    // frame is reported as hidden.
    snprintf(buf, sizeof(buf), "panel %d: %s in container %d at %ld,%ld %ldx%ld%s%s", p.id, kind_name(p.type), p.container,
             r.left, r.top, r.right - r.left, r.bottom - r.top, w && IsWindowVisible(w) ? " visible" : " hidden",
             w && !IsWindowEnabled(w) ? " disabled" : "");
    ctx.out(buf);
}

// The container defaults to 0 when it is left out. Only the number's form is checked here; the
// value goes to panel_layout::add as it is. The kind is checked first because anything other than
// "column" is then taken as an element.
void cmd_panel_add(script_context& ctx, const string8& args) {
    auto a = script_words(args);
    if (a.empty() || (a[0] != "column" && a[0] != "element")) {
        ctx.error("usage: panel-add column|element [CONTAINER]");
        return;
    }
    long c = 0;
    if (a.size() > 1 && !to_int(a[1], c)) {
        ctx.error("expected a container number");
        return;
    }
    try {
        int id = ctx.host.panels().add(a[0] == "column" ? panel_layout::kind::column : panel_layout::kind::element, (int)c);
        print_panel(ctx, ctx.host.panels().find(id));
    } catch (const std::exception& e) {
        ctx.error(e.what());
    }
}

// "panel-x N [ARG]": the panel and the rest.
template <class F>
void with_panel(script_context& ctx, const string8& args, size_t min_words, const char* usage, F f) {
    auto a = script_words(args);
    int id;
    // Callers pass a min_words of at least 1, which is what makes a[0] below valid. The command
    // bodies rely on the same check when they read a[1].
    if (a.size() < min_words) {
        ctx.error(string8("usage: ") + usage);
        return;
    }
    if (!panel_arg(ctx, a[0], id)) return;
    // Whatever the body throws ends as a script error, so the commands built on with_panel, and
    // the helpers they call, report bad input by throwing instead of calling ctx.error themselves.
    try {
        f(id, a);
    } catch (const std::exception& e) {
        ctx.error(e.what());
    }
}

void cmd_panel_remove(script_context& ctx, const string8& args) {
    with_panel(ctx, args, 1, "panel-remove N", [&](int id, auto&) { ctx.host.panels().remove(id); });
}

void cmd_panel_transfer(script_context& ctx, const string8& args) {
    with_panel(ctx, args, 2, "panel-transfer N CONTAINER", [&](int id, auto& a) {
        long c;
        if (!to_int(a[1], c)) throw std::runtime_error("expected a container number");
        ctx.host.panels().transfer(id, (int)c);
        // The placement is looked up again and its window queried after the move, since an element
        // gets a new window in the other container.
        print_panel(ctx, ctx.host.panels().find(id));
    });
}

void cmd_panel_move(script_context& ctx, const string8& args) {
    with_panel(ctx, args, 2, "panel-move N POSITION", [&](int id, auto& a) {
        long pos;
        // Positions count from 1 in scripts and from 0 in panel_layout: "panel-move 3 1" calls
        // move(3, 0), the first place in the container.
        if (!to_int(a[1], pos) || pos < 1) throw std::runtime_error("expected a position from 1");
        ctx.host.panels().move(id, (int)pos - 1);
    });
}

void cmd_panel_recreate(script_context& ctx, const string8& args) {
    with_panel(ctx, args, 1, "panel-recreate N", [&](int id, auto&) { ctx.host.panels().recreate(id); });
}

void cmd_panel_visible(script_context& ctx, const string8& args) {
    // Only the exact word "0" hides the panel; any other second word shows it.
    with_panel(ctx, args, 2, "panel-visible N 0|1", [&](int id, auto& a) { ctx.host.panels().set_visible(id, a[1] != "0"); });
}

// Lists the panels in the order the layout stores them, then the notes of relinquished windows.
// The notes aren't cleared by printing, so a later call shows them again.
void cmd_panels(script_context& ctx, const string8&) {
    for (auto& p : ctx.host.panels().placements()) print_panel(ctx, *p);
    for (auto& r : ctx.host.panels().relinquished()) ctx.out(r);
}

void cmd_window_size(script_context& ctx, const string8& args) {
    auto a = script_words(args);
    long w, h;
    if (a.size() != 2 || !to_int(a[0], w) || !to_int(a[1], h) || w < 1 || h < 1) {
        ctx.error("usage: window-size WIDTH HEIGHT");
        return;
    }
    HWND frame = ctx.host.get_main_window();
    // The script gives the client size, but SetWindowPos wants the outer size. AdjustWindowRectEx
    // grows the rectangle outwards, which makes left and top negative, so the size has to be taken
    // as a difference. With borders of 8 and a top of 31, 800x600 becomes -8,-31,808,608, that is
    // 816x639.
    RECT r = {0, 0, w, h};
    AdjustWindowRectEx(&r, GetWindowLongW(frame, GWL_STYLE), FALSE, GetWindowLongW(frame, GWL_EXSTYLE));
    SetWindowPos(frame, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Laid out explicitly before the messages run, so the next script line finds the panels at
    // their new sizes.
    ctx.host.panels().layout();
    ctx.host.pump_messages();
}

// Input to a panel's window, sent as Windows would deliver it.

// Runs f with the keyboard state of the key's modifiers (what GetKeyState and TranslateMessage read).
template <class F>
void with_modifiers(uint32_t code, F f) {
    // The state starts as a copy of the current one, so keys other than these four, and toggles
    // such as Caps Lock, stay as they are. 0x80 is the "held down" bit. A modifier missing from
    // the code is cleared, so one that happens to be held doesn't leak into the scripted key.
    BYTE saved[256], state[256];
    GetKeyboardState(saved);
    memcpy(state, saved, sizeof(state));
    state[VK_SHIFT] = (code & shortcut_keys::shift) ? 0x80 : 0;
    state[VK_CONTROL] = (code & shortcut_keys::ctrl) ? 0x80 : 0;
    state[VK_MENU] = (code & shortcut_keys::alt) ? 0x80 : 0;
    state[VK_LWIN] = (code & shortcut_keys::win) ? 0x80 : 0;
    // This changes the table of the calling thread only. f therefore has to handle its messages on
    // this thread before it returns: a message left in the queue would be handled with the saved
    // state back in place.
    SetKeyboardState(state);
    f();
    SetKeyboardState(saved);
}

// A key message's lParam as Windows fills it: one repeat, the scan code, the extended bit of the keys
// beside the main block, KF_ALTDOWN (bit 29) while Alt is held, and for a release the previous state and
// transition bits.
LPARAM key_lparam(uint32_t code, bool up) {
    // The low byte of a key code is the virtual key; the modifier flags are tested separately. Up
    // (0x26, scan code 0x48) pressed alone gives 0x01480001: repeat count 1, the scan code from
    // bit 16 and the extended bit 24. Its release gives 0xC1480001.
    UINT vk = code & 0xFF;
    LPARAM lp = 1 | ((LPARAM)(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC) & 0xFF) << 16);
    // VK_PRIOR to VK_DOWN is one unbroken range: Page Up, Page Down, End, Home and the four
    // arrows. Without bit 24 these would look like the keys of the numeric pad that share their
    // scan codes.
    if ((vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE || vk == VK_APPS) lp |= 1 << 24;
    if (code & shortcut_keys::alt) lp |= 1 << 29;
    if (up) lp |= (LPARAM)(3u << 30);
    return lp;
}

// Throws on an unknown key, so it belongs inside a with_panel body, where the exception becomes a
// script error. cmd_key runs outside with_panel and calls parse_shortcut_key itself.
uint32_t key_arg(const string8& text) {
    uint32_t code;
    if (!parse_shortcut_key(text, code)) throw std::runtime_error("unknown key '" + text + "'");
    return code;
}

// Sends the key press straight to the panel's window procedure, whatever has the focus. It doesn't
// pass through a message loop, so TranslateMessage makes no character from it, and no release
// follows. cmd_key is the one that takes the full route.
void cmd_panel_key(script_context& ctx, const string8& args) {
    with_panel(ctx, args, 2, "panel-key N KEY (ctrl+up, pgdn, a)", [&](int id, auto& a) {
        uint32_t code = key_arg(a[1]);
        HWND w = ctx.host.panels().window_of(id);
        // The modifiers are held only while the window handles the key. What the handler posts
        // runs in pump_messages afterwards, with the keyboard as it was.
        with_modifiers(code, [&] {
            SendMessageW(w, (code & shortcut_keys::alt) ? WM_SYSKEYDOWN : WM_KEYDOWN, code & 0xFF, key_lparam(code, false));
        });
        ctx.host.pump_messages();
    });
}

// A key pressed and released where Windows sends it, the window with the keyboard focus (else the active
// window), through the player's own message handling (dialog keys, characters). While another program
// holds the foreground, the focus is where it was last in the player.
void cmd_key(script_context& ctx, const string8& args) {
    auto a = script_words(args);
    if (a.size() != 1) return ctx.error("usage: key KEY (alt+f4, ctrl+c, tab)");
    uint32_t code;
    if (!parse_shortcut_key(a[0], code)) return ctx.error("unknown key '" + a[0] + "'");
    HWND target = focus_memory::of_this_thread().focus();
    if (!target) target = GetActiveWindow();
    if (!target) return ctx.error("no window has the keyboard focus");
    bool sys = (code & shortcut_keys::alt) != 0;
    with_modifiers(code, [&] {
        // Posted, not sent, so that both messages pass through dispatch_message below. With Alt
        // held, Windows uses the SYS variants, and the window procedure tells menu keys from
        // ordinary ones by them.
        PostMessageW(target, sys ? WM_SYSKEYDOWN : WM_KEYDOWN, code & 0xFF, key_lparam(code, false));
        PostMessageW(target, sys ? WM_SYSKEYUP : WM_KEYUP, code & 0xFF, key_lparam(code, true));
        // Only the key's own messages (and the characters they make) see the modifiers held: a dialog that
        // what they post opens runs the next lines with the keyboard as it was.
        MSG m;
        while (PeekMessageW(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) dispatch_message(m);
    });
    ctx.host.run_posted_messages();
}

void cmd_panel_wheel(script_context& ctx, const string8& args) {
    with_panel(ctx, args, 2, "panel-wheel N DELTA", [&](int id, auto& a) {
        long d;
        if (!to_int(a[1], d)) throw std::runtime_error("expected a wheel delta");
        HWND w = ctx.host.panels().window_of(id);
        // The delta travels as a signed 16-bit value in the high word of wParam; the low word is
        // 0, meaning no button or modifier is held. A delta of -120 is stored as 0xFF88.
        SendMessageW(w, WM_MOUSEWHEEL, MAKEWPARAM(0, (short)d), MAKELPARAM(10, 10));
        ctx.host.pump_messages();
    });
}

// The distances are measured from the press point and don't add up. In a client area of 200x100
// the press is at 100,50, and "10 30" moves to y 60 and then y 80. The release is sent at the
// press point again.
void cmd_panel_drag(script_context& ctx, const string8& args) {
    with_panel(ctx, args, 2, "panel-drag N DY...", [&](int id, auto& a) {
        HWND w = ctx.host.panels().window_of(id);
        RECT rc;
        GetClientRect(w, &rc);
        int x = rc.right / 2, y = rc.bottom / 2;
        SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        for (size_t i = 1; i < a.size(); i++) {
            long dy;
            if (!to_int(a[i], dy)) throw std::runtime_error("expected a distance");
            // The y value may go above the window; it is kept as a signed 16-bit number, so a
            // panel has to read it with sign extension.
            SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, (short)(y + dy)));
        }
        SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        ctx.host.pump_messages();
    });
}

// Sends the double-click message alone, without the press and release that come before it with a
// real mouse. The panel's window class needs CS_DBLCLKS only for real input, not for this message.
void cmd_panel_dblclick(script_context& ctx, const string8& args) {
    with_panel(ctx, args, 1, "panel-dblclick N", [&](int id, auto&) {
        HWND w = ctx.host.panels().window_of(id);
        SendMessageW(w, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
        ctx.host.pump_messages();
    });
}

// A client rectangle starts at 0,0, so half of right and bottom is its middle.
POINT middle_of(HWND w) {
    RECT rc;
    GetClientRect(w, &rc);
    return {rc.right / 2, rc.bottom / 2};
}

// What Windows does before a button press reaches a window: it asks the window (and through it its
// parents) whether to activate, and activates the top-level window when it is not the active one already.
// False when the press is eaten.
bool mouse_activate(HWND w, UINT button) {
    HWND top = GetAncestor(w, GA_ROOT);
    LRESULT how = SendMessageW(w, WM_MOUSEACTIVATE, (WPARAM)top, MAKELPARAM(HTCLIENT, button));
    // Only the two "activate" answers lead to an activation. When the top-level window is already
    // active, nothing changes hands and no activation messages are caused.
    if ((how == MA_ACTIVATE || how == MA_ACTIVATEANDEAT) && GetActiveWindow() != top) {
        // Windows may refuse the foreground while another program has it. SetActiveWindow then
        // still makes the window the active one of this thread, which GetActiveWindow reports.
        SetForegroundWindow(top);
        if (GetActiveWindow() != top) SetActiveWindow(top);
    }
    SendMessageW(w, WM_SETCURSOR, (WPARAM)w, MAKELPARAM(HTCLIENT, button));
    // The "and eat" answers drop the press. MA_NOACTIVATE lets it through without activating the
    // window.
    return how != MA_ACTIVATEANDEAT && how != MA_NOACTIVATEANDEAT;
}

// A press and release of a button in the middle of a window, queued as input is and run as the player runs
// its messages.
void click(script_context& ctx, HWND w, UINT down, UINT up, WPARAM held) {
    POINT p = middle_of(w);
    // An eaten press posts neither message, so the window never sees a release without its press.
    // The release carries 0 in wParam because the button is no longer held by then.
    if (mouse_activate(w, down)) {
        PostMessageW(w, down, held, MAKELPARAM(p.x, p.y));
        PostMessageW(w, up, 0, MAKELPARAM(p.x, p.y));
    }
    // Run even when the press was eaten, since the activation itself may have left messages to
    // handle.
    ctx.host.run_posted_messages();
}

void cmd_panel_click(script_context& ctx, const string8& args) {
    with_panel(ctx, args, 1, "panel-click N", [&](int id, auto&) {
        click(ctx, ctx.host.panels().window_of(id), WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON);
    });
}

// Panel N's context menu, opened as a right click in its middle or (key) as the keyboard opens it, at
// -1,-1; the menu is read and driven from inside its own loop.
void open_panel_menu(script_context& ctx, int id, bool by_key, tracked_menu& menu, const string8& choose) {
    HWND w = ctx.host.panels().window_of(id);
    if (!w) throw std::runtime_error("panel " + std::to_string(id) + " has no window");
    {
        // The next lines wait while the menu is open; once the driver has chosen, what the choice opens
        // runs them as any modal dialog does.
        auto pause = std::make_unique<script_nested_pause>();
        menu.on_finished = [&pause] { pause.reset(); };
        if (by_key) {
            // The position -1,-1 is how Windows marks a context menu asked for by the keyboard,
            // and it leaves the panel to choose the place. A click instead goes in as a right
            // press and release, from which the window makes its own WM_CONTEXTMENU.
            SendMessageW(w, WM_CONTEXTMENU, (WPARAM)w, MAKELPARAM(-1, -1));
            ctx.host.run_posted_messages();
        } else {
            click(ctx, w, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON);
        }
        // The callback refers to the local pause, which ends with this block, while the menu
        // object belongs to the caller and lives on. It is cleared so that it can't be called with
        // a dangling reference.
        menu.on_finished = nullptr;
    }
    // Checked from the earliest failure to the latest, so the script gets the cause and not its
    // result: no menu appeared, the driver failed inside it, or it closed without the wanted
    // choice. With an empty choose, as panel-menu passes, the last check is skipped.
    if (!menu.seen()) throw std::runtime_error("panel " + std::to_string(id) + " opened no menu");
    if (!menu.error().empty()) throw std::runtime_error(menu.error());
    if (!choose.empty() && !menu.chosen()) throw std::runtime_error("the menu closed before '" + choose + "' was chosen");
}

void cmd_panel_menu(script_context& ctx, const string8& args) {
    with_panel(ctx, args, 1, "panel-menu N [key]", [&](int id, auto& a) {
        // with_panel checks only the minimum number of words, so surplus words and a second word
        // other than "key" are refused here.
        if (a.size() > 2 || (a.size() == 2 && a[1] != "key")) throw std::runtime_error("usage: panel-menu N [key]");
        tracked_menu menu{string8()};
        open_panel_menu(ctx, id, a.size() == 2, menu, string8());
        POINT at = menu.position();
        // The menu's position is in screen coordinates; it is printed relative to the frame's
        // client area, as print_panel does for panels, so the two can be compared.
        ScreenToClient(ctx.host.get_main_window(), &at);
        ctx.out("menu at " + std::to_string(at.x) + "," + std::to_string(at.y));
        for (auto& line : menu.lines()) ctx.out(line);
    });
}

// Doesn't use with_panel, because the path is not a single word: entry texts may hold spaces, so
// it is cut from the raw argument text.
void cmd_panel_menu_run(script_context& ctx, const string8& args) {
    auto a = script_words(args);
    int id;
    if (a.size() < 2) return ctx.error("usage: panel-menu-run N PATH");
    if (!panel_arg(ctx, a[0], id)) return;
    // Everything after the first word, less the leading blanks, is the path: "3 Copy all" gives
    // panel 3 and "Copy all". The word count checked above guarantees that something follows the
    // number.
    string8 path = args.substr(args.find(a[0]) + a[0].size());
    path.erase(0, path.find_first_not_of(" \t"));
    try {
        tracked_menu menu(path);
        // The path goes in twice: the menu object is driven by it, and open_panel_menu needs it to
        // insist on a choice and to name it in the error.
        open_panel_menu(ctx, id, false, menu, path);
    } catch (const std::exception& e) {
        ctx.error(e.what());
    }
}

// The lyric-command message of the lyrics window (WM_USER + 12), as the double click sends it.
const UINT kLyricCommandMessage = WM_USER + 12;

void cmd_panel_command(script_context& ctx, const string8& args) {
    with_panel(ctx, args, 2, "panel-command N ID", [&](int id, auto& a) {
        long command;
        if (!to_int(a[1], command)) throw std::runtime_error("expected a command number");
        // The command number goes in lParam and wParam stays 0. The send returns once the window
        // has handled the message; work it posted is then run by run_posted_messages.
        SendMessageW(ctx.host.panels().window_of(id), kLyricCommandMessage, 0, (LPARAM)command);
        ctx.host.run_posted_messages();
    });
}

// Any word other than "accept" counts as a refusal. Only the placement's flag is set here; no
// activation is asked for.
void cmd_panel_activation(script_context& ctx, const string8& args) {
    with_panel(ctx, args, 2, "panel-activation N accept|refuse",
               [&](int id, auto& a) { ctx.host.panels().set_accept_activation(id, a[1] == "accept"); });
}

void cmd_element_colours(script_context& ctx, const string8& args) {
    auto a = script_words(args);
    COLORREF c[3];
    if (a.size() == 1 && a[0] == "none") {
        // The three zeros are placeholders: with ok false every colour query fails, so they are
        // not handed out as black.
        ctx.host.panels().set_element_colours(false, 0, 0, 0);
        return;
    }
    // The word count is tested first, which makes the indexing valid, and all three colours must
    // parse before the layout is touched. A bad third colour leaves the old set in force.
    if (a.size() != 3 || !colour_arg(a[0], c[0]) || !colour_arg(a[1], c[1]) || !colour_arg(a[2], c[2])) {
        ctx.error("usage: element-colours #BACKGROUND #TEXT #HIGHLIGHT | none");
        return;
    }
    ctx.host.panels().set_element_colours(true, c[0], c[1], c[2]);
}

void cmd_element_font(script_context& ctx, const string8& args) {
    // The face may hold spaces: the size (and "plain") come last.
    string8 rest = args;
    bool smooth = true;
    // The text must be longer than the suffix, so " plain" alone is not taken as an option. "Segoe
    // UI 16 plain" turns smoothing off and leaves "Segoe UI 16".
    if (rest.size() > 6 && rest.compare(rest.size() - 6, 6, " plain") == 0) {
        smooth = false;
        rest.resize(rest.size() - 6);
    }
    // The last space separates the size from the face: "Segoe UI 16" gives the face "Segoe UI" and
    // 16 pixels. A lone word has no space and gets the usage message.
    size_t sp = rest.find_last_of(' ');
    long px;
    if (sp == string8::npos || !to_int(rest.substr(sp + 1), px) || px < 1) {
        ctx.error("usage: element-font FACE PIXELS [plain]");
        return;
    }
    ctx.host.panels().set_element_font(fb_utf16(rest.substr(0, sp)).c_str(), (int)px, smooth);
}

// Edit mode is on only for the single word "1"; no argument, another word or extra words turn it
// off.
void cmd_edit_mode(script_context& ctx, const string8& args) { ctx.host.panels().set_edit_mode(script_words(args) == std::vector<string8>{"1"}); }

void cmd_bump(script_context& ctx, const string8&) { ctx.out(ctx.host.panels().bump() ? "bump: activated" : "bump: none"); }

void cmd_run_real_time(script_context& ctx, const string8& args) {
    long ms;
    // A missing argument is passed on as an empty string, which to_int refuses, so it gets the
    // same usage message as a malformed number. Zero is accepted.
    if (!to_int(script_words(args).empty() ? string8() : script_words(args)[0], ms) || ms < 0) {
        ctx.error("usage: real-time MS");
        return;
    }
    ctx.host.run_real_time((DWORD)ms);
}

void cmd_screenshot(script_context& ctx, const string8& args) {
    auto a = script_words(args);
    if (a.size() != 2) {
        ctx.error("usage: screenshot N|window FILE");
        return;
    }
    HWND w;
    if (a[0] == "window") {
        w = ctx.host.get_main_window();
        // A person sees the frame shown; a script's player shows it only once it holds something.
        if (w && !IsWindowVisible(w)) {
            ShowWindow(w, SW_SHOWNOACTIVATE);
            ctx.host.pump_messages();
        }
    } else {
        int id;
        if (!panel_arg(ctx, a[0], id)) return;
        w = ctx.host.panels().window_of(id);
    }
    // The file name goes through ctx.resolve, and the output line prints the resolved path, not
    // the name as typed.
    std::wstring path = ctx.resolve(a[1]);
    rgb_image img;
    // The steps run in order and stop at the first failure, so nothing is written without a
    // captured image. A panel without a window, a failed capture and a failed write share one
    // message.
    if (!w || !capture_window(w, true, img) || !write_png(path, img)) {
        ctx.error("screenshot: could not write " + a[1]);
        return;
    }
    ctx.out("screenshot: " + fb_utf8(path) + " " + std::to_string(img.width) + "x" + std::to_string(img.height));
}

// A component's configuration variable by GUID.
cfg_var_base* find_cfg(script_context& ctx, const string8& dll, const string8& guid_text) {
    GUID g;
    if (!guid_from_text(guid_text.c_str(), g)) {
        ctx.error("not a GUID: " + guid_text);
        return nullptr;
    }
    // The DLL name is compared without regard to case, and each matching component's linked list
    // of variables is walked. On failure the error has already been reported, so callers just
    // return on null. The pointer still belongs to the component.
    for (auto& c : ctx.host.components()) {
        if (_stricmp(c->file_name.c_str(), dll.c_str()) != 0) continue;
        for (cfg_var_base* v = c->client->get_config_list(); v; v = v->get_next())
            if (v->get_guid() == g) return v;
    }
    ctx.error("no configuration variable " + guid_text + " in " + dll);
    return nullptr;
}

void cmd_cfg_get(script_context& ctx, const string8& args) {
    auto a = script_words(args);
    if (a.size() != 2) {
        ctx.error("usage: cfg-get DLL {GUID}");
        return;
    }
    cfg_var_base* v = find_cfg(ctx, a[0], a[1]);
    if (!v) return;
    stream_writer_buffer out;
    abort_callback_dummy abort;
    // The variable serialises itself into the memory buffer, so the bytes shown are those it
    // writes as its stored form.
    v->get_data_raw(&out, abort);
    string8 line = a[1] + ":";
    // Room for a blank, two hex digits and the terminating zero.
    char hex[4];
    for (uint8_t b : out.m_buffer) {
        snprintf(hex, sizeof(hex), " %02x", b);
        line += hex;
    }
    // Four bytes may be an integer, so they are shown as one too, beside the bytes: "2a 00 00 00"
    // adds "(int 42)". Any other type of that size gets the same addition. The copy through memcpy
    // avoids reading the buffer through a pointer of another type.
    if (out.m_buffer.size() == 4) {
        int32_t n;
        memcpy(&n, out.m_buffer.data(), 4);
        line += " (int " + std::to_string(n) + ")";
    }
    ctx.out(line);
}

// Only the type word "int" is accepted. The value may be written in hex, as to_int allows, and
// reaches the variable as four bytes in a stream, the same form cfg-get shows.
void cmd_cfg_set(script_context& ctx, const string8& args) {
    auto a = script_words(args);
    long n;
    if (a.size() != 4 || a[2] != "int" || !to_int(a[3], n)) {
        ctx.error("usage: cfg-set DLL {GUID} int VALUE");
        return;
    }
    cfg_var_base* v = find_cfg(ctx, a[0], a[1]);
    if (!v) return;
    int32_t value = (int32_t)n;
    stream_reader_memblock in(&value, sizeof(value));
    abort_callback_dummy abort;
    try {
        // The variable reads its new value from the stream by its own code and may throw on data
        // it doesn't accept; that ends as a script error.
        v->set_data_raw(&in, sizeof(value), abort);
    } catch (const std::exception& e) {
        ctx.error(e.what());
    }
}

// Each object joins a command word, its help text and its handler, and is built during static
// initialisation. The variable names are mere labels, so their order has no meaning, but each must
// be unique in this namespace. The range 0-3 in this help text is written by hand and has to
// follow panel_layout::kContainers.
script_command c01("panel-add", "panel-add column|element [CONTAINER]  place a panel in container 0-3 of the main window", cmd_panel_add);
script_command c02("panel-remove", "panel-remove N     remove panel N", cmd_panel_remove);
script_command c03("panel-transfer", "panel-transfer N CONTAINER  move panel N to another container", cmd_panel_transfer);
script_command c04("panel-move", "panel-move N POSITION  move panel N to a position (from 1) in its container", cmd_panel_move);
script_command c05("panel-recreate", "panel-recreate N   destroy panel N's window and make it again", cmd_panel_recreate);
script_command c06("panel-visible", "panel-visible N 0|1  hide or show panel N", cmd_panel_visible);
script_command c07("panels", "panels             list the panels and the containers' relinquished windows", cmd_panels);
script_command c08("window-size", "window-size W H    resize the main window's client area", cmd_window_size);
script_command c09("panel-key", "panel-key N KEY    a key press in panel N (ctrl+up, pgdn, a)", cmd_panel_key);
script_command c10("panel-wheel", "panel-wheel N DELTA  a mouse-wheel turn in panel N (120 a notch, up positive)", cmd_panel_wheel);
script_command c11("panel-drag", "panel-drag N DY... press in panel N, move by DY pixels from the press for each DY, release", cmd_panel_drag);
script_command c12("panel-dblclick", "panel-dblclick N   a double click in panel N", cmd_panel_dblclick);
script_command c13("panel-activation", "panel-activation N accept|refuse  whether the layout activates element N when asked", cmd_panel_activation);
script_command c14("element-colours", "element-colours #BG #TEXT #HIGHLIGHT | none  the layout's colours for elements (none: no colours)", cmd_element_colours);
script_command c15("element-font", "element-font FACE PIXELS [plain]  the layout's font for elements (plain: not smoothed)", cmd_element_font);
script_command c16("edit-mode", "edit-mode 0|1      the layout's edit mode", cmd_edit_mode);
script_command c17("bump", "bump               ask the element services to activate an element", cmd_bump);
script_command c18("real-time", "real-time MS       run MS milliseconds of real time with the player's clock following it (playback moves on)", cmd_run_real_time);
script_command c19("screenshot", "screenshot N|window FILE.png  save what panel N or the main window's client area shows", cmd_screenshot);
script_command c22("panel-click", "panel-click N       a left click in the middle of panel N (with the activation Windows gives)", cmd_panel_click);
script_command c23("key", "key KEY            a key pressed and released in the window with the keyboard focus (alt+f4)", cmd_key);
script_command c24("panel-menu", "panel-menu N [key]  open panel N's context menu (key: from the keyboard), list it and dismiss it", cmd_panel_menu);
script_command c25("panel-menu-run", "panel-menu-run N PATH  choose an entry of panel N's context menu by its path of texts", cmd_panel_menu_run);
script_command c26("panel-command", "panel-command N ID  send panel N the lyric-command message with command ID", cmd_panel_command);
script_command c20("cfg-get", "cfg-get DLL {GUID}  a component's configuration variable as bytes", cmd_cfg_get);
script_command c21("cfg-set", "cfg-set DLL {GUID} int VALUE  set a component's integer configuration variable", cmd_cfg_set);

// These pair the class GUIDs of the two panel kinds with readable names, again through objects
// built during static initialisation.
class_name n1(ui_element::class_guid, "ui_element");
class_name n2(ui_extension::window::class_guid, "ui_extension::window");

}  // namespace

}  // namespace host
