// Win32 helpers of brisquel's windows and dialogs.
#include "wpf/helpers/win32_helpers.h"
#include "fb/api.h"
#include "text/string_utils.h"
#include <commdlg.h>
#include <shobjidl.h>
#include <algorithm>
#include <cstring>

namespace {

// Reads a text of unknown length: read(buffer, size) gives the characters it placed (size or more when the
// text did not fit). The buffer starts at 256 and grows by 256 while the text comes within 10 characters of
// it, up to 1024; a text that does not fit even then is cut (when the reader cuts) or fails.
template <class Reader>
int ReadGrowing(std::wstring& out, Reader read) {
    std::vector<wchar_t> buffer;
    for (int size = 256;; size += 256) {
        // Every round starts with a zeroed buffer, so nothing of a shorter attempt is left over.
        buffer.assign(size, 0);
        int n = read(buffer.data(), size);
        if (n <= 0) break;
        // A reader that cuts reports almost the full size, so a near-full buffer is taken as a
        // sign of more text. A title of 300 characters first gives 255, which is not below 246; at
        // 512 it gives 300 and is accepted.
        if (n < size - 10 || size >= 1024) {
            // At 1024 a reader that reports the needed size, say 1500, ends as a failure, while
            // GetWindowTextW gives 1023 and the cut text is kept.
            if (n >= size) break;  // reported the size it needs: nothing usable
            out.assign(buffer.data(), n);
            return n;
        }
    }
    // Failure and empty text look the same to the caller: 0 and an empty string.
    out.clear();
    return 0;
}

// Reads a text whose size the function reports when asked with no buffer (the size includes the NUL).
template <class Reader>
int ReadAsked(std::wstring& out, Reader read) {
    // "C:\Temp" has 7 characters, so need is 8 and the second call should give 7.
    int need = read(nullptr, 0);
    if (need <= 0) { out.clear(); return 0; }
    std::vector<wchar_t> buffer(need + 1, 0);
    int n = read(buffer.data(), need + 1);
    // The text can change between the two calls. If it no longer fits, the reader reports a size
    // above need, and the buffer is not used.
    if (n <= 0 || n > need) { out.clear(); return 0; }
    out.assign(buffer.data(), n);
    return n;
}

// Instance for dialogs and string resources: the component's own when there is one, otherwise that
// of the running executable.
HINSTANCE ModuleOrProcess() {
    HINSTANCE h = core_api::get_my_instance();
    return h ? h : GetModuleHandleW(nullptr);
}

// Keeps COM alive for a shell call made from a thread that may not have it yet.
class ComScope {
public:
    // Also succeeds when the thread already has COM in this mode, and that call needs its own
    // CoUninitialize. It fails when the thread chose the multithreaded mode; COM is then usable
    // but not ours to close.
    ComScope() : m_ok(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComScope() { if (m_ok) CoUninitialize(); }

private:
    // True when this object's CoInitializeEx succeeded, so the destructor balances exactly that
    // call.
    bool m_ok;
};

// Shared body of the open and save dialogs. Cancelling and errors both return false and leave out
// unchanged; filter is a list of NUL-terminated pairs closed by an extra NUL, as the common
// dialogs expect.
bool ChooseFileName(std::wstring& out, HWND owner, const wchar_t* filter, const wchar_t* initial,
                    const wchar_t* default_ext, DWORD flags, bool save) {
    wchar_t buffer[1040] = {};
    // The same buffer carries the suggested name in and the chosen path out.
    if (initial) CopyWideN(buffer, initial, 1040);
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.hInstance = ModuleOrProcess();
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = 1040;
    ofn.lpstrDefExt = default_ext;
    ofn.Flags = flags;
    if (!(save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn))) return false;
    out = buffer;
    return true;
}

// length is in units of Char and includes the terminating zero: "abc" has to come with 4, and a
// length of 3 would place "ab". The type of Char has to fit the clipboard format.
template <class Char>
bool PutOnClipboard(HWND owner, const Char* text, size_t length, UINT format) {
    // An owner is required because EmptyClipboard gives the clipboard to the window that opened
    // it, and with a null owner SetClipboardData fails.
    if (!text || length == 0 || !owner) return false;
    // The clipboard takes movable global memory, which has to be locked for writing and unlocked
    // before it is handed over.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, length * sizeof(Char));
    if (!block) return false;
    Char* p = static_cast<Char*>(GlobalLock(block));
    if (!p) { GlobalFree(block); return false; }
    // The last unit stays the zero of the fresh block, whatever the caller's text holds there.
    memcpy(p, text, (length - 1) * sizeof(Char));
    GlobalUnlock(block);
    if (!OpenClipboard(owner)) { GlobalFree(block); return false; }
    // Once SetClipboardData succeeds the system owns the block, and it must be neither freed nor
    // written here.
    bool placed = EmptyClipboard() && SetClipboardData(format, block) != nullptr;
    CloseClipboard();
    if (!placed) GlobalFree(block);  // still ours when the clipboard did not take it
    return placed;
}

// Converts the font's cell height from logical to device units. Using the distance between two
// points removes the origin offset, and every failure or zero height becomes 1, so callers can
// divide by it.
int DcFontHeight(HDC dc) {
    TEXTMETRICW tm;
    if (!GetTextMetricsW(dc, &tm)) return 1;
    POINT p[2] = {{0, 0}, {0, tm.tmHeight}};
    LPtoDP(dc, p, 2);
    int h = abs(p[1].y - p[0].y);
    return h < 1 ? 1 : h;
}

int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM, LPARAM data) {
    // The dialog takes a start folder once it is initialised. TRUE says that data is a path string
    // and not an item list; data is the lParam that BrowseForFolder set.
    if (message == BFFM_INITIALIZED && data) SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------

int GetWindowTextString(std::wstring& out, HWND window) {
    // GetWindowTextW cuts silently, so a longer title comes back as its first 1023 characters.
    return ReadGrowing(out, [&](wchar_t* b, int size) { return GetWindowTextW(window, b, size); });
}

int GetDlgItemTextString(std::wstring& out, HWND dialog, int item_id) {
    HWND item = GetDlgItem(dialog, item_id);
    // Cleared before the first exit, so each failure path leaves an empty string.
    out.clear();
    if (!item) return 0;
    // Asks the control for its length instead of using ReadGrowing, so long edit texts are not
    // limited to 1023 characters.
    LRESULT length = SendMessageW(item, WM_GETTEXTLENGTH, 0, 0);
    if (length <= 0) return 0;
    std::vector<wchar_t> buffer(length + 1, 0);
    LRESULT n = SendMessageW(item, WM_GETTEXT, length + 1, (LPARAM)buffer.data());
    if (n <= 0) return 0;
    // The reported length may be larger than the text that follows, so n decides, capped at the
    // room that was asked for.
    out.assign(buffer.data(), std::min<LRESULT>(n, length));
    return (int)out.size();
}

// ---------------------------------------------------------------------------------------------------------

bool ChooseOpenFile(std::wstring& out, HWND owner, const wchar_t* filter, const wchar_t* initial,
                    const wchar_t* default_ext) {
    // Requires an existing file, whereas the save variant requires just an existing folder.
    return ChooseFileName(out, owner, filter, initial, default_ext,
                          OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING,
                          false);
}

bool ChooseSaveFile(std::wstring& out, HWND owner, const wchar_t* filter, const wchar_t* initial,
                    const wchar_t* default_ext) {
    // The overwrite prompt takes effect here: the dialog itself asks before it returns the name of
    // an existing file.
    return ChooseFileName(out, owner, filter, initial, default_ext,
                          OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING,
                          true);
}

namespace {
// One body for the wide and the ANSI dialog: the function pointer decides the structure type, and
// Font has to be the matching LOGFONT.
template <class Choose, class Font>
bool ChooseFontWith(HWND owner, Font& font, BOOL(WINAPI* choose)(Choose*)) {
    Choose cf = {};
    cf.lStructSize = sizeof(cf);
    cf.hwndOwner = owner;
    // The dialog works on the caller's structure directly: it supplies the initial selection and
    // receives the chosen font.
    cf.lpLogFont = &font;
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_FORCEFONTEXIST;
    cf.nFontType = SCREEN_FONTTYPE;
    return choose(&cf) != 0;
}
}  // namespace

bool ChooseFontDialog(HWND owner, LOGFONTW& font) { return ChooseFontWith(owner, font, ChooseFontW); }
bool ChooseFontDialogA(HWND owner, LOGFONTA& font) { return ChooseFontWith(owner, font, ChooseFontA); }

bool ChooseColorDialog(HWND owner, COLORREF& colour, COLORREF custom) {
    // The first custom slot shows custom and the other fifteen are black. The array is local, so
    // custom colours the user defines are gone after the call.
    COLORREF customs[16] = {custom};
    CHOOSECOLORW cc = {};
    cc.lStructSize = sizeof(cc);
    cc.hwndOwner = owner;
    // Serves as the starting colour because of CC_RGBINIT; the caller's value changes just when
    // the dialog is confirmed.
    cc.rgbResult = colour;
    cc.lpCustColors = customs;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
    if (!ChooseColorW(&cc)) return false;
    colour = cc.rgbResult;
    return true;
}

bool BrowseForFolder(std::wstring& out, HWND owner, const wchar_t* title, const wchar_t* initial) {
    // The new dialog style needs COM on this thread. Declared first, the scope outlasts the item
    // list that is freed below.
    ComScope com;
    BROWSEINFOW bi = {};
    bi.hwndOwner = owner;
    bi.lpszTitle = title;
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    bi.lpfn = BrowseCallback;
    // Reaches BrowseCallback as its data argument; null leaves the dialog at its default folder.
    bi.lParam = (LPARAM)initial;
    LPITEMIDLIST list = SHBrowseForFolderW(&bi);
    if (!list) return false;
    wchar_t path[MAX_PATH] = {};
    bool ok = SHGetPathFromIDListW(list, path) != FALSE;
    // The list belongs to the caller of SHBrowseForFolderW, so it is freed whether or not it had a
    // path.
    FreeShellItemList(list);
    if (ok) out = path;
    return ok;
}

// ---------------------------------------------------------------------------------------------------------

bool CopyTextToClipboard(HWND owner, const wchar_t* text, size_t length) {
    // length counts UTF-16 units with the terminating zero, as PutOnClipboard expects.
    return PutOnClipboard(owner, text, length, CF_UNICODETEXT);
}

bool CopyAnsiTextToClipboard(HWND owner, const char* text, size_t length) {
    // Here length counts bytes with the zero, which in a double-byte code page is not the number
    // of characters.
    return PutOnClipboard(owner, text, length, CF_TEXT);
}

// Measures a font without a window by selecting it into a memory DC that matches the screen.
int GetFontPixelHeight(HFONT font) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // The screen DC serves just as a model for the memory DC, so it goes back before the first
    // exit.
    ReleaseDC(nullptr, screen);
    if (!dc) return 1;
    HGDIOBJ old = SelectObject(dc, font);
    int h = DcFontHeight(dc);
    // The caller's font has to leave the DC before the DC is deleted, so that the caller can
    // delete the font later.
    SelectObject(dc, old);
    DeleteDC(dc);
    return h;
}

int GetDcFontPixelHeight(HDC dc) { return dc ? DcFontHeight(dc) : 1; }

// ---------------------------------------------------------------------------------------------------------

void ReplaceInvalidFileNameChars(std::wstring& text, wchar_t replacement) {
    // Works on references, so the string is changed in place and keeps its length.
    for (wchar_t& c : text)
        if (IsBadFileNameChar(c)) c = replacement;
}

void ReplaceInvalidFileNameChars(wchar_t* text, wchar_t replacement) {
    // The loop condition tests the pointer too, which makes null a no-op.
    for (; text && *text; ++text)
        if (IsBadFileNameChar(*text)) *text = replacement;
}

int FindInvalidPathChar(const wchar_t* text, int n) {
    static const wchar_t list[] = L"*?|\"<>:";
    if (!text || n <= 0) return -1;
    // Keeps wmemchr within the seven listed characters. A smaller n narrows the test from the end:
    // n = 2 looks just for * and ?.
    if (n > 7) n = 7;
    for (int i = 0; text[i]; i++)
        if (wmemchr(list, text[i], n)) return i;
    return -1;
}

bool HasBadPathChars(const wchar_t* text) {
    if (!text || !*text) return false;
    // The first character is left out of the test, so "?a" gives false and "a?" gives true.
    for (const wchar_t* p = text + 1; *p; ++p)
        if (IsBadFileNameChar(*p)) return true;
    return false;
}

bool HasBadPathCharsLoose(const wchar_t* text) {
    if (!text || !*text) return false;
    // Unlike HasBadPathChars this accepts the slash and the colon, so "C:/a" passes here.
    return wcspbrk(text + 1, L"\"*<>?|") != nullptr;
}

bool HasInvalidPathChar(const wchar_t* text) { return FindInvalidPathChar(text, 7) >= 0; }

// ---------------------------------------------------------------------------------------------------------

int ThemeLibrary::s_uses = 0;
// Module and function pointer are set in Acquire and cleared together in Release, when the last
// user leaves.
HMODULE ThemeLibrary::s_module = nullptr;
ThemeLibrary::enable_texture_fn ThemeLibrary::s_enable_texture = nullptr;

bool ThemeLibrary::Acquire() {
    // The count rises even if loading fails, so callers pair each Acquire with a Release. A failed
    // load is not tried again until the count has returned to 0.
    if (s_uses++ == 0 && !s_module) {
        s_module = LoadLibraryW(L"uxtheme.dll");
        if (s_module)
            s_enable_texture = reinterpret_cast<enable_texture_fn>(GetProcAddress(s_module, "EnableThemeDialogTexture"));
    }
    return s_enable_texture != nullptr;
}

HRESULT ThemeLibrary::EnableDialogTexture(HWND window, DWORD flags) {
    // A missing function gives 0, which reads as success, so dialogs need no special case for it.
    return s_enable_texture ? s_enable_texture(window, flags) : 0;
}

void ThemeLibrary::Release() {
    // A surplus Release is ignored; a negative count would keep the next Acquire from loading the
    // library.
    if (s_uses <= 0) return;
    if (--s_uses == 0 && s_module) {
        FreeLibrary(s_module);
        s_module = nullptr;
        // Cleared with the module, because the pointer leads into code that may now be unloaded.
        s_enable_texture = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------------------

const DialogLayoutItem kAssociationListLayout[6] = {{2, 5}, {1158, 5}, {1097, 5}, {1200, 4}, {1145, 10}, {1096, 10}};
// The bound has to match the twelve pairs: with fewer pairs the rest of the array would be filled
// with zeroed items.
const DialogLayoutItem kOnlineSearchLayout[12] = {{2, 5},    {1, 5},    {1158, 5}, {1074, 1}, {1073, 2}, {1128, 10},
                                                  {1143, 4}, {1135, 6}, {1144, 4}, {1136, 6}, {1126, 4}, {1161, 6}};

// Copies the items, so the caller's array need not outlive the object. m_rects has one entry per
// item at the same index. The limits are in dialog units, and a zero in either number of a pair
// switches that limit off.
DialogLayout::DialogLayout(const DialogLayoutItem* items, size_t count, int min_width, int min_height, int max_width,
                           int max_height)
    : m_rects(count), m_min_width(min_width), m_min_height(min_height), m_max_width(max_width),
      m_max_height(max_height), m_items(items, items + count) {}

// The dialog procedure passes its messages through here. WM_INITDIALOG records the reference
// layout that every later WM_SIZE is computed from; true means that the message was dealt with.
bool DialogLayout::HandleMessage(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        m_dialog = dialog;
        GetClientRect(dialog, &m_client);
        for (size_t i = 0; i < m_items.size(); i++) {
            RECT r = {};
            HWND item = GetDlgItem(dialog, m_items[i].id);
            // Screen coordinates become client coordinates of the dialog, both corners in one
            // call. A control that does not exist keeps an empty rectangle and is skipped on
            // resizing.
            if (item && GetWindowRect(item, &r)) MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
            m_rects[i] = r;
        }
        return false;
    case WM_GETMINMAXINFO: {
        MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lparam);
        if (m_max_width && m_max_height) {
            RECT r = {0, 0, m_max_width, m_max_height};
            // Turns dialog units into pixels for the dialog's font, so the limits grow with the
            // font.
            MapDialogRect(dialog, &r);
            info->ptMaxTrackSize = {r.right, r.bottom};
        }
        if (m_min_width && m_min_height) {
            RECT r = {0, 0, m_min_width, m_min_height};
            MapDialogRect(dialog, &r);
            info->ptMinTrackSize = {r.right, r.bottom};
        }
        return true;
    }
    case WM_SIZE: {
        // Sizes that arrive before WM_INITDIALOG are ignored, because there is nothing recorded to
        // compare with.
        if (!m_dialog || dialog != m_dialog) return false;
        RECT now;
        GetClientRect(dialog, &now);
        // The difference is taken from the original client size and not from the last one, so
        // repeated resizing adds up no error.
        int dx = (now.right - now.left) - (m_client.right - m_client.left);
        int dy = (now.bottom - now.top) - (m_client.bottom - m_client.top);
        for (size_t i = 0; i < m_items.size(); i++) {
            HWND item = GetDlgItem(dialog, m_items[i].id);
            if (!item) continue;
            RECT r = m_rects[i];
            int f = m_items[i].flags;
            // Following wins over stretching when both are set. With dx = 60 an item from 300 to
            // 380 moves to 360 to 440 when it follows, and becomes 300 to 440 when it stretches.
            if (f & follow_right) OffsetRect(&r, dx, 0);
            else if (f & stretch_width) r.right += dx;
            if (f & follow_bottom) OffsetRect(&r, 0, dy);
            else if (f & stretch_height) r.bottom += dy;
            SetWindowPos(item, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // Repaints at once, so the moved controls leave no traces while the user drags the border.
        RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        return true;
    }
    case WM_DESTROY:
        // Stops later WM_SIZE handling until the next WM_INITDIALOG; false lets the dialog do its
        // own cleanup.
        if (dialog == m_dialog) m_dialog = nullptr;
        return false;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------

bool QueryAppThemed() {
    // Takes its own reference to the library and gives it back below, so it works with or without
    // a loaded ThemeLibrary.
    HMODULE lib = LoadLibraryW(L"uxtheme.dll");
    if (!lib) return false;
    typedef BOOL(WINAPI * fn)();
    fn is_themed = reinterpret_cast<fn>(GetProcAddress(lib, "IsAppThemed"));
    bool themed = is_themed && is_themed() == 1;
    FreeLibrary(lib);
    return themed;
}

// A negative alpha removes the layered style and makes the window opaque again; 0 is fully
// transparent, and values above 255 count as 255.
bool SetWindowAlpha(HWND window, int alpha) {
    LONG_PTR ex = GetWindowLongPtrW(window, GWL_EXSTYLE);
    if (alpha < 0) {
        SetWindowLongPtrW(window, GWL_EXSTYLE, ex & ~WS_EX_LAYERED);
        return true;
    }
    typedef BOOL(WINAPI * fn)(HWND, COLORREF, BYTE, DWORD);
    fn set_layered = reinterpret_cast<fn>(GetProcAddress(GetModuleHandleW(L"User32"), "SetLayeredWindowAttributes"));
    // Leaves before the style is changed, so the window is not layered without an alpha value.
    if (!set_layered) return false;
    // The style has to come first, because SetLayeredWindowAttributes fails on a window that is
    // not layered.
    SetWindowLongPtrW(window, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    return set_layered(window, 0, (BYTE)std::min(alpha, 255), LWA_ALPHA) != FALSE;
}

void CenterWindow(HWND window, HWND over) {
    RECT w, o;
    if (!GetWindowRect(window, &w)) return;
    // Without a usable window to centre over, the desktop window's rectangle takes its place.
    if (!over || !GetWindowRect(over, &o)) GetWindowRect(GetDesktopWindow(), &o);
    // Half of the size difference is added to the left and top edge. Over a window from 100 to
    // 900, one that is 300 wide starts at 100 + 500 / 2 = 350; a wider window than over sticks out
    // equally on both sides.
    POINT p = {o.left + ((o.right - o.left) - (w.right - w.left)) / 2, o.top + ((o.bottom - o.top) - (w.bottom - w.top)) / 2};
    HWND parent = (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) ? GetParent(window) : nullptr;
    // SetWindowPos places a child relative to its parent's client area, but other windows in
    // screen coordinates.
    if (parent) ScreenToClient(parent, &p);
    SetWindowPos(window, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool IsWindowsNT() {
    // -1 means not asked yet. The first answer is kept for the life of the process, and a failed
    // version call counts as no.
    static int known = -1;
    if (known < 0) {
        OSVERSIONINFOW v = {};
        v.dwOSVersionInfoSize = sizeof(v);
        known = GetVersionExW(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_NT ? 1 : 0;
    }
    return known == 1;
}

std::wstring FormatLastError() {
    // Has to be the first call here, since the ones that follow may replace the error code.
    DWORD code = GetLastError();
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the text argument receives a pointer to memory from the
    // system, which LocalFree returns. Ignoring inserts matters because messages can contain %1
    // and no arguments are passed.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text),
                             0, nullptr);
    // An unknown code gives an empty string; a line break at the end of the system's text is kept.
    std::wstring out = n && text ? std::wstring(text, n) : std::wstring();
    if (text) LocalFree(text);
    return out;
}

bool RunProcess(const wchar_t* command_line, DWORD* exit_code) {
    if (!command_line) return false;
    std::vector<wchar_t> line(command_line, command_line + wcslen(command_line) + 1);  // CreateProcessW may write
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    // With no separate program name, Windows takes the program from the start of the command line,
    // so a path with spaces should be quoted there.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    bool ok = true;
    if (exit_code) {
        // The calling thread stays in this loop until the process ends. Just paint messages are
        // dispatched between the waits, so input cannot start another action meanwhile.
        while (WaitForSingleObject(pi.hProcess, 100) == WAIT_TIMEOUT) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageW(&msg);
        }
        ok = GetExitCodeProcess(pi.hProcess, exit_code) != FALSE;
    }
    // Closing the handles does not end the process; without exit_code it simply runs on.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return ok;
}

// item is an index or a command id, depending on by_position. A missing item and an empty text
// both give 0.
int GetMenuItemString(std::wstring& out, HMENU menu, UINT item, bool by_position) {
    return ReadGrowing(out, [&](wchar_t* b, int size) {
        return GetMenuStringW(menu, item, b, size, by_position ? MF_BYPOSITION : MF_BYCOMMAND);
    });
}

int LoadStringResource(std::wstring& out, HINSTANCE instance, UINT id) {
    // LoadStringW cuts a text that is too long, so the growing buffer is what finds the full
    // length, up to 1023 characters.
    return ReadGrowing(out, [&](wchar_t* b, int size) { return LoadStringW(instance, id, b, size); });
}

int LoadStringResource(std::wstring& out, UINT id) { return LoadStringResource(out, ModuleOrProcess(), id); }

int GetListViewItemText(std::wstring& out, HWND list, int item, int subitem) {
    return ReadGrowing(out, [&](wchar_t* b, int size) {
        // Built anew for each attempt, because the buffer and its size change. The message itself
        // carries the item index, so the structure needs just the sub-item.
        LVITEMW lv = {};
        lv.iSubItem = subitem;
        lv.pszText = b;
        lv.cchTextMax = size;
        return (int)SendMessageW(list, LVM_GETITEMTEXTW, item, (LPARAM)&lv);
    });
}

int GetModuleFileNameString(std::wstring& out, HMODULE module) {
    // A cut path is reported with the full buffer size, so a path that does not fit 1024 ends as a
    // failure and not as a wrong name.
    return ReadGrowing(out, [&](wchar_t* b, int size) { return (int)GetModuleFileNameW(module, b, size); });
}

int GetWindowsDirectoryString(std::wstring& out) {
    return ReadGrowing(out, [&](wchar_t* b, int size) { return (int)GetWindowsDirectoryW(b, size); });
}

int GetCurrentDirectoryString(std::wstring& out) {
    // Asked with size 0, the call reports the room it needs including the NUL, which is what
    // ReadAsked relies on.
    return ReadAsked(out, [&](wchar_t* b, int size) { return (int)GetCurrentDirectoryW(size, b); });
}

int GetTempPathString(std::wstring& out) {
    return ReadAsked(out, [&](wchar_t* b, int size) { return (int)GetTempPathW(size, b); });
}

bool GetTempFileNameString(std::wstring& out, const wchar_t* folder, const wchar_t* prefix) {
    wchar_t name[MAX_PATH + 1] = {};
    // The 0 makes Windows choose a unique name and create the empty file, so that nobody else gets
    // the same name; deleting it is up to the caller.
    if (!GetTempFileNameW(folder, prefix ? prefix : L"", 0, name)) return false;
    out = name;
    return true;
}

bool GetTempFileNameString(std::wstring& out, const wchar_t* prefix) {
    std::wstring folder;
    // The folder has to be known first; when it cannot be read, no file is created and out stays
    // as it was.
    return GetTempPathString(folder) && GetTempFileNameString(out, folder.c_str(), prefix);
}

int ExpandEnvironmentString(std::wstring& out, const wchar_t* text) {
    // The count includes the NUL.
    return ReadGrowing(out, [&](wchar_t* b, int size) {
        DWORD n = ExpandEnvironmentStringsW(text, b, size);
        // Brings the count in line with the other readers, which leave the NUL out when the text
        // fits. An empty text reports 1, becomes 0 here and so counts as a failure.
        return n == 0 ? 0 : (int)n - ((int)n <= size ? 1 : 0);
    });
}

int SearchPathString(std::wstring& out, const wchar_t* name, const wchar_t* extension) {
    // With a null path Windows uses its own search order, and the extension is added just when
    // name has none.
    return ReadGrowing(out, [&](wchar_t* b, int size) { return (int)SearchPathW(nullptr, name, extension, size, b, nullptr); });
}

int GetFullPathString(std::wstring& out, const wchar_t* path) {
    // Works on the text alone, relative to the current directory; the file need not exist.
    return ReadGrowing(out, [&](wchar_t* b, int size) { return (int)GetFullPathNameW(path, size, b, nullptr); });
}

int GetLongPathString(std::wstring& out, const wchar_t* path) {
    // Needs an existing path, in contrast to GetFullPathString, and gives 0 otherwise.
    return ReadGrowing(out, [&](wchar_t* b, int size) { return (int)GetLongPathNameW(path, b, size); });
}

int GetShortPathString(std::wstring& out, const wchar_t* path) {
    return ReadGrowing(out, [&](wchar_t* b, int size) { return (int)GetShortPathNameW(path, b, size); });
}

bool GetSpecialFolderPath(std::wstring& out, HWND owner, int folder_id) {
    LPITEMIDLIST list = nullptr;
    if (SUCCEEDED(SHGetSpecialFolderLocation(owner, folder_id, &list)) && list) {
        wchar_t path[MAX_PATH] = {};
        bool ok = SHGetPathFromIDListW(list, path) != FALSE;
        FreeShellItemList(list);
        if (ok) {
            out = path;
            return true;
        }
    }
    // Reached for an unknown id as well as for a folder without a file system path, so true may
    // mean the Windows folder.
    return GetWindowsDirectoryString(out) > 0;
}

bool GetSpecialFolderPath(std::wstring& out, int folder_id) { return GetSpecialFolderPath(out, nullptr, folder_id); }

bool ResolvePath(std::wstring& out, const wchar_t* path) {
    std::wstring expanded, step;
    if (!ExpandEnvironmentString(expanded, path)) return false;
    // Each step replaces the text just when it succeeds, so a path that does not exist yet still
    // gets its variables expanded and is made full.
    if (GetLongPathString(step, expanded.c_str())) expanded = step;
    if (GetFullPathString(step, expanded.c_str())) expanded = step;
    if (_wcsicmp(AfterLast(expanded, '.').c_str(), L"lnk") == 0 && expanded.find(L'.') != std::wstring::npos) {
        // A broken link is no error: the path of the .lnk itself is then the result.
        if (ResolveShortcut(step, expanded.c_str())) expanded = step;
    }
    out = expanded;
    return true;
}

bool ResolveShortcut(std::wstring& target, const wchar_t* link) {
    ComScope com;
    IShellLinkW* shell_link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&shell_link))))
        return false;
    bool ok = false;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        wchar_t path[1040] = {};
        // Load has to come before GetPath, which reads what was loaded. The last test rejects
        // links whose target has no file path, for which GetPath succeeds with an empty string.
        if (SUCCEEDED(file->Load(link, STGM_READ)) && SUCCEEDED(shell_link->GetPath(path, 1040, nullptr, 0)) && *path) {
            target = path;
            ok = true;
        }
        file->Release();
    }
    shell_link->Release();
    return ok;
}

bool CreateShortcut(const wchar_t* link, const wchar_t* target, const wchar_t* arguments, const wchar_t* icon,
                    const wchar_t* description) {
    ComScope com;
    IShellLinkW* shell_link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&shell_link))))
        return false;
    shell_link->SetPath(target);
    // Optional parts are set just when given; null leaves the new link's default.
    if (arguments) shell_link->SetArguments(arguments);
    if (icon) shell_link->SetIconLocation(icon, 0);
    if (description) shell_link->SetDescription(description);
    bool ok = false;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        // The .lnk file comes into being here, after all properties are set, and this is the call
        // that decides the result.
        ok = SUCCEEDED(file->Save(link, TRUE));
        file->Release();
    }
    shell_link->Release();
    return ok;
}

bool GetDroppedFileName(std::wstring& out, HDROP drop, UINT index) {
    // Returns the length without the NUL, or 0 for an index beyond the dropped files.
    UINT n = DragQueryFileW(drop, index, nullptr, 0);
    if (n == 0) return false;
    std::vector<wchar_t> buffer(n + 1, 0);
    if (!DragQueryFileW(drop, index, buffer.data(), n + 1)) return false;
    out = buffer.data();
    return true;
}

bool FileExists(const wchar_t* path, WIN32_FIND_DATAW* data) {
    UINT old = SetErrorMode(SEM_FAILCRITICALERRORS);
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(path, &found);
    // Restored before the result is tested, so both exits leave the process's error mode as it
    // was.
    SetErrorMode(old);
    if (h == INVALID_HANDLE_VALUE) return false;
    // One match is enough, so the search ends here. Directories match as well, and so do wildcard
    // patterns.
    FindClose(h);
    if (data) *data = found;
    return true;
}

bool FindMenuItem(HMENU menu, UINT id, HMENU& found_in, int& position) {
    // For an invalid menu the count is -1, and the loop does not run.
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; i++) {
        if (GetMenuItemID(menu, i) == id) {
            found_in = menu;
            position = i;
            return true;
        }
        // An entry that opens a sub-menu has no command id of its own, so its contents are
        // searched next. found_in then names the inner menu, and position counts within that menu.
        HMENU sub = GetSubMenu(menu, i);
        if (sub && FindMenuItem(sub, id, found_in, position)) return true;
    }
    return false;
}

bool IsMenuCommandEnabled(HWND window, UINT id) {
    HMENU menu = GetMenu(window);
    if (!menu) return false;
    // Programs often enable and grey items in reply to this message, so without it the state read
    // below could be out of date.
    SendMessageW(window, WM_INITMENU, (WPARAM)menu, 0);
    // Searches sub-menus too when given a command id, and returns (UINT)-1 if the id is nowhere.
    UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
    return state != (UINT)-1 && !(state & (MF_GRAYED | MF_DISABLED));
}

void InsertThousandsSeparators(std::wstring& digits) {
    wchar_t sep[8] = {};
    // The returned count includes the NUL, so more than 1 means a real separator; just its first
    // character is used.
    wchar_t s = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, sep, 8) > 1 && sep[0] ? sep[0] : L'\'';
    // Every character counts as a digit, so the text should hold digits alone. "1234567" becomes
    // 1234 and 567 after the first insertion, and the second one goes in at index 1.
    for (int i = (int)digits.size() - 3; i > 0; i -= 3) digits.insert(digits.begin() + i, s);
}

bool LoadResourceData(HINSTANCE instance, const wchar_t* type, const wchar_t* id, std::vector<uint8_t>& out) {
    HRSRC res = FindResourceW(instance, id, type);
    if (!res) return false;
    HGLOBAL loaded = LoadResource(instance, res);
    const uint8_t* p = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    DWORD size = SizeofResource(instance, res);
    if (!p) return false;
    // Copied because the locked memory belongs to the module and goes away with it; there is
    // nothing to unlock or free.
    out.assign(p, p + size);
    return true;
}

bool ReadStringValue(HKEY key, const wchar_t* name, std::wstring& out) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    // REG_EXPAND_SZ is accepted, but its variables stay unexpanded; ExpandEnvironmentString can do
    // that afterwards.
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, 0);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS)
        return false;
    // size is in bytes and may or may not include a NUL. "abc" with it is 8 bytes, a limit of 4
    // units, and wcsnlen finds 3.
    out.assign(buffer.data(), wcsnlen(buffer.data(), size / sizeof(wchar_t)));
    return true;
}

int CodePageToCharset(int code_page) {
    switch (code_page) {
    case 932: return SHIFTJIS_CHARSET;
    case 936: return GB2312_CHARSET;
    case 949: return HANGEUL_CHARSET;
    case 950: return CHINESEBIG5_CHARSET;
    case 1253: return GREEK_CHARSET;
    }
    // Equals ANSI_CHARSET, the answer for every code page not listed above.
    return 0;
}

static bool MapChinese(std::wstring& out, const std::wstring& text, DWORD flags) {
    const LCID locale = 0x20804;
    // A source length of 0 is an error for LCMapStringW, while empty text is a valid input here.
    if (text.empty()) { out.clear(); return true; }
    int n = LCMapStringW(locale, flags, text.c_str(), (int)text.size(), nullptr, 0);
    if (n <= 0) return false;
    // Collecting the result separately allows out and text to be the same string and leaves out
    // unchanged on failure.
    std::wstring mapped(n, L'\0');
    if (LCMapStringW(locale, flags, text.c_str(), (int)text.size(), mapped.data(), n) <= 0) return false;
    out = mapped;
    return true;
}

bool ToTraditionalChinese(std::wstring& out, const std::wstring& text) { return MapChinese(out, text, LCMAP_TRADITIONAL_CHINESE); }
bool ToSimplifiedChinese(std::wstring& out, const std::wstring& text) { return MapChinese(out, text, LCMAP_SIMPLIFIED_CHINESE); }

void FreeShellItemList(LPITEMIDLIST list) {
    // Shell item lists come from the COM task allocator and have to go back to it, not to delete
    // or LocalFree.
    if (list) CoTaskMemFree(list);
}

// ---------------------------------------------------------------------------------------------------------

bool SimpleFile::Open(const wchar_t* path, int m) {
    // The old file is closed even if the new one cannot be opened or m is not a known mode.
    Close();
    DWORD access = 0, disposition = OPEN_EXISTING;
    if (m == read) access = GENERIC_READ;
    else if (m == write) { access = GENERIC_WRITE; disposition = CREATE_ALWAYS; }
    else if (m == read_write) { access = GENERIC_READ | GENERIC_WRITE; disposition = OPEN_ALWAYS; }
    else return false;
    // A file re-created with other attributes than its own (hidden, system) is refused.
    DWORD attributes = GetFileAttributesW(path);
    // A missing file is no error at this point; CreateFileW decides by mode whether it may be
    // created.
    if (attributes == INVALID_FILE_ATTRIBUTES) attributes = FILE_ATTRIBUTE_NORMAL;
    attributes &= ~FILE_ATTRIBUTE_DIRECTORY;
    // Others may read the file while it is open but not write to it, and opening fails if somebody
    // already has it open for writing.
    m_handle = CreateFileW(path, access, FILE_SHARE_READ, nullptr, disposition, attributes, nullptr);
    return IsOpen();
}

void SimpleFile::Close() {
    if (IsOpen()) CloseHandle(m_handle);
    // Marks the object as closed, so a second Close does not close a handle value that Windows may
    // have given out again.
    m_handle = INVALID_HANDLE_VALUE;
}

bool SimpleFile::Read(void* buffer, DWORD n, DWORD* got) {
    DWORD done = 0;
    bool ok = IsOpen() && ReadFile(m_handle, buffer, n, &done, nullptr);
    // Set on failure too, so the caller can rely on the count. A short read returns true; only got
    // shows it.
    if (got) *got = done;
    return ok;
}

bool SimpleFile::Write(const void* buffer, DWORD n) {
    DWORD done = 0;
    // A write of fewer bytes than asked, as on a full disk, counts as failure.
    return IsOpen() && WriteFile(m_handle, buffer, n, &done, nullptr) && done == n;
}

bool SimpleFile::Seek(int64_t position, DWORD method) {
    LARGE_INTEGER to;
    to.QuadPart = position;
    // A position beyond the end is allowed and enlarges the file at the next write; one before the
    // start fails.
    return IsOpen() && SetFilePointerEx(m_handle, to, nullptr, method);
}

int64_t SimpleFile::Position() const {
    LARGE_INTEGER zero = {}, now = {};
    // Moving by zero from the current place is how Windows reports the position without changing
    // it.
    if (!IsOpen() || !SetFilePointerEx(m_handle, zero, &now, FILE_CURRENT)) return -1;
    return now.QuadPart;
}

int64_t SimpleFile::Size() const {
    LARGE_INTEGER size = {};
    if (!IsOpen() || !GetFileSizeEx(m_handle, &size)) return -1;
    return size.QuadPart;
}

// The file ends at the current position afterwards, which can shorten or lengthen it, so callers
// seek first.
bool SimpleFile::SetEnd() { return IsOpen() && SetEndOfFile(m_handle); }

bool SimpleFile::MoveData(int64_t delta) {
    int64_t start = Position(), size = Size();
    // Position and Size give -1 on a closed file, and a move to before the start of the file is
    // refused before anything is written.
    if (start < 0 || size < 0 || start + delta < 0) return false;
    std::vector<uint8_t> buffer(8192);
    DWORD got = 0;
    if (delta > 0) {
        // The last block goes first, since its new place may cover data not yet moved. For a tail
        // of 10000 bytes the blocks are 8192 and then 1808 bytes. The bytes in the opened gap keep
        // their old contents until the caller overwrites them.
        for (int64_t at = size; at > start;) {
            DWORD n = (DWORD)std::min<int64_t>(8192, at - start);
            at -= n;
            if (!Seek(at) || !Read(buffer.data(), n, &got) || got != n || !Seek(at + delta) || !Write(buffer.data(), n))
                return false;
        }
    } else if (delta < 0) {
        // Here the first block goes first, because data moves toward the start and covers just
        // what was already read or is to be dropped.
        for (int64_t at = start; at < size;) {
            DWORD n = (DWORD)std::min<int64_t>(8192, size - at);
            if (!Seek(at) || !Read(buffer.data(), n, &got) || got != n || !Seek(at + delta) || !Write(buffer.data(), n))
                return false;
            at += n;
        }
        // Cuts off the end that is now a duplicate: 1000 bytes moved by -30 leave 970.
        if (!Seek(size + delta) || !SetEnd()) return false;
    }
    return Seek(start + delta);
}

// ---------------------------------------------------------------------------------------------------------

bool GetTrayRect(RECT& out) {
    // Three sources in order of precision: the notification area's own window, then a corner of
    // the taskbar, then the corner of the work area.
    HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
    HWND notify = tray ? FindWindowExW(tray, nullptr, L"TrayNotifyWnd", nullptr) : nullptr;
    if (notify && GetWindowRect(notify, &out)) return true;
    APPBARDATA bar = {};
    bar.cbSize = sizeof(bar);
    if (tray && SHAppBarMessage(ABM_GETTASKBARPOS, &bar)) {
        RECT r = bar.rc;
        switch (bar.uEdge) {
        // An estimate within the taskbar: the lowest 30 pixels of a vertical bar, or the right 150
        // of a horizontal one. A bar from 0 to 1920 gives 1770 to 1920.
        case ABE_LEFT: case ABE_RIGHT: r.top = r.bottom - 30; break;
        default: r.left = r.right - 150; break;
        }
        out = r;
        return true;
    }
    RECT work;
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) return false;
    out = {work.right - 150, work.bottom - 30, work.right, work.bottom};
    return true;
}

bool IsAnimationOn() {
    ANIMATIONINFO info = {};
    info.cbSize = sizeof(info);
    // A failed query counts as animation switched off.
    return SystemParametersInfoW(SPI_GETANIMATION, sizeof(info), &info, 0) && info.iMinAnimate != 0;
}

void AnimateMinimizeToTray(HWND window) {
    RECT from, to;
    // Purely visual: the window itself is neither hidden nor minimised here. Its rectangle must
    // still be the visible one, so this belongs before hiding it.
    if (IsAnimationOn() && GetWindowRect(window, &from) && GetTrayRect(to)) DrawAnimatedRects(window, IDANI_CAPTION, &from, &to);
}

void AnimateRestoreFromTray(HWND window) {
    RECT from, to;
    // The same with start and target exchanged, running from the tray to the window's place.
    if (IsAnimationOn() && GetTrayRect(from) && GetWindowRect(window, &to)) DrawAnimatedRects(window, IDANI_CAPTION, &from, &to);
}

// ---------------------------------------------------------------------------------------------------------

namespace {
// One per link control, allocated in Attach and deleted in LinkProc. An empty url means that the
// control's text is the target, and underlined stays null until the first paint.
struct link_state {
    std::wstring url;
    bool hover = false;
    HFONT underlined = nullptr;
};

LRESULT CALLBACK LinkProc(HWND w, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id, DWORD_PTR data) {
    link_state* s = reinterpret_cast<link_state*>(data);
    switch (message) {
    case WM_SETCURSOR:
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        // TRUE ends the cursor handling, so the default processing does not put the arrow back.
        return TRUE;
    case WM_MOUSEMOVE:
        // The first move after entering asks for one WM_MOUSELEAVE, which resets the flag; the
        // request has to be renewed on each entry.
        if (!s->hover) {
            s->hover = true;
            TRACKMOUSEEVENT t = {sizeof(t), TME_LEAVE, w, 0};
            TrackMouseEvent(&t);
            InvalidateRect(w, nullptr, TRUE);
        }
        break;
    case WM_MOUSELEAVE:
        s->hover = false;
        InvalidateRect(w, nullptr, TRUE);
        break;
    case WM_LBUTTONUP: {
        std::wstring target = s->url;
        // Read at the time of the click, so a text changed after Attach is followed.
        if (target.empty()) GetWindowTextString(target, w);
        if (!target.empty()) ShellExecuteW(GetParent(w), L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint marks the area as painted; without it and EndPaint, WM_PAINT would keep
        // coming.
        HDC dc = BeginPaint(w, &ps);
        RECT r;
        GetClientRect(w, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0));
        if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        // Created once and kept for later paints. If it cannot be made, the plain font is used
        // below and the next paint tries again.
        if (!s->underlined) {
            LOGFONTW lf;
            if (GetObjectW(font, sizeof(lf), &lf)) {
                lf.lfUnderline = TRUE;
                s->underlined = CreateFontIndirectW(&lf);
            }
        }
        HGDIOBJ old = SelectObject(dc, s->hover || !s->underlined ? font : s->underlined);
        // The brush is null where the system has no such colour, and plain blue takes its place.
        SetTextColor(dc, GetSysColorBrush(COLOR_HOTLIGHT) ? GetSysColor(COLOR_HOTLIGHT) : RGB(0, 0, 255));
        SetBkMode(dc, TRANSPARENT);
        std::wstring text;
        GetWindowTextString(text, w);
        DrawTextW(dc, text.c_str(), (int)text.size(), &r, DT_LEFT | DT_TOP | DT_NOPREFIX);
        // Puts the old font back before the DC is returned, so that the underlined font is free to
        // be deleted on WM_NCDESTROY.
        SelectObject(dc, old);
        EndPaint(w, &ps);
        return 0;
    }
    case WM_NCDESTROY:
        // No message follows this one, so the subclass, the font and the state are all given up
        // here, the font before the state that holds its handle.
        RemoveWindowSubclass(w, LinkProc, id);
        if (s->underlined) DeleteObject(s->underlined);
        delete s;
        break;
    }
    return DefSubclassProc(w, message, wparam, lparam);
}
}  // namespace

bool HyperlinkStatic::Attach(HWND item, const wchar_t* url) {
    if (!item) return false;
    link_state* s = new link_state;
    if (url) s->url = url;
    // Statics ignore the mouse unless they notify.
    SetWindowLongPtrW(item, GWL_STYLE, GetWindowLongPtrW(item, GWL_STYLE) | SS_NOTIFY);
    // On success the state belongs to the window and LinkProc frees it; on failure nobody else
    // knows it, so it is deleted here.
    if (!SetWindowSubclass(item, LinkProc, 1, reinterpret_cast<DWORD_PTR>(s))) {
        delete s;
        return false;
    }
    return true;
}
