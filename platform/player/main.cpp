// player.exe: the stand-in player. Loads the component DLLs of a folder, then runs a script of commands
// (results on standard output) or, without a script, a message loop with a visible main window.
//
//   player.exe [--components DIR] [--profile DIR] [--script FILE] [--echo-console]
#include "host.h"
#include "host_script.h"
#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace {

// Turns the command line into player settings, loads the components and runs either a script or
// the message loop. The script is read before the player is built, so an unreadable one ends the
// run before any component is loaded. Components load before start, and quit follows the script or
// loop. The exit code is 2 for bad arguments and 1 for a failed load, a failed script or an
// exception. Output goes through print_line, which flushes after each line so that a reader on a
// pipe sees it at once.
void print_line(const string8& line) {
    fputs((line + "\n").c_str(), stdout);
    fflush(stdout);
}

std::wstring full_path(const std::wstring& p) {
    wchar_t buf[MAX_PATH * 4];
    DWORD n = GetFullPathNameW(p.c_str(), MAX_PATH * 4, buf, nullptr);
    // The call returns 0 on failure and the needed size when the buffer is too small; in both
    // cases the path is returned as it was given.
    return n && n < MAX_PATH * 4 ? std::wstring(buf, n) : p;
}

std::wstring exe_folder() {
    wchar_t buf[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH * 2);
    std::wstring p(buf, n);
    size_t slash = p.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : p.substr(0, slash);
}

int usage() {
    print_line("usage: player.exe [--components DIR] [--profile DIR] [--script FILE] [--echo-console]");
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY);  // "\n" stays "\n" for whoever reads the output
    std::wstring components, profile, script;
    bool echo = false;
    for (int i = 1; i < argc; i++) {
        std::wstring a = argv[i];
        // Takes the next argument whatever it looks like and advances i, so the loop does not read
        // the value as an option. It answers false when the option is the last argument.
        auto value = [&](std::wstring& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        if (a == L"--components") {
            if (!value(components)) return usage();
        } else if (a == L"--profile") {
            if (!value(profile)) return usage();
        } else if (a == L"--script") {
            if (!value(script)) return usage();
        } else if (a == L"--echo-console") {
            echo = true;
        } else {
            print_line("error: unknown argument " + fb_utf8(a));
            return usage();
        }
    }

    string8 script_text;
    if (!script.empty() && !host::read_whole_file(script, 64u << 20, script_text)) {
        print_line("error: cannot read the script " + fb_utf8(script));
        return 1;
    }

    int rc = 0;
    try {
        host::player_host::settings s;
        s.profile_dir = profile.empty() ? exe_folder() + L"\\profile" : profile;
        // With a script, the echo is off unless asked for and the window is hidden; without one,
        // both are on.
        s.echo_console = echo || script.empty();
        s.show_main_window = script.empty();
        host::player_host player(s);
        if (!components.empty()) {
            std::vector<string8> errors;
            // A component that fails to load does not stop the run: its error is printed, the exit
            // code becomes 1 and the player still starts.
            player.load_components_in(full_path(components), &errors);
            for (auto& e : errors) print_line("error: " + e);
            if (!errors.empty()) rc = 1;
        }
        player.start();
        if (!script.empty()) {
            host::script_context ctx(player, print_line);
            std::wstring full = full_path(script);
            size_t slash = full.find_last_of(L"\\/");
            // The script's folder is taken from its full path: t\a.txt started in C:\w gives
            // C:\w\t.
            ctx.base_dir = slash == std::wstring::npos ? L"." : full.substr(0, slash);
            ctx.components_dir = components.empty() ? exe_folder() : full_path(components);
            if (host::run_script_text(ctx, script_text) != 0) rc = 1;
            player.pump_messages();
        } else {
            int loop_rc = player.run_message_loop();
            // A load error keeps its exit code of 1 whatever the loop returns.
            if (rc == 0) rc = loop_rc;
        }
        player.quit();
    } catch (const std::exception& e) {
        print_line(string8("error: ") + e.what());
        return 1;
    }
    return rc;
}
