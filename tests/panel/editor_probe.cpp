// A stand-in external editor: writes the arguments it was given and the folder it started in to
// editor_probe.txt in that folder, one per line (UTF-8), so a test can see how it was started.
#include <windows.h>
#include <shellapi.h>
#include <cstdio>
#include <string>

int main() {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    wchar_t folder[MAX_PATH] = L"";
    GetCurrentDirectoryW(MAX_PATH, folder);
    std::wstring text = std::wstring(L"folder=") + folder + L"\n";
    for (int i = 1; i < count; i++) text += std::wstring(L"arg=") + arguments[i] + L"\n";
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string utf8((size_t)bytes, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), utf8.data(), bytes, nullptr, nullptr);
    FILE* out = _wfopen((std::wstring(folder) + L"\\editor_probe.txt").c_str(), L"wb");
    if (!out) return 1;
    fwrite(utf8.data(), 1, utf8.size(), out);
    fclose(out);
    return 0;
}
