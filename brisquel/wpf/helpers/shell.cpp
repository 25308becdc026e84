#include "wpf/helpers/shell.h"
#include "win32/handles.h"
#include "fb/ui.h"
#include <shobjidl.h>
#include <shellapi.h>

bool ResolveShortcut(std::wstring& target, const wchar_t* link) {
    // Declared first so that it is destroyed last, after the interfaces below are released.
    win32::com_scope com;
    IShellLinkW* shell_link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&shell_link))))
        return false;
    bool ok = false;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        wchar_t path[1040] = {};
        // GetPath also succeeds, with an empty path, for a link whose target is not a file, hence
        // the test of the first character.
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
    win32::com_scope com;
    IShellLinkW* shell_link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&shell_link))))
        return false;
    shell_link->SetPath(target);
    if (arguments) shell_link->SetArguments(arguments);
    if (icon) shell_link->SetIconLocation(icon, 0);
    if (description) shell_link->SetDescription(description);
    bool ok = false;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        // The result rests on the save alone; the setters above are not checked.
        ok = SUCCEEDED(file->Save(link, TRUE));
        file->Release();
    }
    shell_link->Release();
    return ok;
}

void FreeShellItemList(LPITEMIDLIST list) {
    if (list) CoTaskMemFree(list);
}

namespace {
std::function<void(const shell_request&)>& Recorder() {
    static std::function<void(const shell_request&)> recorder;
    return recorder;
}
// The player's own shell when it has one: it decides what is really opened (a test player only records).
service_ptr_t<shell_launcher> PlayerShell() {
    service_ptr_t<shell_launcher> launcher;
    try_api_create_t(launcher);
    return launcher;
}

std::string Utf8(const wchar_t* text) { return text ? fb_utf8(text) : std::string(); }
}  // namespace

void SetShellRecorder(std::function<void(const shell_request&)> recorder) { Recorder() = std::move(recorder); }

void ShellRun(const wchar_t* program, const wchar_t* parameters, const wchar_t* folder) {
    if (Recorder()) {
        Recorder()({L"run", program ? program : L"", parameters ? parameters : L"", folder ? folder : L""});
        return;
    }
    service_ptr_t<shell_launcher> launcher = PlayerShell();
    if (launcher.is_valid()) {
        std::string p = Utf8(program), a = Utf8(parameters), f = Utf8(folder);
        launcher->shell_execute(nullptr, nullptr, p.c_str(), parameters ? a.c_str() : nullptr, folder ? f.c_str() : nullptr, SW_SHOW);
        return;
    }
    ShellExecuteW(nullptr, nullptr, program, parameters, folder, SW_SHOW);
}

bool ShowInFolder(const wchar_t* path) {
    if (Recorder()) {
        Recorder()({L"show", path ? path : L"", L"", L""});
        return true;
    }
    service_ptr_t<shell_launcher> launcher = PlayerShell();
    if (launcher.is_valid()) return launcher->open_folder_and_select(Utf8(path).c_str());
    win32::com_scope com;
    LPITEMIDLIST item = nullptr;
    SFGAOF attributes = 0;
    if (FAILED(SHParseDisplayName(path, nullptr, &item, SFGAO_BROWSABLE, &attributes)) || !item) return false;
    HRESULT shown = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
    FreeShellItemList(item);
    return SUCCEEDED(shown);
}
