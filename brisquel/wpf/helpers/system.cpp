/*
 * Small wrappers around system services: Windows version, error texts, child processes, resources
 * and registry strings. They copy what they find into the caller's objects, and the system memory
 * and process handles they receive are released before they return.
 */
#include "wpf/helpers/system.h"
#include "win32/handles.h"

bool IsWindowsNT() {
    static int known = -1;
    if (known < 0) {
        OSVERSIONINFOW v = {};
        v.dwOSVersionInfoSize = sizeof(v);
        // The answer is cached, including 0 when the version call fails.
        known = GetVersionExW(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_NT ? 1 : 0;
    }
    return known == 1;
}

std::wstring FormatLastError() {
    // Read first, because later API calls may overwrite the thread's error code.
    DWORD code = GetLastError();
    wchar_t* text = nullptr;
    // The system allocates the text, hence LocalFree below. Inserts are ignored because no
    // arguments are supplied for them.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text),
                             0, nullptr);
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
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    win32::unique_handle process(pi.hProcess), thread(pi.hThread);
    bool ok = true;
    if (exit_code) {
        // Waits in slices of 100 ms so that windows of this thread can repaint in between; other
        // posted messages stay queued.
        while (WaitForSingleObject(pi.hProcess, 100) == WAIT_TIMEOUT) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageW(&msg);
        }
        ok = GetExitCodeProcess(pi.hProcess, exit_code) != FALSE;
    }
    return ok;
}

bool LoadResourceData(HINSTANCE instance, const wchar_t* type, const wchar_t* id, std::vector<uint8_t>& out) {
    // FindResourceW takes the name before the type, the reverse of this function's parameters.
    HRSRC res = FindResourceW(instance, id, type);
    if (!res) return false;
    HGLOBAL loaded = LoadResource(instance, res);
    const uint8_t* p = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    DWORD size = SizeofResource(instance, res);
    if (!p) return false;
    out.assign(p, p + size);
    return true;
}

bool ReadStringValue(HKEY key, const wchar_t* name, std::wstring& out) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    // Registry strings may lack their NUL, so there is one spare zero. "abc" stored without it is
    // 6 bytes: 4 units are allocated and wcsnlen stops at 3.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, 0);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS)
        return false;
    out.assign(buffer.data(), wcsnlen(buffer.data(), size / sizeof(wchar_t)));
    return true;
}
