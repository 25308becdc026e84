// Shell links and shell item lists.
#pragma once
#include <windows.h>
#include <shlobj.h>
#include <functional>
#include <string>

bool ResolveShortcut(std::wstring& target, const wchar_t* link);
bool CreateShortcut(const wchar_t* link, const wchar_t* target, const wchar_t* arguments, const wchar_t* icon,
                    const wchar_t* description);
void FreeShellItemList(LPITEMIDLIST list);

// Starts program with parameters in folder: the default verb, shown normally, no owner. Through the
// player's shell service when it has one, else the shell's own.
void ShellRun(const wchar_t* program, const wchar_t* parameters, const wchar_t* folder);
// Opens the folder holding path with path selected; false when the shell cannot name the path. Through the
// player's shell service when it has one.
bool ShowInFolder(const wchar_t* path);

// Test seam: while a recorder is set, ShellRun and ShowInFolder only tell it what they would open.
struct shell_request {
    std::wstring action;  // "run" or "show"
    std::wstring target, parameters, folder;
};
void SetShellRecorder(std::function<void(const shell_request&)> recorder);
