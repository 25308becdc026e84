// The script runner and the player's basic script commands.
#include "host_script.h"
#include "host_playback.h"
#include "host_tracks.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace host {

namespace {
// Head of a singly linked list of commands. A null constant initializer is applied before the
// constructors of static objects in other files run, so commands defined there can link themselves
// in whatever the link order.
script_command* g_commands = nullptr;

// Text made only of blanks gives an empty string. The last wanted character is at b, so the length
// is b - a + 1: " ab " has a = 1 and b = 2, which keeps 2 characters.
string8 trim(const string8& s) {
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == string8::npos ? string8() : s.substr(a, b - a + 1);
}

// The whole trimmed text must be a number: strtod has to stop at the terminator, so "5x" is
// refused. isfinite also refuses "inf", "nan" and values that overflow a double. out may have been
// written even when the result is false.
bool parse_number(const string8& text, double& out) {
    string8 t = trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    out = strtod(t.c_str(), &end);
    return end && *end == 0 && std::isfinite(out);
}

// "3 rest of line" -> 3, "rest of line"
bool split_index(script_context& ctx, const string8& args, size_t& index, string8& rest) {
    // With no blank after the number, sp is npos and substr(0, sp) takes the whole text, so a bare
    // "3" works too and leaves rest empty.
    string8 t = trim(args);
    size_t sp = t.find_first_of(" \t");
    double n;
    if (!parse_number(t.substr(0, sp), n) || n < 1 || n != std::floor(n)) {
        ctx.error("expected a track number, got '" + t.substr(0, sp) + "'");
        return false;
    }
    // Scripts count tracks from 1 and the list from 0: "3" becomes index 2, which needs at least
    // three tracks. Every failure is reported here, so callers just return on false.
    index = (size_t)n - 1;
    rest = sp == string8::npos ? string8() : trim(t.substr(sp));
    if (index >= ctx.host.tracks().list().size()) {
        ctx.error("no track " + std::to_string(index + 1));
        return false;
    }
    return true;
}

// A drive letter with a colon or a leading slash of either kind makes a path not relative. "C:x"
// and "\x" therefore count as not relative and are used as they stand.
bool is_relative(const std::wstring& p) {
    return !(p.size() >= 2 && p[1] == L':') && !(!p.empty() && (p[0] == L'\\' || p[0] == L'/'));
}

// True for a directory as well, since only the existence of attributes is tested.
bool file_exists(const std::wstring& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }
}  // namespace

// Runs of spaces and tabs count as one separator, so "a  b" gives two words and blank text gives
// none. Quotes have no meaning here; script_quoted handles a quoted caption.
std::vector<string8> script_words(const string8& args) {
    std::vector<string8> out;
    size_t pos = 0;
    for (;;) {
        size_t a = args.find_first_not_of(" \t", pos);
        if (a == string8::npos) break;
        size_t b = args.find_first_of(" \t", a);
        out.push_back(args.substr(a, b == string8::npos ? string8::npos : b - a));
        if (b == string8::npos) break;
        pos = b;
    }
    return out;
}

// Digits only: no sign, blank or fraction. The limit of 9 digits keeps the value at 999999999 or
// less, which fits an unsigned long, so stoul cannot throw. The number is returned as written,
// without the shift to a zero-based index that split_index makes.
bool script_index(const string8& w, size_t& out) {
    if (w.empty() || w.size() > 9 || w.find_first_not_of("0123456789") != string8::npos) return false;
    out = (size_t)std::stoul(w);
    return true;
}

// Returns false when there is no leading quote, with the whole trimmed text in rest. For "Save as"
// ok, with its quotes, the closing quote is at 8, so quoted gets the 7 characters from 1 and rest
// is ok.
bool script_quoted(const string8& args, string8& quoted, string8& rest) {
    string8 t = trim(args);
    quoted.clear();
    if (t.empty() || t[0] != '"') {
        rest = t;
        return false;
    }
    size_t end = t.find('"', 1);
    // An unclosed quote runs to the end of the text and leaves rest empty.
    if (end == string8::npos) end = t.size();
    quoted = t.substr(1, end - 1);
    rest = end < t.size() ? trim(t.substr(end + 1)) : string8();
    return true;
}

// Marks the run as failed and writes the line but doesn't throw, so a command must return by
// itself after calling it. Nothing here clears the mark again.
void script_context::error(const string8& text) {
    m_failed = true;
    out("error: line " + std::to_string(line_number) + ": " + text);
}

std::wstring script_context::resolve(const string8& path) const {
    std::wstring p = fb_utf16(path);
    if (is_relative(p) && !base_dir.empty()) return base_dir + L"\\" + p;
    return p;
}

// Puts the new command at the front of the list; m_next takes the old head before g_commands
// changes. Only the pointers to name and help are kept, so both texts must outlive the command, as
// string literals do. There is no unlinking, so commands need static lifetime.
script_command::script_command(const char* name, const char* help, script_command_fn fn)
    : m_name(name), m_help(help), m_fn(fn), m_next(g_commands) {
    g_commands = this;
}
script_command* script_command::list_head() { return g_commands; }
// The match is exact, including case. The newest registration is met first, so it wins when two
// commands share a name.
const script_command* script_command::find(const string8& name) {
    for (script_command* c = g_commands; c; c = c->m_next)
        if (name == c->m_name) return c;
    return nullptr;
}

bool run_script_line(script_context& ctx, const string8& raw) {
    string8 line = trim(raw);
    if (line.empty() || line[0] == '#') return true;
    size_t sp = line.find_first_of(" \t");
    // "play  3" splits into "play" and "3": the command gets its arguments without outer blanks,
    // and an empty string when there are none.
    string8 name = line.substr(0, sp), args = sp == string8::npos ? string8() : trim(line.substr(sp));
    const script_command* c = script_command::find(name);
    if (!c) {
        ctx.error("unknown command '" + name + "'");
        return true;
    }
    // An exception derived from std::exception becomes an error line with the command's name, so
    // one failing command doesn't end the script. Commands can let such exceptions through instead
    // of catching them.
    try {
        c->fn()(ctx, args);
    } catch (const std::exception& e) {
        ctx.error(name + ": " + e.what());
    }
    return !ctx.quit_requested;
}

// A running script. A command may enter a modal loop (a dialog it opens); the following lines then run
// from a timer inside that loop, one per tick, until the dialog ends and the command returns. The player's
// own message pumping (advance, settle) never runs lines.
namespace {
struct script_run {
    script_context* ctx;
    std::vector<string8> lines;
    size_t next = 0;
    size_t base = 0;  // lines of earlier texts run in the same context
    int depth = 0;    // lines running
    bool stop = false;
    bool left_open_reported = false;
    // The innermost running line: its command's name and the windows there were when it began.
    string8 command;
    std::vector<HWND> windows_before;
    std::vector<HWND> closing;  // modal dialogs of the player's own pumping, being closed
    int opening_ticks = 0;      // ticks spent waiting for a dialog box to show
};
const int kOpeningTicks = 100;  // one and a half seconds at most
// The innermost run on this thread. The timer callback gets no user pointer, so it finds its run
// here.
thread_local script_run* g_run = nullptr;
thread_local int g_nested_pauses = 0;

void run_next(script_run& r) {
    size_t i = r.next++;
    r.ctx->line_number = r.base + i + 1;
    string8 outer_command = std::move(r.command);
    std::vector<HWND> outer_windows = std::move(r.windows_before);
    string8 line = trim(r.lines[i]);
    r.command = line.substr(0, line.find_first_of(" \t"));
    r.windows_before = thread_windows();
    r.depth++;
    bool go_on = run_script_line(*r.ctx, r.lines[i]);
    r.depth--;
    r.command = std::move(outer_command);
    r.windows_before = std::move(outer_windows);
    if (!go_on) r.stop = true;
}

bool contains(const std::vector<HWND>& list, HWND w) { return std::find(list.begin(), list.end(), w) != list.end(); }

// A modal dialog: its owner waits for it (disabled), or a dialog box that has no owner.
bool is_modal_dialog(HWND w) {
    HWND owner = GetWindow(w, GW_OWNER);
    if (owner) return !IsWindowEnabled(owner);
    return is_class(w, "#32770");
}

// While the player itself runs messages (advance, wait, settle...), no line may run, so a modal dialog
// that opens then would wait for ever: it is an error, and it is closed (Cancel, then ended).
void close_dialogs_of_pumping(script_run& r) {
    for (HWND w : thread_windows()) {
        if (w == r.ctx->host.get_main_window() || contains(r.windows_before, w) || !IsWindowEnabled(w) || !is_modal_dialog(w))
            continue;
        if (!contains(r.closing, w)) {
            r.closing.push_back(w);
            wchar_t caption[256] = L"";
            GetWindowTextW(w, caption, 256);
            r.ctx->error("a modal dialog opened during " + r.command + ": \"" + fb_utf8(caption) + "\"; it was closed");
            PostMessageW(w, WM_CLOSE, 0, 0);
        } else {
            SendMessageW(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            if (IsWindow(w)) EndDialog(w, IDCANCEL);
        }
    }
    r.closing.erase(std::remove_if(r.closing.begin(), r.closing.end(), [](HWND w) { return !IsWindow(w); }), r.closing.end());
}

// A dialog box is shown only once its loop first finds the queue empty, which a due timer can put off: its
// owner is already disabled while the dialog is still hidden.
bool modal_dialog_opening() {
    for (HWND w : thread_windows(false))
        if (!IsWindowVisible(w) && IsWindowEnabled(w) && GetWindow(w, GW_OWNER) && is_modal_dialog(w) && is_class(w, "#32770"))
            return true;
    return false;
}

void CALLBACK nested_tick(HWND, UINT, UINT_PTR, DWORD) {
    script_run* r = g_run;
    if (!r || r->depth == 0 || g_nested_pauses > 0) return;
    if (r->ctx->host.pumping()) return close_dialogs_of_pumping(*r);
    if (modal_dialog_opening() && ++r->opening_ticks < kOpeningTicks) return;
    r->opening_ticks = 0;
    if (!r->stop && r->next < r->lines.size()) return run_next(*r);
    // The script is over while a dialog still waits: close it rather than hang.
    HWND active = GetActiveWindow();
    if (!active || active == r->ctx->host.get_main_window()) return;
    if (!r->left_open_reported) {
        wchar_t caption[256] = L"";
        GetWindowTextW(active, caption, 256);
        r->ctx->error("a window was left open at the end of the script: \"" + fb_utf8(caption) + "\"");
        r->left_open_reported = true;
    }
    PostMessageW(active, WM_CLOSE, 0, 0);
}
}  // namespace

// A counter lets pauses nest: lines resume only when the last one is gone. It is kept per thread,
// so a pause must end on the thread where it began.
script_nested_pause::script_nested_pause() { g_nested_pauses++; }
script_nested_pause::~script_nested_pause() { g_nested_pauses--; }
bool script_nested_pause::active() { return g_nested_pauses > 0; }

int run_script_text(script_context& ctx, const string8& text) {
    script_run r;
    r.ctx = &ctx;
    size_t pos = 0;
    // Skips a UTF-8 byte order mark, which would otherwise become part of the first command's
    // name.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == string8::npos) end = text.size();
        // Empty lines are kept so that line numbers match the text. The "\r" of a "\r\n" ending
        // stays here and is trimmed by run_script_line.
        r.lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    r.base = ctx.line_number;
    // A command may itself run a script text; the outer run is put back once the inner one ends.
    script_run* outer = g_run;
    g_run = &r;
    // A timer without a window is delivered by whichever message loop runs on this thread,
    // including a dialog's modal loop. That is how lines get to run while a command has not
    // returned.
    UINT_PTR timer = SetTimer(nullptr, 0, 15, nested_tick);
    while (!r.stop && r.next < r.lines.size()) run_next(r);
    if (timer) KillTimer(nullptr, timer);
    g_run = outer;
    ctx.line_number = r.base + r.next;
    // The failure mark belongs to the context, so an error in an earlier text also makes this
    // return 1.
    return ctx.failed() ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------------------
// Commands

namespace {

void cmd_help(script_context& ctx, const string8&) {
    // The list runs from newest to oldest, so it is collected and walked backwards to print in
    // order of registration.
    std::vector<const script_command*> all;
    for (script_command* c = script_command::list_head(); c; c = c->next()) all.push_back(c);
    for (size_t i = all.size(); i-- > 0;) ctx.out(all[i]->help());
}

void cmd_echo(script_context& ctx, const string8& args) { ctx.out(args); }

void cmd_quit(script_context& ctx, const string8&) { ctx.quit_requested = true; }

void cmd_load(script_context& ctx, const string8& args) {
    if (args.empty()) return ctx.error("load: expected a DLL name or path");
    std::wstring p = fb_utf16(args);
    if (is_relative(p)) {
        // A relative name is tried in the components folder first, then against the script's
        // folder through resolve.
        std::wstring in_components = ctx.components_dir.empty() ? p : ctx.components_dir + L"\\" + p;
        p = file_exists(in_components) ? in_components : ctx.resolve(args);
    }
    size_t slash = p.find_last_of(L"\\/");
    string8 name = fb_utf8(slash == std::wstring::npos ? p : p.substr(slash + 1));
    // The check uses the file name without its folder, so a DLL of the same name in another folder
    // is reported as already loaded.
    if (ctx.host.is_loaded(name)) return ctx.out(name + ": already loaded");
    ctx.host.load_component(p);
    ctx.out(name + ": loaded");
}

void cmd_components(script_context& ctx, const string8&) {
    for (auto& c : ctx.host.components()) ctx.out("component " + c->file_name);
}

void cmd_services(script_context& ctx, const string8& args) {
    std::map<GUID, size_t, guid_compare> index_of_class;  // list order is the registry's order per class
    for (auto& s : ctx.host.list_services()) {
        // Counted before the owner filter, because service_create wants the position among all
        // services of the class. If a.dll and b.dll each have one componentversion, "services
        // b.dll" must still ask for index 1.
        size_t index = index_of_class[s.cls]++;
        if (!args.empty() && _stricmp(args.c_str(), s.owner.c_str()) != 0) continue;
        string8 line = s.owner + ": " + class_name::lookup(s.cls);
        if (!s.name.empty()) line += " (" + s.name + ")";
        service_ptr_t<service_base> obj;
        service_ptr_t<componentversion> cv;
        if (s.cls == componentversion::class_guid && ctx.host.service_create(s.cls, index, obj) && obj.query(cv)) {
            string8 name, version;
            cv->get_component_name(name);
            cv->get_component_version(version);
            line += " \"" + name + "\" " + version;
        }
        ctx.out(line);
    }
}

void cmd_add(script_context& ctx, const string8& args) {
    if (args.empty()) return ctx.error("add: expected a path");
    string8 location = args;
    // Text containing "://" is taken as a location unchanged; anything else is a file path,
    // resolved against the script's folder first.
    if (!strstr(args.c_str(), "://")) location = location_from_local_path(ctx.resolve(args));
    auto& list = ctx.host.tracks().list();
    list.push_back(ctx.host.tracks().handle(location.c_str()));
    // The size after the push is the new track's number as play and format-track expect it.
    ctx.out("track " + std::to_string(list.size()) + ": " + list.back()->get_path());
}

void cmd_play(script_context& ctx, const string8& args) {
    if (args.empty()) {
        if (ctx.host.tracks().list().empty()) return ctx.error("play: no tracks added");
        // Goes through the engine's track source, while a given number below plays that track
        // directly.
        ctx.host.playback().start(playback_control::track_command_play, false);
        return;
    }
    size_t index;
    string8 rest;
    if (split_index(ctx, args, index, rest)) ctx.host.playback().play(ctx.host.tracks().list()[index]);
}

void cmd_pause(script_context& ctx, const string8&) { ctx.host.playback().pause(true); }
void cmd_resume(script_context& ctx, const string8&) { ctx.host.playback().pause(false); }
void cmd_stop(script_context& ctx, const string8&) { ctx.host.playback().stop(); }

void cmd_seek(script_context& ctx, const string8& args) {
    double s;
    if (!parse_number(args, s) || s < 0) return ctx.error("seek: expected seconds, got '" + args + "'");
    ctx.host.playback().seek(s);
}

void cmd_advance(script_context& ctx, const string8& args) {
    double ms;
    if (!parse_number(args, ms) || ms < 0) return ctx.error("advance: expected milliseconds, got '" + args + "'");
    ctx.host.advance(ms);
}

void cmd_stream_title(script_context& ctx, const string8& args) {
    if (!ctx.host.playback().is_playing()) return ctx.error("stream-title: nothing is playing");
    ctx.host.playback().set_stream_title(args);
}

void cmd_status(script_context& ctx, const string8&) {
    auto& pb = ctx.host.playback();
    metadb_handle_ptr t;
    if (!pb.get_now_playing(t)) return ctx.out("stopped");
    char buf[64];
    snprintf(buf, sizeof(buf), " %.3f / %.3f ", pb.position(), pb.length());
    ctx.out(string8(pb.is_paused() ? "paused" : "playing") + buf + t->get_path());
}

// Reports a failed compile itself, so callers only have to return on null.
titleformat_object_ptr compile_or_fail(script_context& ctx, const string8& pattern) {
    titleformat_object_ptr script = compile_title_format(pattern.c_str());
    if (!script) ctx.error("format: pattern does not compile: " + pattern);
    return script;
}

void cmd_format(script_context& ctx, const string8& args) {
    titleformat_object_ptr script = compile_or_fail(ctx, args);
    if (!script) return;
    string8 out;
    // False means no track is playing, which is an ordinary answer here and doesn't fail the
    // script.
    if (!ctx.host.playback().format_title(nullptr, out, script, nullptr)) return ctx.out("(nothing playing)");
    ctx.out(out);
}

void cmd_format_track(script_context& ctx, const string8& args) {
    size_t index;
    string8 pattern;
    // "2 %title%" gives index 1 and the pattern "%title%".
    if (!split_index(ctx, args, index, pattern)) return;
    titleformat_object_ptr script = compile_or_fail(ctx, pattern);
    if (!script) return;
    string8 out;
    ctx.host.tracks().list()[index]->format_title(nullptr, out, script, nullptr);
    ctx.out(out);
}

void cmd_print_console(script_context& ctx, const string8&) {
    // The place reached is kept in the context, so it lasts from one command to the next and each
    // context has its own.
    for (auto& l : ctx.host.console_out().lines_since(ctx.console_seen)) ctx.out("console: " + l);
}

void cmd_print_popups(script_context& ctx, const string8&) {
    static const char* const icons[] = {"information", "error", "query"};
    for (auto& p : ctx.host.popups().popups_since(ctx.popups_seen)) {
        // The cast turns a negative icon into a large number, so one comparison keeps the array
        // index within 0 to 2.
        const char* icon = (unsigned)p.icon < 3 ? icons[p.icon] : "?";
        ctx.out(string8("popup (") + icon + ") " + p.title + ": " + p.message);
    }
}

// Listed by `help` in this order.
script_command c01("help", "help               list the commands", cmd_help);
// These objects exist for their constructors, which register the commands. Within a file they are
// built from top to bottom, so moving a line changes the order of the help text.
script_command c02("echo", "echo TEXT          print TEXT", cmd_echo);
script_command c03("load", "load DLL           load a component (a name in the components folder, or a path)", cmd_load);
script_command c04("components", "components         list the loaded components", cmd_components);
script_command c05("services", "services [DLL]     list services: owner, class, name and version where known", cmd_services);
script_command c06("add", "add PATH           add a track (a file path or a location) to the track list", cmd_add);
script_command c07("play", "play [N]           play track N of the list (default: the first)", cmd_play);
script_command c08("pause", "pause              pause playback", cmd_pause);
script_command c09("resume", "resume             resume paused playback", cmd_resume);
script_command c10("seek", "seek S             seek to S seconds", cmd_seek);
script_command c11("stop", "stop               stop playback", cmd_stop);
script_command c12("advance", "advance MS         move the clock MS milliseconds, running messages and playback", cmd_advance);
script_command c13("stream-title", "stream-title TEXT  new stream title for the playing track (\"Artist - Title\" or a title)", cmd_stream_title);
script_command c14("status", "status             playing/paused/stopped, position and length", cmd_status);
script_command c15("format", "format PATTERN     format the playing track", cmd_format);
script_command c16("format-track", "format-track N PATTERN  format track N of the list", cmd_format_track);
script_command c17("print-console", "print-console      console lines written since the last print-console", cmd_print_console);
script_command c18("print-popups", "print-popups       popups shown since the last print-popups", cmd_print_popups);
script_command c19("quit", "quit               stop the script and quit", cmd_quit);

}  // namespace
}  // namespace host
