// The stand-in player's script language: one command per line, results as lines on the output.
//
// Blank lines and lines starting with '#' are skipped. A line is a command name and the rest of the line
// as its argument text. An unknown command or a failed one writes "error: line N: ..." and makes the run's
// exit code nonzero; the script goes on with the next line.
//
// More commands can be added from any host file without editing this one:
//     host::script_command g_cmd("lyric", "lyric            print the current lyric line",
//         [](host::script_context& ctx, const string8& args) { ctx.out("..."); });
#pragma once
#include "host.h"
#include <string>

namespace host {

class script_context {
public:
    script_context(player_host& h, std::function<void(const string8&)> sink) : host(h), m_sink(std::move(sink)) {}
    player_host& host;
    std::wstring base_dir;        // relative paths in commands are relative to this (the script's folder)
    std::wstring components_dir;  // where "load NAME" looks first
    void out(const string8& line) { m_sink(line); }
    void error(const string8& text);  // "error: line N: text"; the run fails
    bool failed() const { return m_failed; }
    bool quit_requested = false;
    size_t line_number = 0;
    size_t console_seen = 0;  // for print-console
    size_t popups_seen = 0;   // for print-popups
    size_t shell_seen = 0;    // for print-shell
    std::wstring resolve(const string8& path) const;  // relative to base_dir

private:
    std::function<void(const string8&)> m_sink;
    bool m_failed = false;
};

typedef void (*script_command_fn)(script_context& ctx, const string8& args);

class script_command {
public:
    script_command(const char* name, const char* help, script_command_fn fn);
    const char* name() const { return m_name; }
    const char* help() const { return m_help; }
    script_command_fn fn() const { return m_fn; }
    script_command* next() const { return m_next; }
    static script_command* list_head();
    static const script_command* find(const string8& name);

private:
    const char* m_name;
    const char* m_help;
    script_command_fn m_fn;
    script_command* m_next;
};

// Argument helpers: the words of a text (split at blanks), and a plain decimal index.
std::vector<string8> script_words(const string8& args);
bool script_index(const string8& word, size_t& out);
// An optional leading "quoted text" (the caption of a window); rest is what follows it.
bool script_quoted(const string8& args, string8& quoted, string8& rest);

// Top-level windows of this thread, top of the z-order first: the visible ones, or all.
std::vector<HWND> thread_windows(bool visible_only = true);
// Whether w's window class is name (case ignored).
bool is_class(HWND w, const char* name);

// While one of these lives, the lines after a command that entered a modal loop wait instead of running
// inside it (the command answers its dialog itself).
class script_nested_pause {
public:
    script_nested_pause();
    ~script_nested_pause();
    script_nested_pause(const script_nested_pause&) = delete;
    script_nested_pause& operator=(const script_nested_pause&) = delete;
    static bool active();
};

// Runs one line; returns false once a quit command ran.
bool run_script_line(script_context& ctx, const string8& line);
// Runs a whole text; 0 when every command succeeded, else 1.
int run_script_text(script_context& ctx, const string8& text);

}  // namespace host
