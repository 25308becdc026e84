// Free helpers over Win32 for brisquel's windows and dialogs: window text into strings, the common dialogs,
// the clipboard, font metrics, the visual-styles library, the resize layout of dialogs and file-name
// cleaning. Main thread only, except ReplaceInvalidFileNameChars and the pure text tests, which work on
// their arguments alone. Failures answer false, 0 or an unchanged output and show nothing.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------------------
// Text into strings. Each returns the length of the text read (0 on failure) and leaves out holding exactly
// that text. Texts of unknown length are read into a buffer of 256 characters that grows by 256 while the
// text comes within 10 characters of its size, up to 1024 characters.

int GetWindowTextString(std::wstring& out, HWND window);
// WM_GETTEXTLENGTH, then WM_GETTEXT with room for exactly that text.
int GetDlgItemTextString(std::wstring& out, HWND dialog, int item_id);

// ---------------------------------------------------------------------------------------------------------
// Common dialogs. initial may be null or empty; at most 1039 characters of it are used.

bool ChooseOpenFile(std::wstring& out, HWND owner, const wchar_t* filter, const wchar_t* initial,
                    const wchar_t* default_ext);
bool ChooseSaveFile(std::wstring& out, HWND owner, const wchar_t* filter, const wchar_t* initial,
                    const wchar_t* default_ext);
// font in and out: on true it holds the chosen font.
bool ChooseFontDialog(HWND owner, LOGFONTW& font);
bool ChooseFontDialogA(HWND owner, LOGFONTA& font);
// colour in and out; custom is the first entry of the dialog's custom colours.
bool ChooseColorDialog(HWND owner, COLORREF& colour, COLORREF custom);
// initial (may be null) is selected when the dialog opens.
bool BrowseForFolder(std::wstring& out, HWND owner, const wchar_t* title, const wchar_t* initial);

// ---------------------------------------------------------------------------------------------------------
// Clipboard. length counts the characters (bytes for the ANSI form) including the terminator. The clipboard
// is opened for owner, which must be a window of this thread; false when nothing was placed on it.

bool CopyTextToClipboard(HWND owner, const wchar_t* text, size_t length);
bool CopyAnsiTextToClipboard(HWND owner, const char* text, size_t length);

// ---------------------------------------------------------------------------------------------------------
// Fonts

// Height in device pixels of the font's cells (tmHeight), at least 1.
int GetFontPixelHeight(HFONT font);
// The same for the font selected in dc.
int GetDcFontPixelHeight(HDC dc);

// ---------------------------------------------------------------------------------------------------------
// File names and paths

// Every double quote, *, /, :, <, >, ? and | becomes replacement; backslashes stay.
void ReplaceInvalidFileNameChars(std::wstring& text, wchar_t replacement);
void ReplaceInvalidFileNameChars(wchar_t* text, wchar_t replacement);
// Position of the first character of text that is one of the first n characters of *?|"<>: , or -1.
int FindInvalidPathChar(const wchar_t* text, int n);
// A double quote, *, /, :, <, >, ? or | after the first character (loose: without / and :).
bool HasBadPathChars(const wchar_t* text);
bool HasBadPathCharsLoose(const wchar_t* text);
// Any of *?|"<>: anywhere.
bool HasInvalidPathChar(const wchar_t* text);

// ---------------------------------------------------------------------------------------------------------
// The visual-styles library, loaded while any dialog uses it. Every dialog calls Acquire and then
// EnableDialogTexture(its window, ETDT_ENABLETAB) when it opens and Release when it is destroyed.

class ThemeLibrary {
public:
    // true when EnableThemeDialogTexture is available.
    static bool Acquire();
    static HRESULT EnableDialogTexture(HWND window, DWORD flags);
    static void Release();
    static int UseCount() { return s_uses; }
    static bool IsLoaded() { return s_module != nullptr; }

private:
    typedef HRESULT(WINAPI* enable_texture_fn)(HWND, DWORD);
    static int s_uses;
    static HMODULE s_module;
    static enable_texture_fn s_enable_texture;
};

// ---------------------------------------------------------------------------------------------------------
// Resize layout of one dialog. Each dialog instance owns its own layout object (a member of the dialog's
// object), so that two open dialogs never share one. The dialog's handler calls HandleMessage before its
// own handling; true ends the handling of the message.

struct DialogLayoutItem {
    uint16_t id;
    uint16_t flags;  // DialogLayout::follow_* / stretch_*
};

class DialogLayout {
public:
    enum {
        follow_right = 1,   // moves with the right edge
        stretch_width = 2,  // widens with the dialog (unless follow_right)
        follow_bottom = 4,  // moves with the bottom edge
        stretch_height = 8, // heightens with the dialog (unless follow_bottom)
    };
    // Sizes in dialog units; 0 = no limit.
    DialogLayout(const DialogLayoutItem* items, size_t count, int min_width, int min_height, int max_width = 0,
                 int max_height = 0);
    DialogLayout(const DialogLayout&) = delete;
    DialogLayout& operator=(const DialogLayout&) = delete;

    bool HandleMessage(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
    HWND Dialog() const { return m_dialog; }

private:
    std::vector<RECT> m_rects;
    HWND m_dialog = nullptr;
    RECT m_client{};
    int m_min_width, m_min_height, m_max_width, m_max_height;
    std::vector<DialogLayoutItem> m_items;
};

// Layouts of the two resizable dialogs (minimum 300 x 250 dialog units, no maximum).
extern const DialogLayoutItem kAssociationListLayout[6];
extern const DialogLayoutItem kOnlineSearchLayout[12];
static constexpr int kResizableDialogMinWidth = 300, kResizableDialogMinHeight = 250;

// ---------------------------------------------------------------------------------------------------------
// Helpers kept for the toolkit's completeness; nothing essential depends on them.

bool QueryAppThemed();
// alpha < 0 removes the layered style; otherwise the window is layered with that alpha (0-255).
bool SetWindowAlpha(HWND window, int alpha);
// Over the desktop when over is null; size, activation and Z order unchanged.
void CenterWindow(HWND window, HWND over);
bool IsWindowsNT();
std::wstring FormatLastError();
// With exit_code, waits for the process (dispatching pending paints) and reads its exit code.
bool RunProcess(const wchar_t* command_line, DWORD* exit_code = nullptr);

int GetMenuItemString(std::wstring& out, HMENU menu, UINT item, bool by_position);
int LoadStringResource(std::wstring& out, HINSTANCE instance, UINT id);
int LoadStringResource(std::wstring& out, UINT id);  // from this module
int GetListViewItemText(std::wstring& out, HWND list, int item, int subitem);
int GetModuleFileNameString(std::wstring& out, HMODULE module);
int GetWindowsDirectoryString(std::wstring& out);
int GetCurrentDirectoryString(std::wstring& out);
int GetTempPathString(std::wstring& out);
bool GetTempFileNameString(std::wstring& out, const wchar_t* folder, const wchar_t* prefix);
bool GetTempFileNameString(std::wstring& out, const wchar_t* prefix);  // in the temporary folder
int ExpandEnvironmentString(std::wstring& out, const wchar_t* text);
int SearchPathString(std::wstring& out, const wchar_t* name, const wchar_t* extension = nullptr);
int GetFullPathString(std::wstring& out, const wchar_t* path);
int GetLongPathString(std::wstring& out, const wchar_t* path);
int GetShortPathString(std::wstring& out, const wchar_t* path);
// The Windows folder when the folder id cannot be resolved.
bool GetSpecialFolderPath(std::wstring& out, int folder_id);
bool GetSpecialFolderPath(std::wstring& out, HWND owner, int folder_id);
// Environment variables expanded, made long and full; a .lnk is replaced by its target.
bool ResolvePath(std::wstring& out, const wchar_t* path);
bool ResolveShortcut(std::wstring& target, const wchar_t* link);
bool CreateShortcut(const wchar_t* link, const wchar_t* target, const wchar_t* arguments, const wchar_t* icon,
                    const wchar_t* description);
bool GetDroppedFileName(std::wstring& out, HDROP drop, UINT index);
bool FileExists(const wchar_t* path, WIN32_FIND_DATAW* data = nullptr);

// Finds a command id in menu and its sub-menus.
bool FindMenuItem(HMENU menu, UINT id, HMENU& found_in, int& position);
bool IsMenuCommandEnabled(HWND window, UINT id);

// The user's thousands separator (an apostrophe when none is set) every three characters from the right.
void InsertThousandsSeparators(std::wstring& digits);
bool LoadResourceData(HINSTANCE instance, const wchar_t* type, const wchar_t* id, std::vector<uint8_t>& out);
bool ReadStringValue(HKEY key, const wchar_t* name, std::wstring& out);
// GDI character set of a code page (0 for the ones without a special set).
int CodePageToCharset(int code_page);
bool ToTraditionalChinese(std::wstring& out, const std::wstring& text);
bool ToSimplifiedChinese(std::wstring& out, const std::wstring& text);
void FreeShellItemList(LPITEMIDLIST list);

struct WindowClientRect {
    explicit WindowClientRect(HWND w) : window(w) { if (!GetClientRect(w, &rect)) SetRectEmpty(&rect); }
    HWND window;
    RECT rect{};
};

// A file handle: read opens an existing file, write creates anew, both opens or creates; others may read.
class SimpleFile {
public:
    enum mode { read = 1, write = 2, read_write = 3 };
    SimpleFile() {}
    ~SimpleFile() { Close(); }
    SimpleFile(const SimpleFile&) = delete;
    SimpleFile& operator=(const SimpleFile&) = delete;
    bool Open(const wchar_t* path, int mode);
    void Close();
    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    bool Read(void* buffer, DWORD n, DWORD* got = nullptr);
    bool Write(const void* buffer, DWORD n);
    bool Seek(int64_t position, DWORD method = FILE_BEGIN);
    int64_t Position() const;
    int64_t Size() const;
    bool SetEnd();
    // Moves everything behind the current position by delta bytes (forward opens a gap, backward drops the
    // bytes before it) in 8192-byte steps; the position ends at the start of the moved data.
    bool MoveData(int64_t delta);

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

bool GetTrayRect(RECT& out);
bool IsAnimationOn();
void AnimateMinimizeToTray(HWND window);
void AnimateRestoreFromTray(HWND window);

// Turns a static dialog item into a link: hand cursor, underlined except while hovered, the hot-track colour,
// and a click opens url (the item's text when url is null) with the shell.
class HyperlinkStatic {
public:
    static bool Attach(HWND item, const wchar_t* url = nullptr);
};
