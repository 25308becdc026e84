/*
 * Wraps Win32 path calls so that they fill a std::wstring. Readers that report their length go
 * through ReadGrowing, those that can be asked for a size first go through ReadAsked, and both
 * clear the string and return 0 on failure. ResolvePath chains several of these wrappers with
 * ResolveShortcut, and GetSpecialFolderPath falls back on GetWindowsDirectoryString.
 */
#include "wpf/helpers/paths.h"
#include "wpf/helpers/read_growing.h"
#include "wpf/helpers/shell.h"
#include "text/string_utils.h"
#include "win32/handles.h"
#include <shlobj.h>
#include <vector>

using helpers_detail::ReadAsked;
using helpers_detail::ReadGrowing;

int GetModuleFileNameString(std::wstring& out, HMODULE module) {
    return ReadGrowing(out, [&](wchar_t* b, int size) { return (int)GetModuleFileNameW(module, b, size); });
}

int GetWindowsDirectoryString(std::wstring& out) {
    return ReadGrowing(out, [&](wchar_t* b, int size) { return (int)GetWindowsDirectoryW(b, size); });
}

int GetCurrentDirectoryString(std::wstring& out) {
    // The lambda swaps the arguments, because this call takes the size before the buffer.
    return ReadAsked(out, [&](wchar_t* b, int size) { return (int)GetCurrentDirectoryW(size, b); });
}

int GetTempPathString(std::wstring& out) {
    return ReadAsked(out, [&](wchar_t* b, int size) { return (int)GetTempPathW(size, b); });
}

bool GetTempFileNameString(std::wstring& out, const wchar_t* folder, const wchar_t* prefix) {
    wchar_t name[MAX_PATH + 1] = {};
    // With 0 as the unique number Windows picks a free name and creates an empty file of that
    // name, which the caller then has to remove.
    if (!GetTempFileNameW(folder, prefix ? prefix : L"", 0, name)) return false;
    out = name;
    return true;
}

bool GetTempFileNameString(std::wstring& out, const wchar_t* prefix) {
    std::wstring folder;
    return GetTempPathString(folder) && GetTempFileNameString(out, folder.c_str(), prefix);
}

int ExpandEnvironmentString(std::wstring& out, const wchar_t* text) {
    // The count includes the NUL.
    return ReadGrowing(out, [&](wchar_t* b, int size) {
        DWORD n = ExpandEnvironmentStringsW(text, b, size);
        // Takes the NUL off when the text fitted, and otherwise passes the needed size on so that
        // ReadGrowing enlarges the buffer. A result of 300 characters reports 301: too big for
        // 256, then 300 at 512.
        return n == 0 ? 0 : (int)n - ((int)n <= size ? 1 : 0);
    });
}

int SearchPathString(std::wstring& out, const wchar_t* name, const wchar_t* extension) {
    return ReadGrowing(out, [&](wchar_t* b, int size) { return (int)SearchPathW(nullptr, name, extension, size, b, nullptr); });
}

int GetFullPathString(std::wstring& out, const wchar_t* path) {
    return ReadGrowing(out, [&](wchar_t* b, int size) { return (int)GetFullPathNameW(path, size, b, nullptr); });
}

int GetLongPathString(std::wstring& out, const wchar_t* path) {
    return ReadGrowing(out, [&](wchar_t* b, int size) { return (int)GetLongPathNameW(path, b, size); });
}

int GetShortPathString(std::wstring& out, const wchar_t* path) {
    return ReadGrowing(out, [&](wchar_t* b, int size) { return (int)GetShortPathNameW(path, b, size); });
}

bool GetSpecialFolderPath(std::wstring& out, HWND owner, int folder_id) {
    LPITEMIDLIST list = nullptr;
    if (SUCCEEDED(SHGetSpecialFolderLocation(owner, folder_id, &list)) && list) {
        wchar_t path[MAX_PATH] = {};
        // Fails for virtual folders that have no file system path; the Windows folder is then the
        // answer, so true does not prove that folder_id was found.
        bool ok = SHGetPathFromIDListW(list, path) != FALSE;
        FreeShellItemList(list);
        if (ok) {
            out = path;
            return true;
        }
    }
    return GetWindowsDirectoryString(out) > 0;
}

bool GetSpecialFolderPath(std::wstring& out, int folder_id) { return GetSpecialFolderPath(out, nullptr, folder_id); }

bool ResolvePath(std::wstring& out, const wchar_t* path) {
    std::wstring expanded, step;
    if (!ExpandEnvironmentString(expanded, path)) return false;
    // Fails for a path that does not exist; the previous text is then kept and the next step goes
    // on with it.
    if (GetLongPathString(step, expanded.c_str())) expanded = step;
    if (GetFullPathString(step, expanded.c_str())) expanded = step;
    // The search for a dot makes sure that a path without an extension is not taken for a
    // shortcut.
    if (_wcsicmp(AfterLast(expanded, '.').c_str(), L"lnk") == 0 && expanded.find(L'.') != std::wstring::npos) {
        if (ResolveShortcut(step, expanded.c_str())) expanded = step;
    }
    out = expanded;
    return true;
}

bool GetDroppedFileName(std::wstring& out, HDROP drop, UINT index) {
    // Without a buffer the call returns the length without the NUL, hence n + 1 below.
    UINT n = DragQueryFileW(drop, index, nullptr, 0);
    if (n == 0) return false;
    std::vector<wchar_t> buffer(n + 1, 0);
    if (!DragQueryFileW(drop, index, buffer.data(), n + 1)) return false;
    out = buffer.data();
    return true;
}

bool FileExists(const wchar_t* path, WIN32_FIND_DATAW* data) {
    // Keeps Windows from showing an error box for a drive without a disk. The mode belongs to the
    // process, so it is put back at once.
    UINT old = SetErrorMode(SEM_FAILCRITICALERRORS);
    WIN32_FIND_DATAW found;
    // A directory counts as existing too, and a wildcard pattern matches when at least one entry
    // fits.
    win32::find_handle h(FindFirstFileW(path, &found));
    SetErrorMode(old);
    if (!h) return false;
    if (data) *data = found;
    return true;
}
