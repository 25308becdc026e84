// Shell links and shell item lists.
#pragma once
#include <windows.h>
#include <shlobj.h>
#include <string>

bool ResolveShortcut(std::wstring& target, const wchar_t* link);
bool CreateShortcut(const wchar_t* link, const wchar_t* target, const wchar_t* arguments, const wchar_t* icon,
                    const wchar_t* description);
void FreeShellItemList(LPITEMIDLIST list);
