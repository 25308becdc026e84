// The component side of the service layer, linked statically into every component DLL: the module's
// factory and configuration lists, its client object, and the statics that reach the player's services.
#include "fb/cfg_var.h"
#include "fb/services.h"
#include <cstdarg>
#include <cstdio>

namespace {
// Gives a component DLL its own registries and its link to the player. Factories and configuration
// variables put themselves on two linked lists as they are constructed, and the client object
// hands the list heads to the player. set_api stores the player's interface and the module handle;
// the core_api calls that ask the player go through api() and so need set_api to have run. The
// filesystem and input statics choose a service for the path or file and forward the call to it.
service_factory_base* g_factories = nullptr;
cfg_var_base* g_cfg_vars = nullptr;
foobar2000_api* g_api = nullptr;
HINSTANCE g_module = nullptr;
}  // namespace

// Pushes the new object at the head, so constructing A and then B gives the list B, A. The head is
// a constant-initialized null, set before any constructor of a static object runs, so factories in
// other source files can register in whatever order they are initialized.
service_factory_base::service_factory_base(const GUID& cls) : m_class(cls), m_next(g_factories) { g_factories = this; }
service_factory_base* service_factory_base::list_head() { return g_factories; }

// Same scheme as the factory list: m_next takes the old head before the body replaces it.
cfg_var_base::cfg_var_base(const GUID& guid) : m_guid(guid), m_next(g_cfg_vars) { g_cfg_vars = this; }
cfg_var_base* cfg_var_base::list_head() { return g_cfg_vars; }

namespace fb_detail {
// Throws instead of returning null, so callers can use the result directly. A static object whose
// constructor gets here before set_api ends in this exception.
foobar2000_api* api() {
    if (!g_api) throw exception_service_not_found();
    return g_api;
}
void set_api(foobar2000_api* api, HINSTANCE module) {
    g_api = api;
    g_module = module;
}

class client_impl : public foobar2000_client {
public:
    uint32_t get_version() override { return client_version; }
    service_factory_base* get_service_list() override { return g_factories; }
    cfg_var_base* get_config_list() override { return g_cfg_vars; }
    void services_init(bool) override {}
};
// The client is built on the first call and stays owned by this function; callers must not delete
// it.
foobar2000_client* client() {
    static client_impl c;
    return &c;
}
}  // namespace fb_detail

// ---------------------------------------------------------------------------------------------------------

namespace core_api {
HINSTANCE get_my_instance() { return g_module; }
string8 get_my_file_name() {
    string8 name = fb_detail::api()->get_module_file_name(g_module);
    // Only the last extension is cut: a.b.dll gives a.b, and a name without a dot is returned
    // whole.
    size_t dot = name.rfind('.');
    return dot == string8::npos ? name : name.substr(0, dot);
}
// Asks Windows, not the player, so it depends on g_module alone; while that is still null, the
// path is that of the running executable.
string8 get_my_full_path() {
    wchar_t buf[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(g_module, buf, MAX_PATH * 2);
    return "file://" + fb_utf8(buf, n);
}
HWND get_main_window() { return fb_detail::api()->get_main_window(); }
string8 get_profile_path() { return fb_detail::api()->get_profile_path(); }
bool is_main_thread() { return fb_detail::api()->is_main_thread(); }
bool is_initializing() { return fb_detail::api()->is_initializing(); }
bool is_shutting_down() { return fb_detail::api()->is_shutting_down(); }
void ensure_main_thread() {
    if (!is_main_thread()) throw std::logic_error("not on the main thread");
}
}  // namespace core_api

// ---------------------------------------------------------------------------------------------------------

void console::print(const char* text) {
    service_ptr_t<console> c;
    // When the console service cannot be obtained the text is dropped, so printing is optional for
    // the caller.
    if (try_api_create_t(c)) c->print_line(text);
}

void console::printf(const char* format, ...) {
    char buf[2048];
    va_list ap;
    va_start(ap, format);
    // Output is cut to 2047 bytes plus the terminator; longer text loses its end.
    vsnprintf(buf, sizeof(buf), format, ap);
    va_end(ap);
    print(buf);
}

void popup_message::g_show(const char* message, const char* title, t_icon icon) {
    standard_api_create_t<popup_message>()->show(message, title, icon);
}

namespace {
class main_thread_callback_fn : public main_thread_callback {
public:
    explicit main_thread_callback_fn(std::function<void()> f) : m_f(std::move(f)) {}
    void callback_run() override { m_f(); }

private:
    std::function<void()> m_f;
};
}  // namespace

// The function is moved into a service object whose callback_run calls it. Whatever it captures by
// reference must still exist when that call comes.
void fb_main_thread_post(std::function<void()> f) {
    standard_api_create_t<main_thread_callback_manager>()->add_callback(fb_new<main_thread_callback_fn>(std::move(f)));
}

// ---------------------------------------------------------------------------------------------------------
// Filesystem statics: the first filesystem that claims a path serves it.

bool filesystem::g_get_interface(service_ptr_t<filesystem>& out, const char* path) {
    // Enumeration order decides when several filesystems would accept a path. If none does, out is
    // left untouched.
    service_enum_t<filesystem> e;
    service_ptr_t<filesystem> fs;
    while (e.next(fs)) {
        if (fs->is_our_path(path)) {
            out = fs;
            return true;
        }
    }
    return false;
}

// Turns "no filesystem" into an exception, so the callers below can dereference the result without
// a check.
static service_ptr_t<filesystem> filesystem_for(const char* path) {
    service_ptr_t<filesystem> fs;
    if (!filesystem::g_get_interface(fs, path)) throw exception_io_not_found("No filesystem for: " + string8(path));
    return fs;
}

void filesystem::g_open(file_ptr& out, const char* path, t_open_mode mode, abort_callback& abort) {
    // Checked before the lookup, so an open that is already cancelled asks no filesystem.
    abort.check();
    filesystem_for(path)->open(out, path, mode, abort);
}

// Existence means that the stats can be read. A path that no filesystem claims also counts as
// missing, because filesystem_for throws the exception caught here. Other errors, such as an
// abort, pass through and are not mistaken for a missing file.
bool filesystem::g_exists(const char* path, abort_callback& abort) {
    t_filestats stats;
    bool writeable;
    try {
        g_get_stats(path, stats, writeable, abort);
    } catch (const exception_io_not_found&) {
        return false;
    }
    return true;
}

void filesystem::g_create_directory(const char* path, abort_callback& abort) { filesystem_for(path)->create_directory(path, abort); }
void filesystem::g_remove(const char* path, abort_callback& abort) { filesystem_for(path)->remove(path, abort); }
void filesystem::g_get_stats(const char* path, t_filestats& stats, bool& is_writeable, abort_callback& abort) {
    filesystem_for(path)->get_stats(path, stats, is_writeable, abort);
}
void filesystem::g_list_directory(const char* path, directory_callback& out, abort_callback& abort) {
    filesystem_for(path)->list_directory(path, out, abort);
}

// The caller gets usable text either way: if no filesystem claims the path, or it declines or
// throws, out is the path itself and the result is false. The assignment after the try also
// replaces anything a failed call had written.
bool filesystem::g_get_display_path(const char* path, string8& out) {
    service_ptr_t<filesystem> fs;
    try {
        if (g_get_interface(fs, path) && fs->get_display_path(path, out)) return true;
    } catch (const std::exception&) {
    }
    out = path;
    return false;
}

// Falls back like g_get_display_path; false tells the caller that out is the unconverted path.
bool filesystem::g_get_canonical_path(const char* path, string8& out) {
    service_ptr_t<filesystem> fs;
    try {
        if (g_get_interface(fs, path) && fs->get_canonical_path(path, out)) return true;
    } catch (const std::exception&) {
    }
    out = path;
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Input statics: the chain over every input service.

#include "fb/input.h"

bool input_entry::g_find(service_ptr_t<input_entry>& out, const file_ptr& file, const char* path) {
    // The services are collected first because input_pick may go through them twice, by content
    // type and then by path.
    std::vector<service_ptr_t<input_entry>> inputs;
    service_enum_t<input_entry> e;
    service_ptr_t<input_entry> in;
    while (e.next(in)) inputs.push_back(in);
    return input_pick(inputs, file, path, out);
}

// Unlike g_find, which answers false, this throws when no input accepts the file. An invalid file
// pointer is allowed for the choice, which then rests on the path alone.
static service_ptr_t<input_entry> input_for(const file_ptr& file, const char* path) {
    service_ptr_t<input_entry> in;
    if (!input_entry::g_find(in, file, path)) throw exception_io_data("Unsupported format: " + string8(path));
    return in;
}

void input_entry::g_open_for_decoding(input_decoder_ptr& out, const file_ptr& file, const char* path, abort_callback& abort) {
    input_for(file, path)->open_for_decoding(out, file, path, abort);
}
void input_entry::g_open_for_info_read(input_info_reader_ptr& out, const file_ptr& file, const char* path, abort_callback& abort) {
    input_for(file, path)->open_for_info_read(out, file, path, abort);
}
void input_entry::g_open_for_info_write(input_info_writer_ptr& out, const file_ptr& file, const char* path, abort_callback& abort) {
    input_for(file, path)->open_for_info_write(out, file, path, abort);
}
