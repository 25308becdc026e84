// The player's user-interface services for components beside ui_control (preferences_window.cpp):
// modeless_dialog_manager, and the shell, which the test player only records; with print-shell.
#include "fb/ui.h"
#include "host_script.h"
#include "host_ui.h"
#include "win32/handles.h"
#include <algorithm>
#include <shellapi.h>
#include <shlobj.h>

namespace host {

namespace {

// Keeps the list of modeless dialog windows that get first claim on a message, and records what
// components ask the shell to open. Dialogs enter and leave the list through the service, and
// is_modeless_dialog_message walks the same list. A shell request becomes one line of text in a
// record list, which shell_requests_since reads from a position the caller holds; print-shell
// keeps that position in its script context.
std::vector<HWND> g_modeless;  // main thread

class modeless_dialog_manager_impl : public modeless_dialog_manager {
public:
    void add(HWND dialog) override {
        if (std::find(g_modeless.begin(), g_modeless.end(), dialog) == g_modeless.end()) g_modeless.push_back(dialog);
    }
    void remove(HWND dialog) override { g_modeless.erase(std::remove(g_modeless.begin(), g_modeless.end(), dialog), g_modeless.end()); }
    ~modeless_dialog_manager_impl() { g_modeless.clear(); }
};

// Everything asked is recorded; only the interactive player (or one set to) really opens it.
class shell_launcher_impl : public shell_launcher {
public:
    explicit shell_launcher_impl(player_host& h) : m_host(h) {}
    bool shell_execute(HWND parent, const char* verb, const char* file, const char* parameters, const char* directory,
                       int show) override {
        string8 line = string8(verb ? verb : "(default)") + " \"" + (file ? file : "") + "\"";
        if (parameters && *parameters) line += " " + string8(parameters);
        if (directory && *directory) line += " in \"" + string8(directory) + "\"";
        m_opened.add(line);
        if (!opens()) return true;
        HINSTANCE r = ShellExecuteW(parent, verb ? fb_utf16(verb).c_str() : nullptr, fb_utf16(file ? file : "").c_str(),
                                    parameters ? fb_utf16(parameters).c_str() : nullptr,
                                    directory ? fb_utf16(directory).c_str() : nullptr, show);
        return (INT_PTR)r > 32;
    }
    bool open_folder_and_select(const char* path) override {
        m_opened.add("select \"" + string8(path ? path : "") + "\"");
        if (!opens()) return true;
        win32::com_scope com;
        LPITEMIDLIST item = nullptr;
        SFGAOF attributes = 0;
        if (FAILED(SHParseDisplayName(fb_utf16(path ? path : "").c_str(), nullptr, &item, SFGAO_BROWSABLE, &attributes)) || !item)
            return false;
        HRESULT shown = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
        CoTaskMemFree(item);
        return SUCCEEDED(shown);
    }
    record_list<string8> m_opened;

private:
    bool opens() const { return m_host.host_settings().show_main_window || m_host.host_settings().shell_opens; }
    player_host& m_host;
};

host_service<modeless_dialog_manager_impl> g_modeless_manager("modeless dialogs");
host_service<shell_launcher_impl> g_shell("shell (recorded)");
class_name n1(modeless_dialog_manager::class_guid, "modeless_dialog_manager"), n2(shell_launcher::class_guid, "shell_launcher");

void cmd_print_shell(script_context& ctx, const string8&) {
    for (auto& line : shell_requests_since(ctx.host, ctx.shell_seen)) ctx.out("shell: " + line);
}

script_command c1("print-shell", "print-shell        what components asked the shell to open since the last print-shell", cmd_print_shell);

}  // namespace

std::vector<string8> shell_requests_since(player_host& h, size_t& from) {
    // The cast gives null when the service is some other implementation; the result is then empty
    // and the position stays unchanged.
    auto* shell = dynamic_cast<shell_launcher_impl*>(h.get_service<shell_launcher>().get_ptr());
    return shell ? shell->m_opened.since(from) : std::vector<string8>();
}

bool is_modeless_dialog_message(MSG& msg) {
    // IsWindow skips handles destroyed without a remove. A true result means IsDialogMessageW has
    // already processed the message, so the caller must not translate or dispatch it again.
    for (HWND d : g_modeless)
        if (IsWindow(d) && IsDialogMessageW(d, &msg)) return true;
    return false;
}

}  // namespace host
