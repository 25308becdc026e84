// The UTF-8 forms of Win32 calls (fb/win32_utf8.h).
#include "fb/win32_utf8.h"
#include "fb/ui.h"
#include <commctrl.h>
#include <shellapi.h>

namespace {
// Asks for the length first, then lets the count returned by the second call decide how much is
// converted, because the reported length may exceed the real text. For "Radio" n is 5 and the
// buffer holds 6, the last place being for the terminator.
string8 window_text(HWND w) {
    int n = GetWindowTextLengthW(w);
    if (n <= 0) return string8();
    std::wstring buf((size_t)n + 1, L'\0');
    int got = GetWindowTextW(w, &buf[0], n + 1);
    return fb_utf8(buf.c_str(), got > 0 ? (size_t)got : 0);
}

// Messages whose WPARAM is an index and which fill a buffer sized by their LEN companion.
bool text_length_message(UINT msg, UINT& len_msg) {
    // The index means the same row in both messages, so the caller can reuse its WPARAM for the
    // length query and the read.
    switch (msg) {
    case CB_GETLBTEXT: len_msg = CB_GETLBTEXTLEN; return true;
    case LB_GETTEXT: len_msg = LB_GETTEXTLEN; return true;
    default: return false;
    }
}
}  // namespace

bool uSetWindowText(HWND window, const char* text) { return SetWindowTextW(window, fb_utf16(text ? text : "").c_str()) != 0; }
string8 uGetWindowText(HWND window) { return window_text(window); }

bool uSetDlgItemText(HWND dialog, int id, const char* text) {
    return SetDlgItemTextW(dialog, id, fb_utf16(text ? text : "").c_str()) != 0;
}
string8 uGetDlgItemText(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    return item ? window_text(item) : string8();
}

LRESULT uSendDlgItemMessageText(HWND dialog, int id, UINT msg, WPARAM wp, const char* text) {
    // The local string keeps the UTF-16 text alive until the synchronous send returns.
    std::wstring w = fb_utf16(text ? text : "");
    return SendDlgItemMessageW(dialog, id, msg, wp, (LPARAM)w.c_str());
}

bool uSendDlgItemMessageText(HWND dialog, int id, UINT msg, WPARAM index, string8& out) {
    // Cleared before any test, so a false return leaves no text from an earlier call.
    out.clear();
    UINT len_msg;
    if (!text_length_message(msg, len_msg)) return false;
    // The length excludes the terminator, hence the extra character in the buffer below.
    LRESULT n = SendDlgItemMessageW(dialog, id, len_msg, index, 0);
    if (n < 0) return false;  // CB_ERR / LB_ERR
    std::wstring buf((size_t)n + 1, L'\0');
    LRESULT got = SendDlgItemMessageW(dialog, id, msg, index, (LPARAM)&buf[0]);
    if (got < 0) return false;
    out = fb_utf8(buf.c_str(), (size_t)got);
    return true;
}

int uMessageBox(HWND parent, const char* text, const char* caption, UINT type) {
    return MessageBoxW(parent, fb_utf16(text ? text : "").c_str(), fb_utf16(caption ? caption : "").c_str(), type);
}

bool uShellExecute(HWND parent, const char* verb, const char* file, const char* parameters, const char* directory, int show) {
    service_ptr_t<shell_launcher> launcher;
    // When the player offers a launcher, its answer is final; Windows is called directly only
    // without one.
    if (try_api_create_t(launcher)) return launcher->shell_execute(parent, verb, file, parameters, directory, show);
    auto opt = [](const char* s) { return s ? fb_utf16(s) : std::wstring(); };
    std::wstring v = opt(verb), f = opt(file), p = opt(parameters), d = opt(directory);
    // Null verb, parameters and directory are passed on as null, since a null verb selects the
    // default action. A null file becomes an empty string.
    HINSTANCE r = ShellExecuteW(parent, verb ? v.c_str() : nullptr, f.c_str(), parameters ? p.c_str() : nullptr,
                                directory ? d.c_str() : nullptr, show);
    // ShellExecuteW returns a status in the form of a handle: values above 32 mean success, lower
    // ones are error codes.
    return (INT_PTR)r > 32;
}

int uListView_InsertColumn(HWND list, int index, const char* text, int width) {
    std::wstring w = fb_utf16(text ? text : "");
    LVCOLUMNW c = {};
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    // pszText is not const, so it needs a writable pointer; &w[0] is valid even for empty text,
    // where it points at the terminator.
    c.pszText = &w[0];
    c.cx = width;
    // Ties the column to the subitem of the same number, which uListView_SetItemText later
    // addresses.
    c.iSubItem = index;
    return (int)SendMessageW(list, LVM_INSERTCOLUMNW, index, (LPARAM)&c);
}

int uListView_InsertItem(HWND list, int row, const char* text) {
    std::wstring w = fb_utf16(text ? text : "");
    LVITEMW it = {};
    it.mask = LVIF_TEXT;
    it.iItem = row;
    it.pszText = &w[0];
    return (int)SendMessageW(list, LVM_INSERTITEMW, 0, (LPARAM)&it);
}

bool uListView_SetItemText(HWND list, int row, int column, const char* text) {
    std::wstring w = fb_utf16(text ? text : "");
    LVITEMW it = {};
    it.iSubItem = column;
    it.pszText = &w[0];
    // The row travels in WPARAM; this message reads only the subitem and the text from the
    // structure, so no mask is set.
    return SendMessageW(list, LVM_SETITEMTEXTW, row, (LPARAM)&it) != 0;
}

string8 uListView_GetItemText(HWND list, int row, int column) {
    wchar_t buf[1024];
    LVITEMW it = {};
    it.iSubItem = column;
    it.pszText = buf;
    // The size includes the terminator, so at most 1023 UTF-16 units come back and longer text is
    // cut.
    it.cchTextMax = 1024;
    LRESULT n = SendMessageW(list, LVM_GETITEMTEXTW, row, (LPARAM)&it);
    return fb_utf8(buf, n > 0 ? (size_t)n : 0);
}
