// The system: version, error texts, processes, resources and the registry.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

bool IsWindowsNT();
std::wstring FormatLastError();
// With exit_code, waits for the process (dispatching pending paints) and reads its exit code.
bool RunProcess(const wchar_t* command_line, DWORD* exit_code = nullptr);
bool LoadResourceData(HINSTANCE instance, const wchar_t* type, const wchar_t* id, std::vector<uint8_t>& out);
bool ReadStringValue(HKEY key, const wchar_t* name, std::wstring& out);
