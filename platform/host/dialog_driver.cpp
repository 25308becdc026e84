// Script commands that drive windows and dialogs as a user would, with the messages a user's action
// produces: the active window of the main thread, or the one whose caption a command names first in
// double quotes. They work inside modal loops too (the script runner goes on from a timer there).
#include "host_script.h"
#include "png_file.h"
#include <commctrl.h>
#include <deque>

namespace host {

namespace {
// lp carries the vector to fill; returning TRUE keeps the enumeration going.
BOOL CALLBACK collect(HWND w, LPARAM lp) {
    reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
    return TRUE;
}
}  // namespace

std::vector<HWND> thread_windows(bool visible_only) {
    std::vector<HWND> all;
    EnumThreadWindows(GetCurrentThreadId(), collect, (LPARAM)&all);
    if (!visible_only) return all;
    std::vector<HWND> out;
    for (HWND w : all)
        if (IsWindowVisible(w)) out.push_back(w);
    return out;
}

// Compares without regard to case, as Windows itself does for class names.
bool is_class(HWND w, const char* name) {
    wchar_t buf[256] = L"";
    GetClassNameW(w, buf, 256);
    return _stricmp(fb_utf8(buf).c_str(), name) == 0;
}

namespace {

// The text is cut at 511 characters, so a longer caption is matched and printed by its beginning.
string8 caption_of(HWND w) {
    wchar_t buf[512] = L"";
    GetWindowTextW(w, buf, 512);
    return fb_utf8(buf);
}

string8 class_of(HWND w) {
    wchar_t buf[256] = L"";
    GetClassNameW(w, buf, 256);
    return fb_utf8(buf);
}

// The window a command acts on; null (with the error said) when there is none.
HWND target_window(script_context& ctx, const string8& caption) {
    // A caption must match exactly, and the first window bearing it wins. The main window can be
    // reached only in this way, since the search without a caption passes over it.
    std::vector<HWND> windows = thread_windows();
    if (!caption.empty()) {
        for (HWND w : windows)
            if (caption_of(w) == caption) return w;
        ctx.error("no window \"" + caption + "\"");
        return nullptr;
    }
    // The active window, unless a modal dialog it owns has disabled it (activation can lag under Wine);
    // else the topmost window that takes input.
    HWND active = GetActiveWindow();
    if (active && active != ctx.host.get_main_window() && IsWindowVisible(active) && IsWindowEnabled(active)) return active;
    for (HWND w : windows)
        if (w != ctx.host.get_main_window() && IsWindowEnabled(w)) return w;
    ctx.error("no dialog is open");
    return nullptr;
}

// The control with this id below the window, the nearest first (a page's controls sit a level deeper).
// Hidden windows and all below them are left out, as a person cannot reach them: of a sheet's pages only
// the one shown counts.
HWND find_control(HWND top, int id) {
    // The queue makes the search go level by level: with id 1 both on a sheet's own button and on
    // a control inside its page, the sheet's button is found, as all children of the top window
    // are compared before any grandchild.
    std::deque<HWND> queue{top};
    while (!queue.empty()) {
        HWND w = queue.front();
        queue.pop_front();
        for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            // The control's own style bit is tested, since IsWindowVisible would also fail when
            // only a window above it is hidden. Skipping here also keeps the control out of the
            // queue, which drops everything below it.
            if (!(GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE)) continue;
            if (GetDlgCtrlID(c) == id) return c;
            queue.push_back(c);
        }
    }
    return nullptr;
}

// Parsed arguments: ["CAPTION"] ID [rest].
struct control_args {
    // Borrowed handles, valid as of the parse: a message a command then sends can destroy either
    // window. The control and id keep these defaults when parse is called without needing a
    // control.
    HWND window = nullptr;
    HWND control = nullptr;
    int id = 0;
    string8 rest;
};

// Splits the arguments and finds their windows. With "Settings" in quotes, then 1001 some text,
// the caption is Settings, the id 1001 and the rest "some text". On false the error has already
// been said, so callers just return.
bool parse(script_context& ctx, const string8& args, control_args& out, bool needs_control = true) {
    string8 caption, rest;
    script_quoted(args, caption, rest);
    out.window = target_window(ctx, caption);
    if (!out.window) return false;
    if (!needs_control) {
        out.rest = rest;
        return true;
    }
    // Without a space sp is npos, and substr(0, npos) takes the whole rest as the id.
    size_t sp = rest.find(' ');
    size_t id;
    if (!script_index(rest.substr(0, sp), id)) {
        ctx.error("expected a control id, got '" + rest.substr(0, sp) + "'");
        return false;
    }
    out.id = (int)id;
    // Just the one separating space is dropped; further spaces belong to the text.
    out.rest = sp == string8::npos ? string8() : rest.substr(sp + 1);
    out.control = find_control(out.window, out.id);
    if (!out.control) {
        ctx.error("no control " + std::to_string(id) + " in \"" + caption_of(out.window) + "\"");
        return false;
    }
    return true;
}

// The edit field that typing reaches: a combo box's own edit, or the control itself.
HWND edit_of(HWND control) {
    // A combo box of the drop-down list kind has no edit child; the characters then go to the
    // combo box itself.
    if (is_class(control, "ComboBox")) {
        HWND e = FindWindowExW(control, nullptr, L"Edit", nullptr);
        if (e) return e;
    }
    return control;
}

// Combo and list boxes do not notify their parent of a selection set by message, so the caller has
// to report it. WM_COMMAND carries the control id in the low word and the code in the high word.
void notify_parent(HWND control, WORD code) {
    SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), (LPARAM)control);
}

// Reads a control's rows as text, by its class; a class not handled here gives no rows. Tabs and
// list view rows get two spaces and an asterisk when selected, which cmd_select has to allow for
// when it compares text.
std::vector<string8> rows_of(HWND c) {
    std::vector<string8> out;
    wchar_t buf[2048];
    if (is_class(c, "ComboBox") || is_class(c, "ListBox")) {
        bool combo = is_class(c, "ComboBox");
        LRESULT n = SendMessageW(c, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; i++) {
            LRESULT len = SendMessageW(c, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, i, 0);
            // The reported length leaves out the terminating null, so one more is reserved: a row
            // of 5 characters gets a buffer of 6, an empty row one of 1.
            std::wstring t(len > 0 ? (size_t)len + 1 : 1, L'\0');
            LRESULT got = SendMessageW(c, combo ? CB_GETLBTEXT : LB_GETTEXT, i, (LPARAM)&t[0]);
            out.push_back(fb_utf8(t.c_str(), got > 0 ? (size_t)got : 0));
        }
    } else if (is_class(c, "SysTabControl32")) {
        LRESULT n = SendMessageW(c, TCM_GETITEMCOUNT, 0, 0), selected = SendMessageW(c, TCM_GETCURSEL, 0, 0);
        for (LRESULT i = 0; i < n; i++) {
            TCITEMW it = {};
            it.mask = TCIF_TEXT;
            it.pszText = buf;
            it.cchTextMax = 2048;
            // Cleared for each tab, so that a failed read gives an empty row and not the previous
            // tab's text.
            buf[0] = 0;
            SendMessageW(c, TCM_GETITEMW, i, (LPARAM)&it);
            out.push_back(fb_utf8(buf) + (i == selected ? "  *" : ""));
        }
    } else if (is_class(c, "SysListView32")) {
        HWND header = (HWND)SendMessageW(c, LVM_GETHEADER, 0, 0);
        // A list view without a header is read as a single column; the loop below likewise reads
        // column 0 when the header has no columns.
        int columns = header ? (int)SendMessageW(header, HDM_GETITEMCOUNT, 0, 0) : 1;
        LRESULT n = SendMessageW(c, LVM_GETITEMCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; i++) {
            string8 row;
            for (int col = 0; col < (columns > 0 ? columns : 1); col++) {
                LVITEMW it = {};
                it.iSubItem = col;
                it.pszText = buf;
                it.cchTextMax = 2048;
                // The row index goes in wParam and the column in iSubItem. The answer is the
                // number of characters copied, which bounds the conversion.
                LRESULT got = SendMessageW(c, LVM_GETITEMTEXTW, i, (LPARAM)&it);
                if (col) row += " | ";
                row += fb_utf8(buf, got > 0 ? (size_t)got : 0);
            }
            if (SendMessageW(c, LVM_GETITEMSTATE, i, LVIS_SELECTED) & LVIS_SELECTED) row += "  *";
            out.push_back(row);
        }
    }
    return out;
}

void cmd_dlg(script_context& ctx, const string8&) {
    HWND active = GetActiveWindow();
    for (HWND w : thread_windows()) {
        if (w == ctx.host.get_main_window()) continue;
        string8 line = "window \"" + caption_of(w) + "\" " + class_of(w);
        if (!IsWindowEnabled(w)) line += " disabled";
        if (w == active) line += " active";
        ctx.out(line);
    }
}

void cmd_get(script_context& ctx, const string8& args) {
    control_args a;
    if (!parse(ctx, args, a)) return;
    string8 text = caption_of(a.control);
    if (is_class(a.control, "Button") && (GetWindowLongW(a.control, GWL_STYLE) & (BS_CHECKBOX | BS_AUTOCHECKBOX | BS_RADIOBUTTON))) {
        LRESULT check = SendMessageW(a.control, BM_GETCHECK, 0, 0);
        // The third, indeterminate state of a check box prints as unchecked too, in line with the
        // comparison in cmd_check.
        text += check == BST_CHECKED ? " [checked]" : " [unchecked]";
    }
    ctx.out(std::to_string(a.id) + ": " + text);
}

void cmd_set(script_context& ctx, const string8& args) {
    control_args a;
    if (!parse(ctx, args, a)) return;
    // The text is replaced in one message, so a control's handling of single characters is not
    // exercised as it is by cmd_type. Without TEXT the control is emptied.
    SendMessageW(a.control, WM_SETTEXT, 0, (LPARAM)fb_utf16(a.rest).c_str());
}

void cmd_type(script_context& ctx, const string8& args) {
    control_args a;
    if (!parse(ctx, args, a)) return;
    HWND edit = edit_of(a.control);
    // Characters go in at the caret or over the selection; text already there is not cleared
    // first. A character outside the basic plane arrives as two messages, one for each UTF-16
    // half.
    for (wchar_t ch : fb_utf16(a.rest)) SendMessageW(edit, WM_CHAR, ch, 1);
}

void cmd_focus(script_context& ctx, const string8& args) {
    control_args a;
    if (parse(ctx, args, a)) SetFocus(a.control);
}

void cmd_click(script_context& ctx, const string8& args) {
    control_args a;
    if (!parse(ctx, args, a)) return;
    if (!IsWindowEnabled(a.control)) return ctx.error("control " + std::to_string(a.id) + " is disabled");
    // The send returns only when the click has been handled. If the handler opens a modal dialog,
    // this command stays on the stack until that dialog ends.
    SendMessageW(a.control, BM_CLICK, 0, 0);
}

void cmd_check(script_context& ctx, const string8& args) {
    control_args a;
    if (!parse(ctx, args, a)) return;
    // Anything other than exactly 1, a missing value included, asks for unchecked.
    bool want = a.rest == "1";
    if (!IsWindowEnabled(a.control)) return ctx.error("control " + std::to_string(a.id) + " is disabled");
    // Clicked only when the state differs, since a click toggles. BM_SETCHECK would change the
    // mark without sending the parent BN_CLICKED.
    if ((SendMessageW(a.control, BM_GETCHECK, 0, 0) == BST_CHECKED) != want) SendMessageW(a.control, BM_CLICK, 0, 0);
}

void cmd_select(script_context& ctx, const string8& args) {
    control_args a;
    if (!parse(ctx, args, a)) return;
    std::vector<string8> rows = rows_of(a.control);
    bool tabs = is_class(a.control, "SysTabControl32");
    size_t index = SIZE_MAX;
    // Text is tried before the number: in a list with a row reading "2", the argument 2 picks that
    // row and not the one at index 2. Of equal rows the first is taken. The selected tab also
    // matches without its marker.
    for (size_t i = 0; i < rows.size() && index == SIZE_MAX; i++)
        if (rows[i] == a.rest || (tabs && rows[i] == a.rest + "  *")) index = i;
    if (index == SIZE_MAX && !script_index(a.rest, index)) return ctx.error("no row '" + a.rest + "'");
    // This also turns away controls of other classes, for which rows_of gives no rows, so the last
    // branch below is reached by list views alone.
    if (index >= rows.size()) return ctx.error("no row " + a.rest);
    if (is_class(a.control, "ComboBox")) {
        SendMessageW(a.control, CB_SETCURSEL, index, 0);
        notify_parent(a.control, CBN_SELCHANGE);
    } else if (is_class(a.control, "ListBox")) {
        SendMessageW(a.control, LB_SETCURSEL, index, 0);
        notify_parent(a.control, LBN_SELCHANGE);
    } else if (tabs) {
        // As a click on a tab: the parent may refuse the change (TCN_SELCHANGING), then it hears of it.
        NMHDR hdr = {a.control, (UINT_PTR)a.id, TCN_SELCHANGING};
        // A non-zero answer from the parent means no; the selection has not been touched yet, so
        // nothing needs undoing.
        if (SendMessageW(GetParent(a.control), WM_NOTIFY, a.id, (LPARAM)&hdr)) return ctx.error("the tab change was refused");
        // TCM_SETCURSEL sends neither notification itself, so both are sent by hand around it, in
        // the order of a real click.
        SendMessageW(a.control, TCM_SETCURSEL, index, 0);
        hdr.code = TCN_SELCHANGE;
        SendMessageW(GetParent(a.control), WM_NOTIFY, a.id, (LPARAM)&hdr);
    } else {
        LVITEMW none = {};
        none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        // Index -1 addresses all items, and the zero state under this mask clears them. Without
        // this step a list with multiple selection would keep its earlier rows selected. The list
        // view reports item changes to its parent itself, so none are sent here.
        SendMessageW(a.control, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&none);
        LVITEMW it = {};
        it.stateMask = it.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(a.control, LVM_SETITEMSTATE, index, (LPARAM)&it);
        // The selection mark is the anchor from which a later Shift selection extends, as after a
        // real click.
        SendMessageW(a.control, LVM_SETSELECTIONMARK, 0, (LPARAM)index);
    }
}

void cmd_rows(script_context& ctx, const string8& args) {
    control_args a;
    if (!parse(ctx, args, a)) return;
    std::vector<string8> rows = rows_of(a.control);
    // The printed numbers start at 0 and are the ones cmd_select takes.
    for (size_t i = 0; i < rows.size(); i++) ctx.out(std::to_string(i) + ": " + rows[i]);
}

void cmd_enabled(script_context& ctx, const string8& args) {
    control_args a;
    // Only the control's own state is asked: in a window that a modal dialog has disabled, it can
    // still read as enabled.
    if (parse(ctx, args, a)) ctx.out(std::to_string(a.id) + (IsWindowEnabled(a.control) ? ": enabled" : ": disabled"));
}

// The end of a label edit in a list view, as the control reports it (no TEXT: the edit was cancelled).
void cmd_label(script_context& ctx, const string8& args) {
    control_args a;
    if (!parse(ctx, args, a)) return;
    size_t sp = a.rest.find(' ');
    size_t row;
    if (!script_index(a.rest.substr(0, sp), row)) return ctx.error("expected a row number");
    std::wstring text = sp == string8::npos ? std::wstring() : fb_utf16(a.rest.substr(sp + 1));
    NMLVDISPINFOW info = {};
    info.hdr.hwndFrom = a.control;
    info.hdr.idFrom = a.id;
    info.hdr.code = LVN_ENDLABELEDITW;
    info.item.iItem = (int)row;
    info.item.mask = LVIF_TEXT;
    // "3 New name" reports the text New name for row 3, while "3" alone gives a null pointer,
    // which is how a list view reports a cancelled edit. A space with nothing after it is an edit
    // that ended with empty text.
    info.item.pszText = sp == string8::npos ? nullptr : &text[0];
    // Only the parent's answer is reported. No edit is open in the control, so an accepted text
    // appears in the row only if the parent puts it there.
    LRESULT r = SendMessageW(GetParent(a.control), WM_NOTIFY, a.id, (LPARAM)&info);
    ctx.out(r ? "label: accepted" : "label: refused");
}

void cmd_notify(script_context& ctx, const string8& args) {
    control_args a;
    if (!parse(ctx, args, a)) return;
    NMHDR hdr = {a.control, (UINT_PTR)a.id, 0};
    if (a.rest == "click") hdr.code = NM_CLICK;
    else if (a.rest == "return") hdr.code = NM_RETURN;
    else if (a.rest == "dblclk") hdr.code = NM_DBLCLK;
    else return ctx.error("expected click, return or dblclk");
    // NMLINK begins with the NMHDR, so a handler that wants just the header can read it, and one
    // for a link control finds a zeroed item behind it: link index 0 with empty id and URL.
    NMLINK link = {};
    link.hdr = hdr;
    SendMessageW(GetParent(a.control), WM_NOTIFY, a.id, (LPARAM)&link);
}

void cmd_close(script_context& ctx, const string8& args) {
    control_args a;
    if (!parse(ctx, args, a, false)) return;
    if (a.rest.empty()) {
        // Posted rather than sent, so the command returns first and the window closes from the
        // message loop.
        PostMessageW(a.window, WM_CLOSE, 0, 0);
        return;
    }
    // IDOK is 1 and IDCANCEL 2, which leaves 0 free to mean neither.
    int id = a.rest == "OK" ? IDOK : a.rest == "CANCEL" ? IDCANCEL : 0;
    if (!id) return ctx.error("expected OK or CANCEL");
    HWND button = find_control(a.window, id);
    if (button && !IsWindowEnabled(button)) return ctx.error(a.rest + " is disabled");
    // Sent even when no such button is found, with a null control handle, as the dialog manager
    // does for Escape in a dialog without a Cancel button.
    SendMessageW(a.window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)button);
}

void cmd_screenshot(script_context& ctx, const string8& args) {
    control_args a;
    // No control is parsed here, so all that follows the caption is the file name, spaces
    // included.
    if (!parse(ctx, args, a, false)) return;
    if (a.rest.empty()) return ctx.error("expected a file name");
    std::wstring path = ctx.resolve(a.rest);
    ctx.host.settle(150);  // a window just opened is drawn a moment later
    rgb_image img;
    // The file is written only once the capture has succeeded.
    if (!capture_window(a.window, false, img) || !write_png(path, img)) return ctx.error("no screenshot written to " + a.rest);
    ctx.out("screenshot: \"" + caption_of(a.window) + "\" " + std::to_string(img.width) + "x" + std::to_string(img.height));
}

// CAPTION is optional throughout because target_window picks a window when none is named.
script_command c01("dlg", "dlg                the open windows of the player: caption, class, disabled, active", cmd_dlg);
script_command c02("dlg-get", "dlg-get [\"CAPTION\"] ID  a control's text (and check state)", cmd_get);
script_command c03("dlg-set", "dlg-set [\"CAPTION\"] ID TEXT  replace a control's text (WM_SETTEXT)", cmd_set);
script_command c04("dlg-type", "dlg-type [\"CAPTION\"] ID TEXT  type TEXT into an edit or a combo box's edit", cmd_type);
script_command c05("dlg-focus", "dlg-focus [\"CAPTION\"] ID  give a control the focus", cmd_focus);
script_command c06("dlg-click", "dlg-click [\"CAPTION\"] ID  click a button (an error when it is disabled)", cmd_click);
script_command c07("dlg-check", "dlg-check [\"CAPTION\"] ID 0|1  set a check box by clicking it", cmd_check);
script_command c08("dlg-select", "dlg-select [\"CAPTION\"] ID N|TEXT  choose a row of a combo box, list box or list view, or a tab", cmd_select);
script_command c09("dlg-rows", "dlg-rows [\"CAPTION\"] ID  the rows of a combo box, list box or list view, or the tabs (* selected)", cmd_rows);
script_command c10("dlg-enabled", "dlg-enabled [\"CAPTION\"] ID  enabled or disabled", cmd_enabled);
script_command c11("dlg-label", "dlg-label [\"CAPTION\"] ID ROW [TEXT]  end a label edit of a list view row (no TEXT: cancelled)", cmd_label);
script_command c12("dlg-notify", "dlg-notify [\"CAPTION\"] ID click|return|dblclk  a control's notification", cmd_notify);
script_command c13("dlg-close", "dlg-close [\"CAPTION\"] [OK|CANCEL]  close a window, or press its OK or Cancel", cmd_close);
script_command c14("dlg-screenshot", "dlg-screenshot [\"CAPTION\"] FILE.png  a picture of a window", cmd_screenshot);

}  // namespace

}  // namespace host
