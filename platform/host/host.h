// The stand-in player's core: the service registry over the player's own services and the loaded
// components, their configuration store, the main window and main-thread queue, and the virtual clock.
//
// Adding a player service from another file (nothing here needs editing): define a class that implements
// a service interface and register it with a static object in your own .cpp file:
//
//     namespace {
//     class http_filesystem : public filesystem {
//     public:
//         explicit http_filesystem(host::player_host& h);   // or a default constructor
//         ...
//     };
//     host::host_service<http_filesystem> g_http_filesystem("http filesystem");
//     }
//
// Every player_host makes one object per registration when it is constructed (so each host instance has
// its own state) and hands it out for the interface's class GUID, before any component's services of that
// class. Registrations of one class are ordered by `order` (lower first), then by link order. The object
// is released when the host quits, before the components are unloaded. For an object that implements an
// interface other than its own t_interface_entry, name it: host_service<impl, interface>.
// fbhost is linked whole (every object file), so a registration alone keeps its file in the program.
//
// Names shown for service classes in listings can be added the same way:
//     host::class_name g_name(playlist_manager::class_guid, "playlist_manager");
#pragma once
#include "fb/cfg_var.h"
#include "fb/services.h"
#include "win32/plain_window.h"
#include "config_record_file.h"  // each in files of its own, reached through this header as before
#include "local_location.h"
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>

namespace host {

class player_host;
class console_recorder;
class popup_recorder;
class main_thread_queue;
class track_store;
class playback_engine;

// ---------------------------------------------------------------------------------------------------------
// Registration of the player's own services

typedef service_ptr_t<service_base> (*service_maker)(player_host& h);

class service_registration {
public:
    service_registration(const GUID& cls, const char* name, service_maker make, int order = 0);
    const GUID& get_class() const { return m_class; }
    const char* get_name() const { return m_name; }
    int get_order() const { return m_order; }
    service_ptr_t<service_base> make(player_host& h) const { return m_make(h); }
    service_registration* get_next() const { return m_next; }
    static service_registration* list_head();

private:
    GUID m_class;
    const char* m_name;
    service_maker m_make;
    int m_order;
    service_registration* m_next;
};

template <class T, class I = typename T::t_interface_entry>
class host_service : public service_registration {
public:
    explicit host_service(const char* name, int order = 0) : service_registration(I::class_guid, name, &make_one, order) {}

private:
    static service_ptr_t<service_base> make_one(player_host& h) {
        service_impl_t<T>* p;
        if constexpr (std::is_constructible_v<service_impl_t<T>, player_host&>) p = new service_impl_t<T>(h);
        else p = new service_impl_t<T>();
        return service_ptr_t<service_base>(static_cast<service_base*>(static_cast<I*>(p)));
    }
};

// Names of service classes for listings ("componentversion"), by class GUID.
class class_name {
public:
    class_name(const GUID& cls, const char* name);
    static string8 lookup(const GUID& cls);  // the GUID's text when unnamed

private:
    GUID m_class;
    const char* m_name;
    class_name* m_next;
};

// ---------------------------------------------------------------------------------------------------------
// Console and popups: recorded for tests and scripts, never blocking.

// A list that any thread appends to and readers copy.
template <class T>
class record_list {
public:
    void add(T item) {
        std::lock_guard<std::mutex> l(m_lock);
        m_items.push_back(std::move(item));
    }
    std::vector<T> all() const {
        std::lock_guard<std::mutex> l(m_lock);
        return m_items;
    }
    // Items after the first `from` ones; `from` is moved to the end.
    std::vector<T> since(size_t& from) const {
        std::lock_guard<std::mutex> l(m_lock);
        std::vector<T> out;
        if (from < m_items.size()) out.assign(m_items.begin() + from, m_items.end());
        from = m_items.size();
        return out;
    }

private:
    mutable std::mutex m_lock;
    std::vector<T> m_items;
};

class console_recorder {
public:
    void print_line(const char* text);  // also to standard output when echoing
    std::vector<string8> lines() const { return m_lines.all(); }
    std::vector<string8> lines_since(size_t& from) const { return m_lines.since(from); }
    void set_echo(bool echo) { m_echo = echo; }

private:
    std::mutex m_echo_lock;
    record_list<string8> m_lines;
    std::atomic<bool> m_echo{false};
};

struct popup_record {
    string8 title;
    string8 message;
    popup_message::t_icon icon;
};
class popup_recorder {
public:
    void show(const char* message, const char* title, popup_message::t_icon icon) {
        m_popups.add({title ? title : "", message ? message : "", icon});
    }
    std::vector<popup_record> popups() const { return m_popups.all(); }
    std::vector<popup_record> popups_since(size_t& from) const { return m_popups.since(from); }

private:
    record_list<popup_record> m_popups;
};

// ---------------------------------------------------------------------------------------------------------
// Main-thread queue: FIFO through a hidden message-only window of the main thread. A callback added while
// another runs waits until that one returns.

class main_thread_queue : public win32::plain_window<main_thread_queue> {
public:
    explicit main_thread_queue(console_recorder& console);
    ~main_thread_queue();
    void add(service_ptr_t<main_thread_callback> cb);  // any thread
    void post(std::function<void()> f);                 // any thread
    void run_pending();                                 // main thread
    void clear();
    size_t pending() const;

private:
    friend class win32::plain_window<main_thread_queue>;
    LRESULT handle_message(UINT msg, WPARAM wp, LPARAM lp);
    console_recorder& m_console;
    mutable std::mutex m_lock;
    std::deque<std::function<void()>> m_queue;
    bool m_posted = false;
    bool m_running = false;
};

// ---------------------------------------------------------------------------------------------------------
// The player

class main_window;
class panel_layout;

class player_host final : public foobar2000_api {
public:
    struct settings {
        std::wstring profile_dir;      // created when missing
        bool echo_console = false;     // console lines also to standard output
        string8 version = "1.0";
        bool show_main_window = false;  // a visible frame (interactive use) instead of a hidden one
        // What components ask the shell to open is opened, not only recorded (the interactive player always
        // opens it).
        bool shell_opens = false;
        // The http:// files' time-outs: connecting, and each send or receive (a reply as a whole has none:
        // a stream plays for minutes).
        DWORD http_connect_timeout_ms = 15000;
        DWORD http_transfer_timeout_ms = 30000;
    };
    struct component {
        string8 file_name;  // "brisquel.dll"
        std::wstring path;  // empty for an in-process client
        HINSTANCE module = nullptr;
        bool owns_module = false;
        foobar2000_client* client = nullptr;
        std::map<GUID, std::vector<uint8_t>, guid_compare> stored;  // configuration read at load
    };
    struct service_info {
        GUID cls;
        string8 owner;  // "player" or the component's file name
        string8 name;   // registration name of a player service; empty for a component's
    };

    explicit player_host(const settings& s);
    ~player_host();
    player_host(const player_host&) = delete;
    player_host& operator=(const player_host&) = delete;
    static player_host* current();  // the live instance; null when none
    const settings& get_settings() const { return m_settings; }

    // Components. Loading hands every configuration variable its stored bytes, then services_init(true).
    // After start(), a newly loaded component's initquit services get on_init at once.
    void load_component(const std::wstring& dll_path);  // throws std::runtime_error with the reason
    void add_component(foobar2000_get_interface_t entry, HINSTANCE module, const string8& file_name);
    // Every *.dll in dir that exports the entry (C++ runtime DLLs skipped); failures appended to errors.
    size_t load_components_in(const std::wstring& dir, std::vector<string8>* errors);
    const std::vector<std::unique_ptr<component>>& components() const { return m_components; }
    bool is_loaded(const string8& file_name) const;

    void start();  // on_init of every initquit, then the panels stored at the last quit are placed again
    // Playback stopped, on_quit of every initquit, the panels' configurations collected and stored, the
    // panels destroyed, configuration saved, services released, windows gone, DLLs unloaded. Idempotent; the destructor calls it.
    void quit();
    bool started() const { return m_started; }

    std::vector<service_info> list_services();
    template <class T>
    service_ptr_t<T> get_service() {  // first service of class T; empty when none
        service_ptr_t<service_base> s;
        service_ptr_t<T> out;
        if (service_create(T::class_guid, 0, s) && s) s.query(out);
        return out;
    }
    template <class T>
    std::vector<service_ptr_t<T>> all_services() {
        std::vector<service_ptr_t<T>> out;
        size_t n = service_count(T::class_guid);
        for (size_t i = 0; i < n; i++) {
            service_ptr_t<service_base> s;
            service_ptr_t<T> t;
            if (service_create(T::class_guid, i, s) && s && s.query(t)) out.push_back(t);
        }
        return out;
    }

    // Messages and the virtual clock (milliseconds since the host started).
    void pump_messages();    // dispatches what is queued without waiting
    // Dispatches what is queued, timers left out, as a command's own work rather than the player's pumping:
    // a modal dialog that these messages open runs the script's next lines inside its loop.
    void run_posted_messages();
    // Moves the clock in 10 ms steps, pumping messages and driving playback, then lets up to 100 ms of real
    // time pass (pumping) so that windows redrawn by real-time timers catch up.
    void advance(double ms);
    void settle(DWORD real_ms);  // pumps messages for real_ms of real time
    // Pumps messages for real_ms of real time while the clock follows real time (playback moves on).
    void run_real_time(DWORD real_ms);
    double clock_ms() const { return m_clock_ms; }
    // True while the player itself pumps messages (pump_messages, advance, settle), as opposed to a modal
    // loop that a command entered.
    bool pumping() const { return m_pumping > 0; }
    class pumping_scope {
    public:
        explicit pumping_scope(player_host& h) : m_host(h) { m_host.m_pumping++; }
        ~pumping_scope() { m_host.m_pumping--; }

    private:
        player_host& m_host;
    };
    int run_message_loop();  // interactive: real time drives the clock; returns when the main window closes

    // Parts of the player.
    console_recorder& console_out() { return m_console; }
    popup_recorder& popups() { return m_popups; }
    main_thread_queue& main_queue() { return *m_queue; }
    track_store& tracks() { return *m_tracks; }
    playback_engine& playback() { return *m_playback; }
    // The panel containers of the main window and the panels placed in them.
    panel_layout& panels() { return *m_panels; }
    bool has_panels() const { return m_panels != nullptr; }
    const std::wstring& profile_dir() const { return m_profile_dir; }
    const settings& host_settings() const { return m_settings; }

    // Configuration files: profile\configuration\<file name>.cfg
    std::wstring config_file(const string8& component_file_name) const;

    // foobar2000_api
    size_t service_count(const GUID& cls) override;
    bool service_create(const GUID& cls, size_t index, service_ptr_t<service_base>& out) override;
    HWND get_main_window() override;
    string8 get_profile_path() override;
    bool is_main_thread() override { return GetCurrentThreadId() == m_main_thread; }
    bool is_initializing() override { return m_initializing; }
    bool is_shutting_down() override { return m_shutting_down; }
    string8 get_module_file_name(HINSTANCE module) override;
    string8 get_version_string() override;
    void set_version_string(const string8& version);  // as if another player version ran
    // A player service added while the player runs (a test's fake component record), after the others
    // of its class.
    void add_service(const GUID& cls, const char* name, service_ptr_t<service_base> obj);

private:
    struct entry {
        service_base* host_object = nullptr;  // a player service, or
        service_factory_base* factory = nullptr;
        size_t owner = SIZE_MAX;  // index into m_components; SIZE_MAX for the player
    };
    const std::vector<entry>& entries_for(const GUID& cls);  // under m_registry_lock
    void attach(std::unique_ptr<component> c, foobar2000_get_interface_t entry);
    void feed_config(component& c);
    void save_config(component& c);
    void call_initquit(size_t only_component, bool init);  // SIZE_MAX: every start/stop hook
    friend class main_window;
    void on_real_time(double ms);  // the main window's timer while the interactive loop runs

    settings m_settings;
    std::wstring m_profile_dir;
    DWORD m_main_thread;
    std::unique_ptr<main_window> m_main_window;
    console_recorder m_console;
    popup_recorder m_popups;
    std::unique_ptr<main_thread_queue> m_queue;
    std::unique_ptr<track_store> m_tracks;
    std::unique_ptr<playback_engine> m_playback;
    std::unique_ptr<panel_layout> m_panels;

    std::recursive_mutex m_registry_lock;
    std::vector<std::pair<const service_registration*, service_ptr_t<service_base>>> m_host_services;
    struct added_service {
        GUID cls;
        string8 name;
        service_ptr_t<service_base> obj;
    };
    std::vector<added_service> m_added_services;
    string8 m_version;  // guarded by m_registry_lock
    std::vector<std::unique_ptr<component>> m_components;
    std::map<GUID, std::vector<entry>, guid_compare> m_index;

    double m_clock_ms = 0;
    int m_pumping = 0;  // main thread
    std::atomic<bool> m_initializing{true};
    std::atomic<bool> m_shutting_down{false};
    bool m_started = false;
    bool m_quit = false;
};

// Dispatches one message of the main thread's loops: keys of a registered modeless dialog go to the
// dialog (modeless_dialog_manager), the rest is translated and dispatched.
void dispatch_message(MSG& msg);
bool is_modeless_dialog_message(MSG& msg);  // defined with modeless_dialog_manager
// Closes the preferences window and the player's other windows that show components' pages.
void close_player_windows(player_host& h);

// Whole small files: false when missing, unreadable or larger than max_bytes.
bool read_whole_file(const std::wstring& path, size_t max_bytes, std::string& out);
// Writes a new file beside path and moves it over path, so a failed write leaves the old content; throws
// exception_io.
void write_file_replacing(const std::wstring& path, const void* data, size_t size);
// The absolute form of a path (unchanged when it cannot be made); a folder and its missing parents made.
std::wstring full_path(const std::wstring& path);
void create_folder_tree(const std::wstring& dir);

}  // namespace host
