// The player object: registry, component loading and configuration, main window, clock and shutdown.
#include "host.h"
#include "focus_memory.h"
#include "host_playback.h"
#include "host_tracks.h"
#include "main_window.h"
#include "panel_layout.h"
#include <algorithm>
#include <cstdio>
#include <shlobj.h>

namespace host {

namespace {
// Static objects put services and names on global lists before any host exists; the constructor
// turns the service list into the player's own services, and components add their factory lists
// when attached. Service lookups go through a cached index per class, guarded by the registry lock
// and emptied whenever its sources change. Components are attached before or after start(), which
// runs their on_init calls; quit() undoes everything in an order that keeps code loaded while
// something may still call it. Playback time moves only when advance() or the real-time functions
// pass it on, with window messages handled in between.
service_registration* g_registrations = nullptr;
class_name* g_class_names = nullptr;
// The one live host, set early in the constructor and cleared last in the destructor, so code run
// during quit() still finds it.
player_host* g_current = nullptr;
const DWORD kSettleMs = 100;

bool ends_with_ci(const std::wstring& s, const wchar_t* tail) {
    size_t n = wcslen(tail);
    return s.size() >= n && _wcsicmp(s.c_str() + s.size() - n, tail) == 0;
}

std::wstring file_part(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Compares the start of the name only, ignoring case, so a versioned name such as
// "libstdc++-6.dll" is skipped too.
bool is_runtime_dll(const std::wstring& name) {
    static const wchar_t* const skipped[] = {L"libstdc++", L"libgcc", L"libwinpthread", L"libgtest", L"libgmock"};
    for (const wchar_t* s : skipped)
        if (_wcsnicmp(name.c_str(), s, wcslen(s)) == 0) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------

service_registration::service_registration(const GUID& cls, const char* name, service_maker make, int order)
    : m_class(cls), m_name(name), m_make(make), m_order(order), m_next(g_registrations) {
    // New entries go to the front, so the list runs from newest to oldest and the constructor has
    // to reverse it. The heads are constant-initialised to null, which lets static objects in
    // other source files register before this file's own statics are constructed.
    g_registrations = this;
}
service_registration* service_registration::list_head() { return g_registrations; }

class_name::class_name(const GUID& cls, const char* name) : m_class(cls), m_name(name), m_next(g_class_names) {
    g_class_names = this;
}
// The newest name given to a class wins, as the list starts with the latest entry; a class without
// a name shows as its GUID text.
string8 class_name::lookup(const GUID& cls) {
    for (class_name* n = g_class_names; n; n = n->m_next)
        if (n->m_class == cls) return n->m_name;
    return guid_to_text(cls);
}

namespace {
// These objects exist for their constructors, which enter the names in the list that lookup()
// walks.
class_name n1(console::class_guid, "console"), n2(filesystem::class_guid, "filesystem"), n3(metadb::class_guid, "metadb"),
    n4(titleformat_compiler::class_guid, "titleformat_compiler"),
    n5(metadb_display_field_provider::class_guid, "metadb_display_field_provider"),
    n6(playback_control::class_guid, "playback_control"), n7(play_callback_static::class_guid, "play_callback_static"),
    n8(initquit::class_guid, "initquit"), n9(componentversion::class_guid, "componentversion"),
    n10(main_thread_callback_manager::class_guid, "main_thread_callback_manager"),
    n11(popup_message::class_guid, "popup_message"), n12(hasher_md5::class_guid, "hasher_md5");
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Files

std::wstring full_path(const std::wstring& p) {
    wchar_t buf[MAX_PATH * 4];
    // On success the result is the length without the terminator; when the buffer is too small it
    // is the size needed. Zero or anything from 1040 up therefore means no usable result, and the
    // path comes back as given.
    DWORD n = GetFullPathNameW(p.c_str(), MAX_PATH * 4, buf, nullptr);
    return n && n < MAX_PATH * 4 ? std::wstring(buf, n) : p;
}

// Makes the parents first, by recursion. For "C:\a\b" it goes up to "C:\a" and stops there,
// because the character before that slash is the drive's colon. Failure to create a folder is not
// reported here; it shows when a file is written into it.
void create_folder_tree(const std::wstring& dir) {
    if (dir.empty()) return;
    DWORD attr = GetFileAttributesW(dir.c_str());
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY)) return;
    size_t slash = dir.find_last_of(L"\\/");
    if (slash != std::wstring::npos && slash > 0 && dir[slash - 1] != L':') create_folder_tree(dir.substr(0, slash));
    CreateDirectoryW(dir.c_str(), nullptr);
}

// Succeeds only if the whole file was read and is no larger than max_bytes, that size itself being
// allowed. On failure out may already have been resized, so callers must go by the result.
bool read_whole_file(const std::wstring& path, size_t max_bytes, std::string& out) {
    win32::unique_handle h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
    if (!h) return false;
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(h.get(), &size) && (uint64_t)size.QuadPart <= max_bytes;
    if (ok) {
        out.resize((size_t)size.QuadPart);
        DWORD got = 0;
        // An empty file counts as read without calling ReadFile; a short read counts as failure.
        ok = out.empty() || (ReadFile(h.get(), out.data(), (DWORD)out.size(), &got, nullptr) && got == out.size());
    }
    return ok;
}

// The data goes to a neighbouring ".new" file that then takes the place of the old one, so a
// failed write leaves the previous contents as they were. Throws exception_io on any failure.
void write_file_replacing(const std::wstring& path, const void* data, size_t size) {
    std::wstring tmp = path + L".new";
    win32::unique_handle h(CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!h) throw exception_io("Cannot write " + fb_utf8(path));
    DWORD put = 0;
    bool ok = WriteFile(h.get(), data, (DWORD)size, &put, nullptr) && put == size;
    // The flush stands first in the expression so that it runs even after a failed write, and its
    // own failure counts as well.
    ok = FlushFileBuffers(h.get()) && ok;
    h.reset();  // closed before the replace
    if (!ok || !MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(tmp.c_str());
        throw exception_io("Cannot write " + fb_utf8(path));
    }
}

// ---------------------------------------------------------------------------------------------------------

player_host::player_host(const settings& s) : m_settings(s), m_main_thread(GetCurrentThreadId()), m_version(s.version) {
    if (g_current) throw std::logic_error("another player_host is alive");
    g_current = this;
    m_console.set_echo(s.echo_console);
    // Trailing slashes are cut only while more than three characters remain, so a drive root such
    // as "C:\" keeps the slash that makes it a root.
    m_profile_dir = full_path(s.profile_dir.empty() ? std::wstring(L"profile") : s.profile_dir);
    while (m_profile_dir.size() > 3 && (m_profile_dir.back() == L'\\' || m_profile_dir.back() == L'/')) m_profile_dir.pop_back();
    create_folder_tree(m_profile_dir);

    focus_memory::of_this_thread();  // where keys go while another program holds the foreground
    m_main_window = std::make_unique<main_window>(*this, s.show_main_window);

    // The queue, tracks, playback and panels exist before the service makers run below, since each
    // maker receives this host and may reach for them.
    m_queue = std::make_unique<main_thread_queue>(m_console);
    m_tracks = std::make_unique<track_store>(*this);
    m_playback = std::make_unique<playback_engine>(*this);
    m_panels = std::make_unique<panel_layout>(*this);

    std::vector<const service_registration*> regs;
    for (service_registration* r = g_registrations; r; r = r->get_next()) regs.push_back(r);
    std::reverse(regs.begin(), regs.end());  // link order
    // The sort must be stable to keep link order among equals: A(0), B(1), C(0) are listed as C,
    // B, A, reversed to A, B, C and sorted to A, C, B.
    std::stable_sort(regs.begin(), regs.end(), [](auto a, auto b) { return a->get_order() < b->get_order(); });
    try {
        for (const service_registration* r : regs) {
            service_ptr_t<service_base> obj = r->make(*this);
            // A maker may return null; its service is then left out of the registry.
            if (obj) m_host_services.emplace_back(r, obj);
        }
    } catch (...) {
        m_host_services.clear();
        m_main_window.reset();
        g_current = nullptr;  // no destructor runs for a half-built host
        throw;
    }
}

player_host::~player_host() {
    // Does nothing if quit() was already called. The queue object outlives quit(), which still
    // clears it near its end.
    quit();
    m_queue.reset();
    if (g_current == this) g_current = nullptr;
}

player_host* player_host::current() { return g_current; }

// The file name without its folder is a component's identity, compared without case. The
// configuration file is named after it as well, so two components of one name would share their
// settings.
bool player_host::is_loaded(const string8& file_name) const {
    for (auto& c : m_components)
        if (_stricmp(c->file_name.c_str(), file_name.c_str()) == 0) return true;
    return false;
}

void player_host::load_component(const std::wstring& dll_path) {
    std::wstring path = full_path(dll_path);
    string8 name = fb_utf8(file_part(path));
    if (is_loaded(name)) throw std::runtime_error(name + " is already loaded");
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module) throw std::runtime_error("Cannot load " + fb_utf8(path) + " (Win32 error " + std::to_string(GetLastError()) + ")");
    auto entry = (foobar2000_get_interface_t)(void*)GetProcAddress(module, "foobar2000_get_interface");
    if (!entry) {
        FreeLibrary(module);
        throw std::runtime_error(name + " does not export foobar2000_get_interface");
    }
    auto c = std::make_unique<component>();
    c->file_name = name;
    c->path = path;
    c->module = module;
    // From here quit() frees the module; if attach() throws, the handler below does so instead.
    c->owns_module = true;
    try {
        attach(std::move(c), entry);
    } catch (...) {
        FreeLibrary(module);
        throw;
    }
}

// For a component whose code is already in the process: owns_module is not set here, and quit()
// frees only modules that have it set.
void player_host::add_component(foobar2000_get_interface_t entry, HINSTANCE module, const string8& file_name) {
    if (is_loaded(file_name)) throw std::runtime_error(file_name + " is already loaded");
    auto c = std::make_unique<component>();
    c->file_name = file_name;
    c->module = module;
    attach(std::move(c), entry);
}

// Returns how many components this call loaded; those already loaded are passed over and not
// counted. A component that fails is reported in errors, if given, and the rest are still tried.
size_t player_host::load_components_in(const std::wstring& dir, std::vector<string8>* errors) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    win32::find_handle f(FindFirstFileW((dir + L"\\*.dll").c_str(), &fd));
    if (!f) {
        if (errors) errors->push_back("No DLLs in " + fb_utf8(dir));
        return 0;
    }
    do {
        std::wstring n = fd.cFileName;
        // The ending is checked again because a Windows "*.dll" search can also match short 8.3
        // names, and so find files with longer extensions.
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && ends_with_ci(n, L".dll") && !is_runtime_dll(n)) names.push_back(n);
    } while (FindNextFileW(f.get(), &fd));
    f.reset();
    // The search returns names in whatever order the file system has; sorting fixes the load
    // order, which also decides the order of services.
    std::sort(names.begin(), names.end(), [](auto& a, auto& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; });
    size_t loaded = 0;
    for (auto& n : names) {
        std::wstring path = full_path(dir + L"\\" + n);
        if (is_loaded(fb_utf8(n))) continue;
        // Only DLLs with the entry are components; others (helpers) are let go quietly.
        HMODULE probe = LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
        bool has_entry = probe && GetProcAddress(probe, "foobar2000_get_interface");
        // The probe was mapped without running its DllMain or loading its imports, so it has to go
        // before load_component() loads the DLL properly.
        if (probe) FreeLibrary(probe);
        if (!has_entry) continue;
        try {
            load_component(path);
            loaded++;
        } catch (const std::exception& e) {
            if (errors) errors->push_back(e.what());
        }
    }
    return loaded;
}

// Brings a component in: client, stored settings, registry entry, settings fed to its variables,
// services_init, and on_init if the player has started. Throws if there is no client, before
// anything is registered; a std::exception from services_init is only printed and the component
// stays.
void player_host::attach(std::unique_ptr<component> c, foobar2000_get_interface_t entry) {
    // The earlier value is put back at the end rather than false, since a component may be
    // attached while start() is still initialising others.
    bool was_initializing = m_initializing;
    m_initializing = true;
    foobar2000_client* client = entry(this, c->module);
    if (!client) {
        m_initializing = was_initializing;
        throw std::runtime_error(c->file_name + " returned no client");
    }
    c->client = client;
    // A failed read alone is no reason to complain, as a component's first run has no file yet;
    // the message appears only if the file exists.
    if (!read_config_file(config_file(c->file_name), c->stored) &&
        GetFileAttributesW(config_file(c->file_name).c_str()) != INVALID_FILE_ATTRIBUTES)
        m_console.print_line(("Stored configuration of " + c->file_name + " is damaged; defaults used").c_str());
    component& ref = *c;
    size_t index;
    {
        std::lock_guard<std::recursive_mutex> l(m_registry_lock);
        m_components.push_back(std::move(c));
        index = m_components.size() - 1;
        // Lists cached so far lack the new component's factories, so all are dropped and rebuilt
        // on demand.
        m_index.clear();
    }
    // Settings are fed before services_init, so the component's start-up code sees the stored
    // values and not the defaults.
    feed_config(ref);
    try {
        ref.client->services_init(true);
    } catch (const std::exception& e) {
        m_console.print_line((ref.file_name + ": services_init failed: " + e.what()).c_str());
    }
    // Once start() has run, nobody else would call this component's on_init. The index limits the
    // call to its own entries, so the others are not initialised twice.
    if (m_started) call_initquit(index, true);
    m_initializing = was_initializing;
}

// Each variable is matched to its record by GUID. One without a record keeps its default, and one
// that cannot read its record is reported without stopping the rest.
void player_host::feed_config(component& c) {
    abort_callback_dummy abort;
    for (cfg_var_base* v = c.client->get_config_list(); v; v = v->get_next()) {
        auto it = c.stored.find(v->get_guid());
        if (it == c.stored.end()) continue;
        stream_reader_memblock r(it->second.data(), it->second.size());
        try {
            v->set_data_raw(&r, it->second.size(), abort);
        } catch (const std::exception& e) {
            m_console.print_line((c.file_name + ": stored setting " + guid_to_text(v->get_guid()) + " unreadable: " + e.what()).c_str());
        } catch (...) {
            m_console.print_line((c.file_name + ": stored setting " + guid_to_text(v->get_guid()) + " unreadable").c_str());
        }
    }
}

void player_host::save_config(component& c) {
    abort_callback_dummy abort;
    auto records = c.stored;  // settings of variables this build no longer has are kept
    for (cfg_var_base* v = c.client->get_config_list(); v; v = v->get_next()) {
        stream_writer_buffer w;
        try {
            v->get_data_raw(&w, abort);
            // Reached only if the variable wrote its data without throwing; otherwise the record
            // copied from the last stored state stays in place.
            records[v->get_guid()] = std::move(w.m_buffer);
        } catch (const std::exception& e) {
            m_console.print_line((c.file_name + ": setting " + guid_to_text(v->get_guid()) + " not saved: " + e.what()).c_str());
        }
    }
    try {
        write_config_file(config_file(c.file_name), records);
        // The copy in memory changes only after the file was written. A failed write is printed,
        // not thrown, so quit() goes on to the next component.
        c.stored = std::move(records);
    } catch (const std::exception& e) {
        m_console.print_line(e.what());
    }
}

std::wstring player_host::config_file(const string8& component_file_name) const {
    return m_profile_dir + L"\\configuration\\" + fb_utf16(component_file_name) + L".cfg";
}

// Calls on_init or on_quit on each initquit service, or with an index only on that component's.
// The player's own entries have owner SIZE_MAX, so a call for a single component skips them.
void player_host::call_initquit(size_t only_component, bool init) {
    std::vector<entry> list;
    {
        std::lock_guard<std::recursive_mutex> l(m_registry_lock);
        // A copy, because the calls below run without the lock and may add services or components,
        // which would invalidate the cached list.
        list = entries_for(initquit::class_guid);
    }
    for (auto& e : list) {
        if (only_component != SIZE_MAX && e.owner != only_component) continue;
        service_ptr_t<service_base> s;
        if (e.host_object) s = e.host_object;
        else e.factory->instance_create(s);
        service_ptr_t<initquit> iq;
        if (!s.query(iq)) continue;
        try {
            if (init) iq->on_init();
            else iq->on_quit();
        } catch (const std::exception& ex) {
            m_console.print_line((string8(init ? "on_init" : "on_quit") + " failed: " + ex.what()).c_str());
        }
    }
}

void player_host::start() {
    if (m_started || m_quit) return;
    m_initializing = true;
    // Set before the calls, so a component loaded from within an on_init gets its own on_init from
    // attach(). The list walked here was copied earlier and does not contain it, so it is called
    // once.
    m_started = true;
    call_initquit(SIZE_MAX, true);
    m_initializing = false;
    m_panels->restore();
}

void player_host::quit() {
    if (m_quit) return;
    // Set first, so that a second call, even one made from a callback during shutdown, returns at
    // once.
    m_quit = true;
    m_shutting_down = true;
    if (m_playback->is_playing()) m_playback->stop(playback_control::stop_reason_shutting_down);
    close_player_windows(*this);  // pages of components go while everything they use still works
    if (m_started) call_initquit(SIZE_MAX, false);
    // The layout is collected and saved while the panels still exist, then they are destroyed.
    m_panels->collect();
    m_panels->save();
    m_panels->destroy_all();
    m_queue->clear();
    // Settings are written after on_quit and after the panels are gone, so changes made by either
    // are still saved.
    for (auto& c : m_components) save_config(*c);
    m_playback->track_source = nullptr;
    m_playback->next_at_end = nullptr;
    m_tracks->clear();
    {
        std::lock_guard<std::recursive_mutex> l(m_registry_lock);
        // The index keeps plain pointers to the objects released next, so it is emptied before
        // them.
        m_index.clear();
    }
    m_host_services.clear();
    m_added_services.clear();
    // Component windows live below the main window: they go before the code that runs them.
    m_main_window.reset();
    // Messages left over from destroying the windows are delivered while the component code is
    // still loaded; whatever they queue is then dropped.
    pump_messages();
    m_queue->clear();
    // Modules go in reverse load order. The test compares before it decrements, so three
    // components give 2, 1, 0 and none gives no pass, without the unsigned index wrapping.
    for (size_t i = m_components.size(); i-- > 0;)
        if (m_components[i]->owns_module) FreeLibrary(m_components[i]->module);
    std::lock_guard<std::recursive_mutex> l(m_registry_lock);
    m_components.clear();
}

// ---------------------------------------------------------------------------------------------------------
// Registry: the player's services first, then each component's factory list in load order.

const std::vector<player_host::entry>& player_host::entries_for(const GUID& cls) {
    auto it = m_index.find(cls);
    if (it != m_index.end()) return it->second;
    std::vector<entry> list;
    for (auto& [reg, obj] : m_host_services)
        if (reg->get_class() == cls) list.push_back({obj.get_ptr(), nullptr, SIZE_MAX});
    for (auto& a : m_added_services)
        if (a.cls == cls) list.push_back({a.obj.get_ptr(), nullptr, SIZE_MAX});
    for (size_t i = 0; i < m_components.size(); i++)
        for (service_factory_base* f = m_components[i]->client->get_service_list(); f; f = f->get_next())
            if (f->get_class_guid() == cls) list.push_back({nullptr, f, i});
    return m_index.emplace(cls, std::move(list)).first->second;
}

// Added services come after the built-in ones and before those of components, so adding one shifts
// the index of every component service of that class.
void player_host::add_service(const GUID& cls, const char* name, service_ptr_t<service_base> obj) {
    std::lock_guard<std::recursive_mutex> l(m_registry_lock);
    m_added_services.push_back({cls, name, obj});
    m_index.erase(cls);
}

string8 player_host::get_version_string() {
    std::lock_guard<std::recursive_mutex> l(m_registry_lock);
    return m_version;
}

void player_host::set_version_string(const string8& version) {
    std::lock_guard<std::recursive_mutex> l(m_registry_lock);
    m_version = version;
}

size_t player_host::service_count(const GUID& cls) {
    std::lock_guard<std::recursive_mutex> l(m_registry_lock);
    return entries_for(cls).size();
}

// INDEX counts through the list of entries_for(): with two player services and one component
// factory, 0 and 1 return the shared player objects, 2 asks the factory, and 3 releases out and
// returns false.
bool player_host::service_create(const GUID& cls, size_t index, service_ptr_t<service_base>& out) {
    entry e;
    {
        std::lock_guard<std::recursive_mutex> l(m_registry_lock);
        auto& list = entries_for(cls);
        if (index >= list.size()) {
            out.release();
            return false;
        }
        e = list[index];
        if (e.host_object) {
            // Assigned under the lock, so out has its reference before another thread can change
            // the registry.
            out = e.host_object;
            return true;
        }
    }
    // Component code runs outside the lock, from the copied entry, so a slow factory does not
    // block other threads' lookups.
    e.factory->instance_create(out);
    return out.is_valid();
}

std::vector<player_host::service_info> player_host::list_services() {
    std::lock_guard<std::recursive_mutex> l(m_registry_lock);
    std::vector<service_info> out;
    for (auto& [reg, obj] : m_host_services) out.push_back({reg->get_class(), "player", reg->get_name()});
    for (auto& a : m_added_services) out.push_back({a.cls, "player", a.name});
    for (auto& c : m_components)
        for (service_factory_base* f = c->client->get_service_list(); f; f = f->get_next())
            out.push_back({f->get_class_guid(), c->file_name, ""});
    return out;
}

string8 player_host::get_profile_path() { return "file://" + fb_utf8(m_profile_dir); }

// A component is reported under the name it was registered with, which for add_component() need
// not be that of the module's file. Other modules give their real file name, or an empty string if
// Windows cannot tell.
string8 player_host::get_module_file_name(HINSTANCE module) {
    {
        std::lock_guard<std::recursive_mutex> l(m_registry_lock);
        for (auto& c : m_components)
            if (c->module == module) return c->file_name;
    }
    wchar_t buf[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(module, buf, MAX_PATH * 2);
    return fb_utf8(file_part(std::wstring(buf, n)));
}

// ---------------------------------------------------------------------------------------------------------
// Messages and the clock

namespace {
// Dispatches what is queued without waiting, timers too or not.
void dispatch_queued(bool timers) {
    MSG msg;
    // Without timers the message range is split around WM_TIMER. The upper part is looked at only
    // when the lower one is empty, so messages from the two parts may run in a different order
    // than they were posted. Timer messages stay queued.
    while (timers ? PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)
                  : PeekMessageW(&msg, nullptr, 0, WM_TIMER - 1, PM_REMOVE) ||
                        PeekMessageW(&msg, nullptr, WM_TIMER + 1, 0xFFFF, PM_REMOVE)) {
        // WM_QUIT is taken out and dropped, so it neither ends this loop nor reaches a later one.
        if (msg.message == WM_QUIT) continue;
        dispatch_message(msg);
    }
}
}  // namespace

void player_host::pump_messages() {
    pumping_scope scope(*this);
    dispatch_queued(true);
}

void player_host::run_posted_messages() { dispatch_queued(false); }

void dispatch_message(MSG& msg) {
    if (is_modeless_dialog_message(msg)) return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

// Moves playback by simulated time, without waiting for it, in steps of at most 10 ms with
// messages handled after each. For 25 ms the engine gets 10, 10 and 5, then settle() waits 25 real
// ms; for 5000 ms it waits only 100.
void player_host::advance(double ms) {
    pumping_scope scope(*this);
    const double step = 10;
    double total = ms;
    // Messages already waiting are handled at the old position, before the clock moves.
    pump_messages();
    while (ms > 0) {
        double d = ms < step ? ms : step;
        ms -= d;
        m_clock_ms += d;
        m_playback->on_clock(d);
        pump_messages();
    }
    // Windows that redraw on real-time timers (the lyrics window's 40 ms tick) get a tick or two to catch
    // up with the new position.
    settle(total < kSettleMs ? (DWORD)total : kSettleMs);
}

// Handles messages for a span of real time while the player's clock stands still. Even with 0 they
// are pumped once.
void player_host::settle(DWORD real_ms) {
    pumping_scope scope(*this);
    ULONGLONG deadline = GetTickCount64() + real_ms;
    for (;;) {
        pump_messages();
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) break;
        // MWMO_INPUTAVAILABLE makes the wait return for input that was already seen but not
        // removed; without it such input could lie there until the deadline.
        MsgWaitForMultipleObjectsEx(0, nullptr, (DWORD)(deadline - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

// Null while the window is still being constructed and again once quit() has destroyed it.
HWND player_host::get_main_window() { return m_main_window ? m_main_window->hwnd() : nullptr; }

void player_host::run_real_time(DWORD real_ms) {
    // The clock catches up before the messages that woke the loop are handled, so a paint reads the
    // position of its own moment; between messages the loop wakes only every 40 ms to move playback on.
    ULONGLONG start = GetTickCount64(), last = start, deadline = start + real_ms;
    for (;;) {
        ULONGLONG now = GetTickCount64();
        // The tick count moves in jumps of several milliseconds, so two passes may read the same
        // value. Only real differences are passed on, and they add up to the time elapsed since
        // start.
        if (now > last) {
            on_real_time((double)(now - last));
            last = now;
        }
        pump_messages();
        if (now >= deadline) break;
        MsgWaitForMultipleObjectsEx(0, nullptr, (DWORD)std::min<ULONGLONG>(deadline - now, 40), QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
    }
}

// Passes the whole span on in a single step, however long the messages before it took, unlike the
// 10 ms steps of advance().
void player_host::on_real_time(double ms) {
    m_clock_ms += ms;
    m_playback->on_clock(ms);
}

int player_host::run_message_loop() { return m_main_window ? m_main_window->run_loop() : 1; }

}  // namespace host
