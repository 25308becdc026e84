// Win32 path functions into strings (the growing-buffer rule of window_text.h, or sized by asking first),
// special folders, path resolution and file existence.
#pragma once
#include <windows.h>
#include <shellapi.h>
#include <string>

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
bool GetDroppedFileName(std::wstring& out, HDROP drop, UINT index);
bool FileExists(const wchar_t* path, WIN32_FIND_DATAW* data = nullptr);
