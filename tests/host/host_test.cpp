// The stand-in player's core, in process: this test program is itself a component (it links the component
// side of the service layer and hands its own entry to the host), plus a real component DLL and a run of
// player.exe.
#include <gtest/gtest.h>
#include "fb/cfg_var.h"
#include "fb/services.h"
#include "fb/album_art.h"
#include "host.h"
#include "host_album_art.h"
#include "host_menus.h"
#include "fake_context_item.h"
#include "host_script.h"
#include "host_playback.h"
#include "host_tracks.h"
#include "probe.h"
#include "test_paths.h"
#include <thread>

// make_host passes this function's address to add_component with the executable's own module
// handle, so the host treats the test program as one more component. The C linkage must match the
// definition, or the link fails.
extern "C" foobar2000_client* foobar2000_get_interface(foobar2000_api* api, HINSTANCE module);

namespace {

// ---------------------------------------------------------------------------------------------------------
// This program's services

std::mutex g_log_lock;
// Shared by the services below. Both functions that touch it hold g_log_lock, so events may be
// logged from different threads.
std::vector<std::string> g_log;
// Off until a test turns it on, which keeps events from setup steps, such as starting the host,
// out of the compared lists. SetUp turns it off again.
bool g_recording = false;
void log_event(const std::string& e) {
    std::lock_guard<std::mutex> l(g_log_lock);
    if (g_recording) g_log.push_back(e);
}
// Copies and empties the log under one lock, so no event falls between the two steps and each call
// returns only what came since the last one. Recording stays as it was.
std::vector<std::string> take_log() {
    std::lock_guard<std::mutex> l(g_log_lock);
    auto out = g_log;
    g_log.clear();
    return out;
}

// A service class known only to this program, so enumerating it yields the three implementations
// below and the result depends on nothing but the order of registration.
class order_probe : public service_base {
    FB_DECLARE_SERVICE(order_probe, service_base, {0x7d1a0c33, 0x5b2e, 0x4f19, {0x86, 0x0a, 0x31, 0xe4, 0x9c, 0x52, 0x07, 0xbd}})
public:
    virtual const char* who() = 0;
};
class order_player : public order_probe {
public:
    const char* who() override { return "player"; }
};
class order_a : public order_probe {
public:
    const char* who() override { return "a"; }
};
class order_b : public order_probe {
public:
    const char* who() override { return "b"; }
};
// Registered on the player's side through host_service, while the two factories below go through
// the component's side. The registry test relies on this difference.
host::host_service<order_player> g_order_player("order probe");
service_factory_single_t<order_a> g_order_a;  // constructed first, so listed after b
service_factory_single_t<order_b> g_order_b;

// Gives the short names that the expected logs are written in. A value outside the four cases
// comes out as "?", so it shows as a mismatch in a comparison.
const char* stop_reason_name(playback_control::t_stop_reason r) {
    switch (r) {
    case playback_control::stop_reason_user: return "user";
    case playback_control::stop_reason_eof: return "eof";
    case playback_control::stop_reason_starting_another: return "another";
    case playback_control::stop_reason_shutting_down: return "shutdown";
    }
    return "?";
}

// The mask is a template argument so that two masks give two distinct callback types, each with
// its own registered instance. Every override logs whatever reaches it, so an event delivered
// against the mask shows up as an extra line.
template <unsigned Flags>
class recording_callback : public play_callback_static {
public:
    // Only the mask 0x3ff is tagged "all:". Every other mask gets "few:", so a third instance with
    // yet another mask would mix its lines with those of g_few_events.
    std::string tag() { return Flags == 0x3ff ? "all:" : "few:"; }
    unsigned get_flags() override { return Flags; }
    void on_playback_starting(playback_control::t_track_command cmd, bool paused) override {
        // The command is logged as its number: track_command_play appears as "starting 1" in the
        // expected lists.
        log_event(tag() + "starting " + std::to_string(cmd) + (paused ? " paused" : ""));
    }
    void on_playback_new_track(metadb_handle_ptr track) override { log_event(tag() + "new " + host::file_title_of(track->get_path())); }
    void on_playback_stop(playback_control::t_stop_reason reason) override { log_event(tag() + "stop " + stop_reason_name(reason)); }
    // The cast drops the fraction, so a seek to 1.5 would be logged as "seek 1".
    void on_playback_seek(double time) override { log_event(tag() + "seek " + std::to_string((int)time)); }
    void on_playback_pause(bool state) override { log_event(tag() + (state ? "pause" : "unpause")); }
    void on_playback_edited(metadb_handle_ptr track) override { log_event(tag() + "edited"); }
    void on_playback_dynamic_info_track(const file_info& info) override {
        // meta_get gives null when there is no title, and adding a null pointer to a std::string
        // is undefined, hence the check first.
        log_event(tag() + "dynamic " + (info.meta_get("title", 0) ? info.meta_get("title", 0) : ""));
    }
    void on_playback_time(double time) override { log_event(tag() + "time " + std::to_string((int)time)); }
};
service_factory_single_t<recording_callback<0x3ff>> g_all_events;
service_factory_single_t<recording_callback<play_callback_static::flag_on_playback_new_track | play_callback_static::flag_on_playback_stop>>
    g_few_events;

// The GUID is the key of the variable's record in the settings file, so each variable needs one of
// its own. The default, 7, is repeated in SetUp and in several tests; change them together.
cfg_int g_cfg_int({0x0a3e5b71, 0x1d2c, 0x4e8f, {0x9b, 0x10, 0x6c, 0x2d, 0x84, 0x37, 0xe1, 0x5a}}, 7);
cfg_string g_cfg_string({0x4c61d2e8, 0x77b0, 0x4a13, {0xae, 0x95, 0x02, 0x3f, 0x6b, 0xd8, 0x19, 0xc4}}, "default");
cfg_string_list g_cfg_list({0x91f07a2b, 0x3e6d, 0x4c45, {0xb8, 0x2a, 0x5f, 0x10, 0xc9, 0x64, 0x7e, 0x03}});
cfg_int g_cfg_set_at_quit({0x6e8d41a0, 0x52bf, 0x4d07, {0x83, 0x3c, 0xa9, 0x1e, 0x46, 0xf2, 0x0b, 0x78}}, 0);
// A plain int, so it is not stored itself. on_quit copies it into g_cfg_set_at_quit, which lets a
// test choose a value that first enters a setting during shutdown.
int g_quit_value = 0;
cfg_bool g_cfg_bool({0x3b9e1f42, 0x0c7a, 0x4d21, {0x95, 0x6e, 0x7a, 0x02, 0xd3, 0x48, 0xb1, 0x6f}}, false);
const GUID g_guid_default = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
cfg_guid g_cfg_guid({0x5f20c8d3, 0x91ab, 0x4e36, {0x8c, 0x07, 0x4d, 0xe1, 0x29, 0x6a, 0xf0, 0x95}}, g_guid_default);
// A variable with a stream form of its own: a count and that many 16-bit numbers.
class cfg_numbers : public cfg_var_base {
public:
    explicit cfg_numbers(const GUID& g) : cfg_var_base(g) {}
    std::vector<uint16_t> items;
    void get_data_raw(stream_writer* out, abort_callback& abort) override {
        // The count takes one byte, so this form covers up to 255 numbers. The items {1, 0x0302}
        // become the five bytes 02, 01 00, 02 03.
        out->write_lendian<uint8_t>((uint8_t)items.size(), abort);
        for (uint16_t v : items) out->write_lendian<uint16_t>(v, abort);
    }
    // The size argument is left unused, because the leading count says how many numbers follow.
    // Clearing first makes loading replace the items rather than add to them.
    void set_data_raw(stream_reader* in, size_t, abort_callback& abort) override {
        items.clear();
        uint8_t n = in->read_lendian<uint8_t>(abort);
        for (uint8_t i = 0; i < n; i++) items.push_back(in->read_lendian<uint16_t>(abort));
    }
};
cfg_numbers g_cfg_custom({0x2d64a0e7, 0x6b13, 0x4f8c, {0xa2, 0x5d, 0x90, 0x3e, 0x17, 0xc8, 0x44, 0x0b}});

class recording_initquit : public initquit {
public:
    void on_init() override { log_event("init"); }
    void on_quit() override {
        log_event("quit");
        g_cfg_set_at_quit = g_quit_value;
    }
};
service_factory_single_t<recording_initquit> g_initquit;

// Offers two title formatting fields to cover both outcomes: index 0 is answered, index 1 is
// listed by name but declined.
class test_fields : public metadb_display_field_provider {
public:
    uint32_t get_field_count() override { return 2; }
    void get_field_name(uint32_t index, string8& out) override { out = index == 0 ? "test_field" : "test_missing"; }
    bool process_field(uint32_t index, metadb_handle* track, titleformat_text_out* out) override {
        // Declining makes the field count as missing, so "[%test_missing%]" formats to nothing
        // even though the provider lists the name.
        if (index != 0) return false;
        out->write(titleformat_inputtypes::meta, "provided");
        return true;
    }
};
service_factory_single_t<test_fields> g_test_fields;

// ---------------------------------------------------------------------------------------------------------
// Helpers

void write_file(const std::wstring& path, const std::string& bytes) {
    // CREATE_ALWAYS cuts an existing file to nothing first. The damaged-settings test depends on
    // this when it writes shorter contents over a longer file.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // A failed ASSERT leaves only this helper, which must return void for it to compile. The
    // calling test carries on with the failure recorded.
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put;
    WriteFile(h, bytes.data(), (DWORD)bytes.size(), &put, nullptr);
    CloseHandle(h);
}

std::string read_file(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A marker rather than an empty string, so that a missing file is not mistaken for an empty
    // one.
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    std::string out(GetFileSize(h, nullptr), '\0');
    DWORD got = 0;
    if (!out.empty()) ReadFile(h, out.data(), (DWORD)out.size(), &got, nullptr);
    CloseHandle(h);
    return out;
}

std::wstring sample_track() { return test_source_path(L"samples\\music\\Demo Artist - Demo Song.mp3"); }

// Gives each test its own folder, its own profile and default settings. The host is not created in
// SetUp, because some tests must first put files into the profile; they call make_host when ready,
// and again to stand for a restart.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_dir = test_scratch_path(L"host_" + fb_utf16(name));
        // The folder is named after the test and cleared here, at the start. TearDown leaves it in
        // place, so the files of the last run remain until the same test runs again.
        test_remove_tree(m_dir);
        CreateDirectoryW(m_dir.c_str(), nullptr);
        m_profile = m_dir + L"\\profile";
        take_log();
        g_recording = false;
        // The settings are globals that outlive any host, so without these assignments the values
        // of one test would carry over into the next.
        g_cfg_int = 7;
        g_cfg_string = "default";
        g_cfg_list.items().clear();
        g_cfg_bool = false;
        g_cfg_guid = g_guid_default;
        g_cfg_custom.items.clear();
        g_cfg_set_at_quit = 0;
        g_quit_value = 0;
    }
    void TearDown() override { h.reset(); }

    // With start false the component is added but the session has not begun, which lets a test see
    // the state before the init hooks run.
    void make_host(bool start = true) {
        // Destroys the previous host before the next one is built, so two never exist together
        // over the same globals and profile.
        h.reset();
        host::player_host::settings s;
        s.profile_dir = m_profile;
        h = std::make_unique<host::player_host>(s);
        // The file name given here, not that of the executable, is what the host goes by: settings
        // land in host_test.dll.cfg and the component sees its name as "host_test".
        h->add_component(&foobar2000_get_interface, GetModuleHandleW(nullptr), "host_test.dll");
        if (start) h->start();
    }
    // A track in the scratch folder with a sidecar.
    metadb_handle_ptr make_track(const std::wstring& name, const std::string& tags) {
        // Needs a host from make_host, since the handle comes from its track list. The track is
        // four bytes of plain text: its tags and length come from the sidecar, named after the
        // whole file name plus ".tags", as in a.mp3.tags.
        std::wstring p = m_dir + L"\\" + name;
        write_file(p, "data");
        write_file(p + L".tags", tags);
        return h->tracks().handle(fb_utf8(p).c_str());
    }
    string8 format(const metadb_handle_ptr& t, const char* pattern) {
        titleformat_object_ptr script;
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. The pattern is printed on failure since many tests share this helper.
        EXPECT_TRUE(standard_api_create_t<titleformat_compiler>()->compile(script, pattern)) << pattern;
        string8 out;
        EXPECT_TRUE(t->format_title(nullptr, out, script, nullptr));
        return out;
    }

    std::wstring m_dir, m_profile;
    std::unique_ptr<host::player_host> h;
};

// ---------------------------------------------------------------------------------------------------------
// Registry

TEST_F(HostTest, ServicesComeFromThePlayerFirstThenComponentsInListOrder) {
    make_host();
    std::vector<std::string> order;
    service_enum_t<order_probe> e;
    service_ptr_t<order_probe> p;
    while (e.next(p)) order.push_back(p->who());
    EXPECT_EQ(order, (std::vector<std::string>{"player", "b", "a"}));

    // Three implementations exist, and asking for a single one gives the first in the list, which
    // is the player's.
    EXPECT_EQ(std::string(standard_api_create_t<order_probe>()->who()), "player");
    service_ptr_t<service_base> none;
    // Three are registered, at indexes 0 to 2, so 3 is the first index past the end. It must be
    // answered with false, not an exception.
    EXPECT_FALSE(h->service_create(order_probe::class_guid, 3, none));
    const GUID unknown = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(h->service_count(unknown), 0u);

    // Facts about the player as a component sees them.
    EXPECT_EQ(core_api::get_my_file_name(), "host_test");
    EXPECT_EQ(core_api::get_profile_path(), "file://" + fb_utf8(m_profile));
    EXPECT_TRUE(core_api::is_main_thread());
    EXPECT_FALSE(core_api::is_initializing());
    EXPECT_TRUE(IsWindow(core_api::get_main_window()));
    // Starts as true so that the check below fails unless the worker really stored false. The join
    // comes before the read, so the two threads do not race on it.
    bool off_main = true;
    std::thread([&] { off_main = core_api::is_main_thread(); }).join();
    EXPECT_FALSE(off_main);
}

TEST_F(HostTest, InitAndQuitHooksRunAroundTheSession) {
    // Turned on before the host exists, as the test must also show that adding a component without
    // starting logs nothing.
    g_recording = true;
    make_host(false);
    EXPECT_TRUE(take_log().empty());
    h->start();
    EXPECT_EQ(take_log(), std::vector<std::string>{"init"});
    h->quit();
    EXPECT_EQ(take_log(), std::vector<std::string>{"quit"});
    EXPECT_TRUE(h->is_shutting_down());
}

// ---------------------------------------------------------------------------------------------------------
// Configuration

TEST_F(HostTest, SettingsSurviveARestart) {
    make_host();
    g_cfg_int = 42;
    g_cfg_string = "stored text";
    g_cfg_list.items() = {"one", "two"};
    g_quit_value = 5;  // set by on_quit: quit hooks run before the settings are collected
    h->quit();

    // The variables are globals of this process and keep their values when the first host ends.
    // They must be changed here, or the checks below would pass without anything being read from
    // the file.
    g_cfg_int = 7;
    g_cfg_string = "default";
    g_cfg_list.items().clear();
    g_cfg_set_at_quit = 0;
    g_quit_value = 0;
    make_host();
    EXPECT_EQ(g_cfg_int.get(), 42);
    EXPECT_EQ(g_cfg_string.get(), "stored text");
    EXPECT_EQ(g_cfg_list.items(), (std::vector<string8>{"one", "two"}));
    EXPECT_EQ(g_cfg_set_at_quit.get(), 5);
}

TEST_F(HostTest, EachKindOfSettingIsStoredInItsOwnForm) {
    const GUID stored = {0xa1b2c3d4, 0xe5f6, 0x0718, {0x29, 0x3a, 0x4b, 0x5c, 0x6d, 0x7e, 0x8f, 0x90}};
    make_host();
    g_cfg_int = -2;
    g_cfg_bool = true;
    g_cfg_guid = stored;
    g_cfg_string = "t\xC3\xA9xt";
    g_cfg_list.items() = {"ab", ""};
    g_cfg_custom.items = {1, 0x0302};
    h->quit();

    std::map<GUID, std::vector<uint8_t>, guid_compare> records;
    ASSERT_TRUE(host::read_config_file(m_profile + L"\\configuration\\host_test.dll.cfg", records));
    // The record is compared with the GUID's bytes as they lie in memory. On Windows the first
    // three fields are little-endian, so 0xa1b2c3d4 begins the record as d4 c3 b2 a1.
    const uint8_t* g = reinterpret_cast<const uint8_t*>(&stored);
    struct expected_bytes {
        const char* kind;
        // A reference, because cfg_var_base is the common base of different kinds of variable. The
        // GUID read through it finds the record.
        const cfg_var_base& var;
        std::vector<uint8_t> bytes;
    };
    // The int -2 is four little-endian bytes of two's complement. The string is bare UTF-8 with
    // neither length nor terminator. The list is a 32-bit count, then a 32-bit length before each
    // string: count 2, length 2, "ab", length 0. The empty last string must keep its length field.
    const expected_bytes cases[] = {
        {"int", g_cfg_int, {0xfe, 0xff, 0xff, 0xff}},
        {"bool", g_cfg_bool, {1}},
        {"GUID", g_cfg_guid, std::vector<uint8_t>(g, g + 16)},
        {"string", g_cfg_string, {'t', 0xc3, 0xa9, 'x', 't'}},
        {"list of strings", g_cfg_list, {2, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0, 0, 0, 0}},
        {"custom stream", g_cfg_custom, {2, 1, 0, 2, 3}},
    };
    // Indexing the map adds an empty entry for an absent GUID, so a setting that was not stored
    // fails as a byte mismatch under its own name and the other kinds are still checked.
    for (auto& c : cases) EXPECT_EQ(records[c.var.get_guid()], c.bytes) << c.kind;

    g_cfg_int = 7;
    g_cfg_bool = false;
    g_cfg_guid = g_guid_default;
    g_cfg_string = "default";
    g_cfg_list.items().clear();
    g_cfg_custom.items.clear();
    make_host();
    EXPECT_EQ(g_cfg_int.get(), -2);
    EXPECT_TRUE(g_cfg_bool.get());
    EXPECT_TRUE(g_cfg_guid.get() == stored);
    EXPECT_EQ(g_cfg_string.get(), "t\xC3\xA9xt");
    EXPECT_EQ(g_cfg_list.items(), (std::vector<string8>{"ab", ""}));
    EXPECT_EQ(g_cfg_custom.items, (std::vector<uint16_t>{1, 0x0302}));
}

TEST_F(HostTest, RecordsOfUnknownSettingsAreKept) {
    // No variable in this program has this GUID, so the host can only carry its record through
    // from load to save.
    const GUID gone = {0xdeadbeef, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
    std::map<GUID, std::vector<uint8_t>, guid_compare> records{{gone, {1, 2, 3}}};
    // CreateDirectoryW makes one level at a time, so the outer folder comes first. Both are needed
    // before the host runs, as this test writes the settings file itself.
    CreateDirectoryW(m_profile.c_str(), nullptr);
    CreateDirectoryW((m_profile + L"\\configuration").c_str(), nullptr);
    host::write_config_file(m_profile + L"\\configuration\\host_test.dll.cfg", records);
    make_host();
    h->quit();
    ASSERT_TRUE(host::read_config_file(m_profile + L"\\configuration\\host_test.dll.cfg", records));
    EXPECT_EQ(records[gone], (std::vector<uint8_t>{1, 2, 3}));
    // A record for a known variable was not in the file this test wrote. Its presence proves that
    // quit rewrote the file, and that the unknown record was not kept merely because nothing was
    // saved.
    EXPECT_EQ(records.count(g_cfg_int.get_guid()), 1u);
}

TEST_F(HostTest, DamagedStoredSettingsFallBackToDefaults) {
    make_host();
    g_cfg_int = 42;
    g_cfg_string = "stored text";
    h->quit();
    h.reset();
    std::wstring cfg = m_profile + L"\\configuration\\host_test.dll.cfg";
    std::string good = read_file(cfg);
    // Guards the arithmetic below: cutting seven bytes and changing the middle one need a file of
    // some size. The "<missing>" marker has nine characters, so a file that was never saved stops
    // the test here too.
    ASSERT_GT(good.size(), 20u);

    struct damage {
        const char* what;
        std::string bytes;
    };
    std::string flipped = good;
    // Flips a single bit and leaves the size alone, so this damage can be noticed only from the
    // contents.
    flipped[flipped.size() / 2] ^= 0x40;
    const damage cases[] = {{"truncated", good.substr(0, good.size() - 7)},
                            {"one byte changed", flipped},
                            {"empty", ""},
                            {"not a settings file", "hello, world"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(cfg, c.bytes);
        // On the first pass the variables still hold 42 and "stored text". They are set to the
        // defaults before loading, so any other value afterwards must have come out of the damaged
        // file.
        g_cfg_int = 7;
        g_cfg_string = "default";
        make_host();
        EXPECT_EQ(g_cfg_int.get(), 7);
        EXPECT_EQ(g_cfg_string.get(), "default");
        auto lines = h->console_out().lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](auto& l) { return l.find("damaged") != string8::npos; }));
        // Ends this host before the next case writes the file, so nothing it does on the way out
        // can replace the next damaged bytes.
        h.reset();
    }
}

TEST_F(HostTest, AVariableThatRejectsItsBytesDoesNotStopLoading) {
    // The list claims three strings but holds one and a cut-off second: its reader throws midway.
    stream_writer_buffer w;
    abort_callback_dummy abort;
    w.write_lendian<uint32_t>(3, abort);
    w.write_string("kept", abort);
    // Announces a string of 100 bytes, of which only three follow. The third string that the count
    // promises is absent altogether.
    w.write_lendian<uint32_t>(100, abort);
    w.write("abc", 3, abort);
    std::vector<uint8_t> int_bytes = {9, 0, 0, 0};
    std::map<GUID, std::vector<uint8_t>, guid_compare> records{{g_cfg_list.get_guid(), w.m_buffer}, {g_cfg_int.get_guid(), int_bytes}};
    CreateDirectoryW(m_profile.c_str(), nullptr);
    host::write_config_file(m_profile + L"\\configuration\\host_test.dll.cfg", records);
    make_host();
    // 9 is not the default, so it can only come from the file: the failure in the list's record
    // must not keep the int's record from loading.
    EXPECT_EQ(g_cfg_int.get(), 9);
    // The list keeps what was read before the failure, so "kept" stays and the cut-off string adds
    // nothing.
    EXPECT_EQ(g_cfg_list.items(), std::vector<string8>{"kept"});
    auto lines = h->console_out().lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](auto& l) { return l.find("unreadable") != string8::npos; }));
}

// ---------------------------------------------------------------------------------------------------------
// Playback

TEST_F(HostTest, PlayCallbacksFollowTheTrackChangeOrderAndTheirFlags) {
    make_host();
    auto a = make_track(L"a.mp3", "title=A\nlength=2\n");
    auto b = make_track(L"b.mp3", "title=B\nlength=3\n");
    g_recording = true;
    h->playback().play(a);
    h->playback().play(b);
    h->advance(3500);  // to the end of b
    // Track b has already ended, so nothing is playing and this start must not report a stop for
    // "another". The last argument starts the track paused.
    h->playback().play(a, playback_control::track_command_play, true);
    h->playback().pause(false);
    h->playback().seek(1);
    h->playback().stop();
    // When b replaces a, "starting" comes before the stop of a, and "new" follows it. The 3.5
    // seconds cover the whole of b, which lasts 3: ticks at 1 and 2, then the end, with no tick at
    // 3. The second callback hears only of new tracks and stops.
    const std::vector<std::string> expected = {
        "all:starting 1", "all:new a",
        "few:new a",
        "all:starting 1", "all:stop another", "few:stop another", "all:new b", "few:new b",
        "all:time 1", "all:time 2", "all:stop eof", "few:stop eof",
        "all:starting 1 paused", "all:new a", "few:new a",
        "all:unpause", "all:seek 1", "all:stop user", "few:stop user"};
    auto log = take_log();
    // Within one event the two callbacks answer in registry order (few, then all), so compare per callback.
    auto only = [](const std::vector<std::string>& v, const char* tag) {
        // Keeps the lines that begin with the tag, in their order. rfind with position 0 can match
        // only at the start of a line, so it serves as a prefix test.
        std::vector<std::string> out;
        for (auto& e : v)
            if (e.rfind(tag, 0) == 0) out.push_back(e);
        return out;
    };
    EXPECT_EQ(only(log, "all:"), only(expected, "all:"));
    EXPECT_EQ(only(log, "few:"), only(expected, "few:"));
}

TEST_F(HostTest, GoingOnToTheNextTrackAtTheEndIsATrackChange) {
    make_host();
    auto a = make_track(L"a.mp3", "title=A\nlength=1\n");
    auto b = make_track(L"b.mp3", "title=B\nlength=1\n");
    // Asked when a track reaches its end. It supplies b after a and declines after b, so the test
    // sees both a change of track and a real end.
    h->playback().next_at_end = [&](const metadb_handle_ptr& finished, metadb_handle_ptr& next) {
        if (finished != a) return false;
        next = b;
        return true;
    };
    h->playback().play(a);
    g_recording = true;
    // Both tracks last one second, so this one step crosses the end of a at 1000 ms and the end of
    // b at 2000 ms.
    h->advance(2500);
    std::vector<std::string> few;
    for (auto& e : take_log())
        if (e.rfind("few:", 0) == 0) few.push_back(e);
    // The move from a to b is reported as "another", although a did reach its end. "eof" is kept
    // for the end that nothing follows.
    EXPECT_EQ(few, (std::vector<std::string>{"few:stop another", "few:new b", "few:stop eof"}));
    EXPECT_FALSE(h->playback().is_playing());
}

TEST_F(HostTest, PositionFollowsTheClock) {
    make_host();
    auto t = make_track(L"t.mp3", "length=60\n");
    auto& pb = h->playback();
    EXPECT_EQ(pb.position(), 0);
    pb.play(t);
    h->advance(1500);
    EXPECT_EQ(pb.position(), 1.5);  // exact: whole seconds must not come out as 0.999...
    h->advance(4500);
    EXPECT_EQ(pb.position(), 6.0);
    pb.seek(1.5);
    // The second that passes while paused must not count, so the position stays where the seek put
    // it.
    pb.pause(true);
    h->advance(1000);
    EXPECT_NEAR(pb.position(), 1.5, 1e-9);
    EXPECT_TRUE(pb.is_paused());
    pb.pause(false);
    pb.seek(10);
    h->advance(250);
    EXPECT_NEAR(pb.position(), 10.25, 1e-9);
    EXPECT_EQ(pb.length(), 60);
    titleformat_object_ptr script = host::compile_title_format("%playback_time%|%playback_time_seconds%|%playback_time_remaining%");
    string8 out;
    ASSERT_TRUE(pb.format_title(nullptr, out, script, nullptr));
    // The position is 10.25 of 60 seconds. The elapsed time shows 10, and the remaining 49.75
    // shows as 0:50, so the two displayed values still add up to the length.
    EXPECT_EQ(out, "0:10|10|0:50");
    EXPECT_EQ(format(t, "[%playback_time%]"), "");  // only the playing track's formatting has a time
    pb.seek(1000);  // past the end: the track ends
    EXPECT_FALSE(pb.is_playing());
    EXPECT_EQ(pb.position(), 0);
}

TEST_F(HostTest, StreamTitleShowsInThePlayingTracksFormatting) {
    make_host();
    auto t = make_track(L"stream.mp3", "artist=Station\ntitle=Station Name\n");
    auto pc = standard_api_create_t<playback_control>();
    titleformat_object_ptr script;
    standard_api_create_t<titleformat_compiler>()->compile(script, "%artist% - %title%");
    string8 out = "unchanged";
    // With nothing playing there is no track to format, and the answer is false rather than an
    // exception.
    EXPECT_FALSE(pc->playback_format_title(nullptr, out, script, nullptr, playback_control::display_level_all));

    h->playback().play(t);
    ASSERT_TRUE(pc->playback_format_title(nullptr, out, script, nullptr, playback_control::display_level_titles));
    EXPECT_EQ(out, "Station - Station Name");
    g_recording = true;
    // The text is split at " - " into artist and title. The callback is handed the title part
    // alone as "title", so the log says "Song".
    h->playback().set_stream_title("Singer - Song");
    EXPECT_EQ(take_log(), std::vector<std::string>{"all:dynamic Song"});
    pc->playback_format_title(nullptr, out, script, nullptr, playback_control::display_level_titles);
    EXPECT_EQ(out, "Singer - Song");
    // Without the separator the whole text becomes the title. The artist falls back to the track's
    // own tag, "Station", and "Singer" from the previous stream title must not linger.
    h->playback().set_stream_title("Just a title");
    pc->playback_format_title(nullptr, out, script, nullptr, playback_control::display_level_titles);
    EXPECT_EQ(out, "Station - Just a title");
    EXPECT_EQ(format(t, "%title%"), "Station Name");  // the handle itself keeps its tags
}

// ---------------------------------------------------------------------------------------------------------
// Main-thread callbacks

TEST_F(HostTest, MainThreadCallbacksRunInOrderAfterTheCurrentOne) {
    make_host();
    std::vector<std::string> order;
    fb_main_thread_post([&] {
        order.push_back("a");
        // Posted while the first callback runs, so it goes behind everything already queued. That
        // is why "c" comes last, after "b" and the worker's entry.
        fb_main_thread_post([&] { order.push_back("c"); });
        order.push_back("a end");
    });
    // An exception from one callback must not reach the pump's caller or stop the callbacks behind
    // it. Its text ends up on the console.
    fb_main_thread_post([&] { throw std::runtime_error("boom"); });
    fb_main_thread_post([&] { order.push_back("b"); });
    // Joining at once fixes the worker's place in the queue, after "b". The test string is chosen
    // inside the callback, so it tells which thread ran it, not which one posted it.
    std::thread([&] { fb_main_thread_post([&] { order.push_back(core_api::is_main_thread() ? "worker's on main" : "off main"); }); }).join();
    EXPECT_TRUE(order.empty());  // nothing runs inside the add
    h->pump_messages();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "a end", "b", "worker's on main", "c"}));
    auto lines = h->console_out().lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](auto& l) { return l.find("boom") != string8::npos; }));
}

// ---------------------------------------------------------------------------------------------------------
// Files

TEST_F(HostTest, FilesystemFailuresAreExceptions) {
    make_host();
    abort_callback_dummy abort;
    string8 dir = "file://" + fb_utf8(m_dir);
    string8 missing = dir + "\\missing.txt";
    file_ptr f;
    EXPECT_THROW(filesystem::g_open(f, missing.c_str(), filesystem::open_mode_read, abort), exception_io_not_found);
    // This mode opens a file for writing only if it is already there, so unlike
    // open_mode_write_new it must not create one.
    EXPECT_THROW(filesystem::g_open(f, missing.c_str(), filesystem::open_mode_write_existing, abort), exception_io_not_found);
    // A new file may be created, but not the folders leading to it.
    EXPECT_THROW(filesystem::g_open(f, (dir + "\\no\\such\\folder\\x.txt").c_str(), filesystem::open_mode_write_new, abort),
                 exception_io_not_found);
    // A folder opened as a file is only required to fail with the general I/O exception.
    // EXPECT_THROW also accepts types derived from the one named.
    EXPECT_THROW(filesystem::g_open(f, dir.c_str(), filesystem::open_mode_read, abort), exception_io);
    EXPECT_THROW(filesystem::g_remove(missing.c_str(), abort), exception_io_not_found);
    t_filestats st;
    bool writeable;
    EXPECT_THROW(filesystem::g_get_stats(missing.c_str(), st, writeable, abort), exception_io_not_found);
    // The folder listed below does not exist, so this callback is there only to satisfy the call.
    struct ignore : directory_callback {
        bool on_entry(const char*, bool, const t_filestats&, abort_callback&) override { return true; }
    } cb;
    EXPECT_THROW(filesystem::g_list_directory((dir + "\\nothere").c_str(), cb, abort), exception_io_not_found);
    // A scheme that no filesystem handles is reported in the same way as a missing file.
    EXPECT_THROW(filesystem::g_open(f, "unknown-scheme://x", filesystem::open_mode_read, abort), exception_io_not_found);
    EXPECT_FALSE(filesystem::g_exists(missing.c_str(), abort));
    abort_callback_impl aborted;
    aborted.abort();
    // The file is missing as well, so this also fixes which failure wins: an abort already
    // requested is reported ahead of the file's absence.
    EXPECT_THROW(filesystem::g_open(f, missing.c_str(), filesystem::open_mode_read, aborted), exception_aborted);
}

TEST_F(HostTest, FilesAreWrittenReadAndListed) {
    make_host();
    abort_callback_dummy abort;
    string8 sub = "file://" + fb_utf8(m_dir) + "\\sub";
    filesystem::g_create_directory(sub.c_str(), abort);
    filesystem::g_create_directory(sub.c_str(), abort);  // an existing folder is fine
    // The bytes C3 A4 are the UTF-8 form of a letter outside ASCII, so the name must survive the
    // conversion to UTF-16 for Windows and back in the listing.
    string8 path = sub + "\\n\xC3\xA4me.txt";
    file_ptr f;
    filesystem::g_open(f, path.c_str(), filesystem::open_mode_write_new, abort);
    f->write("hello world", 11, abort);
    // Drops the reference so the file is closed before it is opened again for reading.
    f.release();
    EXPECT_TRUE(filesystem::g_exists(path.c_str(), abort));

    filesystem::g_open_read(f, path.c_str(), abort);
    EXPECT_EQ(f->get_size(abort), 11u);
    f->seek(6, abort);
    char buf[16] = {};
    // Sixteen bytes are asked for and five remain after offset 6. A read that meets the end
    // returns the shorter count, and the next one returns 0; neither throws.
    EXPECT_EQ(f->read(buf, sizeof(buf), abort), 5u);
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(f->read(buf, 1, abort), 0u);
    EXPECT_FALSE(f->is_remote());
    f.release();

    // This mode keeps the contents, so writing one byte at offset 0 turns "hello world" into
    // "Jello world" and does not shorten the file.
    filesystem::g_open(f, path.c_str(), filesystem::open_mode_write_existing, abort);
    f->seek(0, abort);
    f->write("J", 1, abort);
    f.release();
    filesystem::g_open_read(f, path.c_str(), abort);
    auto all = f->read_all(abort);
    EXPECT_EQ(std::string(all.begin(), all.end()), "Jello world");
    f.release();

    struct collect : directory_callback {
        std::vector<std::string> names;
        bool on_entry(const char* url, bool sub, const t_filestats& st, abort_callback&) override {
            // Entries arrive as full locations. A folder is marked with a slash and a file with
            // its size, so one string checks the name, the kind and the size together.
            names.push_back(std::string(url) + (sub ? "/" : " " + std::to_string(st.m_size)));
            return true;
        }
    } cb;
    filesystem::g_list_directory(sub.c_str(), cb, abort);
    EXPECT_EQ(cb.names, std::vector<std::string>{path + " 11"});
    filesystem::g_remove(path.c_str(), abort);
    EXPECT_FALSE(filesystem::g_exists(path.c_str(), abort));
}

TEST_F(HostTest, DisplayPaths) {
    make_host();
    const struct {
        const char* in;
        const char* out;
        // Whether a filesystem recognised the path. When none does, the call returns false but
        // still fills the output with the path unchanged.
        bool claimed;
    } cases[] = {{"file://C:\\music\\a.mp3", "C:\\music\\a.mp3", true},
                 {"C:\\music\\a.mp3", "C:\\music\\a.mp3", true},
                 {"SKYREEL://abc/def", "SKYREEL://abc/def", false}};
    for (auto& c : cases) {
        string8 out;
        EXPECT_EQ(filesystem::g_get_display_path(c.in, out), c.claimed) << c.in;
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST_F(HostTest, Md5IsRealMd5) {
    make_host();
    auto md5 = standard_api_create_t<hasher_md5>();
    EXPECT_EQ(md5->process_single_string("").to_hex(), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5->process_single_string("The quick brown fox jumps over the lazy dog").to_hex(), "9e107d9d372bb6826bd81d3542a419d6");
}

TEST_F(HostTest, ConsoleAndPopupsAreRecorded) {
    make_host();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([t] {
            // Four threads write 100 lines each at the same time, so a total below 400 would mean
            // that lines were lost. The order between threads is not checked.
            for (int i = 0; i < 100; i++) console::printf("thread %d line %d", t, i);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(h->console_out().lines().size(), 400u);
    popup_message::g_show("Something failed", "Information", popup_message::icon_error);
    auto popups = h->popups().popups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, "Information");
    EXPECT_EQ(popups[0].message, "Something failed");
    EXPECT_EQ(popups[0].icon, popup_message::icon_error);
}

// ---------------------------------------------------------------------------------------------------------
// Tracks

TEST_F(HostTest, OneHandlePerLocationAndSubsong) {
    make_host();
    auto db = standard_api_create_t<metadb>();
    metadb_handle_ptr a, b, c, d;
    db->handle_create(a, "file://C:\\music\\x.mp3", 0);
    db->handle_create(b, "file://C:\\music\\x.mp3", 0);
    db->handle_create(c, "file://C:\\music\\x.mp3", 1);
    db->handle_create(d, "C:\\music\\x.mp3", 0);
    // Pointers are compared, not contents: callers may test whether two handles are the same track
    // by address. A different subsong of the same file is a different track.
    EXPECT_EQ(a.get_ptr(), b.get_ptr());
    EXPECT_NE(a.get_ptr(), c.get_ptr());
    EXPECT_EQ(a.get_ptr(), d.get_ptr());
    EXPECT_STREQ(d->get_path(), "file://C:\\music\\x.mp3");
    EXPECT_EQ(c->get_subsong_index(), 1u);
    file_info info;
    EXPECT_FALSE(a->get_info(info));  // no file, no sidecar
    EXPECT_EQ(a->get_length(), 0);
}

TEST_F(HostTest, SidecarTagsAndLengthReachTheHandle) {
    make_host();
    // In the file itself, the lyrics value ends in two backslashes and an "n". Escapes are read
    // from left to right, so the pair becomes one backslash and the "n" stays a letter, while the
    // earlier single backslash with "n" becomes a line break.
    auto t = make_track(L"song.mp3", "\xEF\xBB\xBF# a comment\nartist=One\nartist=Two\nTITLE=Song\nunsynced lyrics=line 1\\nline 2\\\\n\n"
                                     "length=215.5\n@bitrate=128\nnot a tag line\n");
    file_info info;
    ASSERT_TRUE(t->get_info(info));
    EXPECT_EQ(info.meta_get_value_count("artist"), 2u);
    EXPECT_STREQ(info.meta_get("title", 0), "Song");
    EXPECT_STREQ(info.meta_get("UNSYNCED LYRICS", 0), "line 1\nline 2\\n");
    // A leading "@" puts a value among the technical info instead of the tags. The "@" itself is
    // not part of the name.
    EXPECT_STREQ(info.info_get("bitrate"), "128");
    EXPECT_EQ(t->get_length(), 215.5);
    EXPECT_EQ(t->get_filestats().m_size, 4u);
}

TEST_F(HostTest, AlbumArtFromTheSidecarsPictureFieldsThenTheStub) {
    make_host();
    write_file(m_dir + L"\\front.bmp", "FRONT");
    write_file(m_dir + L"\\stub.bmp", "STUB");
    // Picture names are relative to the track's folder. gone.bmp is never written, which gives the
    // case of a field that names a missing file.
    auto t = make_track(L"pictured.mp3", "title=x\n@art.front=front.bmp\n@art.back=gone.bmp\n");
    auto bytes = [](const album_art_data_ptr& d) { return std::string((const char*)d->get_ptr(), d->get_size()); };
    album_art_manager_instance_ptr art = standard_api_create_t<album_art_manager>()->instantiate();
    abort_callback_impl abort;
    ASSERT_TRUE(art->open(t->get_path(), abort));
    EXPECT_EQ(bytes(art->query(album_art_ids::cover_front, abort)), "FRONT");
    EXPECT_THROW(art->query(album_art_ids::cover_back, abort), exception_album_art_not_found) << "a missing file";
    EXPECT_THROW(art->query(album_art_ids::disc, abort), exception_album_art_not_found) << "no field";
    std::string stub = bytes(art->query_stub_image(abort));
    EXPECT_EQ(stub.substr(0, 2), "BM");
    // Compared with the size of the built-in picture, because no stub has been chosen yet.
    EXPECT_EQ(stub.size(), host::builtin_album_art_stub().size());
    EXPECT_FALSE(art->open("http://radio.invalid/stream", abort)) << "only local tracks have pictures";
    // The failed open must also let go of the previous track's pictures, so the front cover found
    // earlier is no longer available.
    EXPECT_THROW(art->query(album_art_ids::cover_front, abort), exception_album_art_not_found);

    std::vector<string8> out;
    host::script_context ctx(*h, [&](const string8& line) { out.push_back(line); });
    // The folder against which the script's "stub.bmp" is resolved.
    ctx.base_dir = m_dir;
    EXPECT_EQ(host::run_script_text(ctx, "art-stub stub.bmp\n"), 0);
    // The instance was created before the stub changed, so the stub has to be looked up on each
    // query and not remembered from creation.
    EXPECT_EQ(bytes(art->query_stub_image(abort)), "STUB");
    host::run_script_text(ctx, "art-stub none\n");
    EXPECT_THROW(art->query_stub_image(abort), exception_album_art_not_found);
    host::run_script_text(ctx, "art-stub builtin\n");
    EXPECT_EQ(bytes(art->query_stub_image(abort)), stub);
    abort.abort();
    EXPECT_THROW(art->query_stub_image(abort), exception_aborted);
    art->close();
}

TEST_F(HostTest, TrackFieldsForTitleFormatting) {
    make_host();
    auto t = make_track(L"Demo Artist - Demo Song.mp3", "artist=One\nartist=Two\ntitle=Song\nalbum=LP\ngenre=Pop\ndate=2001\n"
                                                        "unsynced lyrics=la\\nla\nlength=215.4\n");
    // Several values are joined with ", ", while $meta picks one by an index that starts at 0. A
    // missing field shows as "?" on its own and removes the brackets around it, so the last
    // pattern gives a single "?".
    const struct {
        const char* pattern;
        const char* expected;
    } cases[] = {{"%artist%", "One, Two"},
                 {"%ARTIST%|%Title%|%album%|%genre%|%date%", "One, Two|Song|LP|Pop|2001"},
                 {"%length%", "3:35"},
                 {"%filename%|%_filename%", "Demo Artist - Demo Song|Demo Artist - Demo Song"},
                 {"%unsynced lyrics%", "la\nla"},
                 {"$meta(artist,1)", "Two"},
                 {"%test_field%|[%test_missing%]|$if(%test_field%,yes,no)", "provided||yes"},
                 {"[%comment%]%nothing%", "?"}};
    for (auto& c : cases) EXPECT_EQ(format(t, c.pattern), c.expected) << c.pattern;
    EXPECT_EQ(format(t, "%path%"), fb_utf8(m_dir) + "\\Demo Artist - Demo Song.mp3");

    metadb_handle_ptr remote = h->tracks().handle("SKYREEL://station/1");
    // A location that is not a local file is shown as it stands. There are no tags yet, so the
    // bracketed title vanishes.
    EXPECT_EQ(format(remote, "%path%|[%title%]"), "SKYREEL://station/1|");
    file_info hint;
    hint.meta_set("title", "From a hint");
    // A track without a sidecar gets its tags this way, and they show up in formatting from then
    // on.
    h->tracks().set_info_hint(remote, hint);
    EXPECT_EQ(format(remote, "%title%"), "From a hint");

    titleformat_object_ptr bad;
    EXPECT_FALSE(standard_api_create_t<titleformat_compiler>()->compile(bad, "%unclosed"));
    EXPECT_FALSE(bad.is_valid());
}

TEST_F(HostTest, HugeLengthsFormatAsTheirDigits) {
    make_host();
    // 1e19 seconds is beyond the range of a 64-bit signed integer, which ends near 9.22e18, so a
    // cast to one would not give these digits.
    auto t = make_track(L"long.mp3", "length=1e19\n");
    EXPECT_EQ(format(t, "%length_seconds%"), "10000000000000000000");
    // 2777777777777777 hours are 9999999999999997200 seconds, which leaves 2800: 46 minutes and 40
    // seconds.
    EXPECT_EQ(format(t, "%length%"), "2777777777777777:46:40");
    // Text after the number makes the line no length at all, instead of one of 42.5 seconds.
    t = make_track(L"longer.mp3", "length=42.5abc\n");
    EXPECT_EQ(format(t, "[%length_seconds%]"), "");
}

TEST_F(HostTest, TagsAreWrittenBackToTheSidecar) {
    make_host();
    auto t = make_track(L"w.mp3", "title=Old\nlength=10\n");
    // The existing values are read first and then changed, so the length of 10 is carried into the
    // write and can be checked afterwards.
    file_info info;
    ASSERT_TRUE(t->get_info(info));
    info.meta_set("title", "New");
    // A sidecar entry takes one line, so the line break and the backslash must be escaped on
    // writing and restored on reading.
    info.meta_set("unsynced lyrics", "first\r\nsecond \\ back");
    // The track must be playing for the edit to raise an "edited" event. Only the callback with
    // the full mask is told.
    h->playback().play(t);
    g_recording = true;
    h->tracks().write_tags(t, info);
    EXPECT_EQ(take_log(), std::vector<std::string>{"all:edited"});
    // Without this the next get_info could answer from memory, and the test would not show what
    // reached the file.
    h->tracks().forget_cached_info(t);
    file_info back;
    ASSERT_TRUE(t->get_info(back));
    EXPECT_STREQ(back.meta_get("title", 0), "New");
    EXPECT_STREQ(back.meta_get("unsynced lyrics", 0), "first\r\nsecond \\ back");
    EXPECT_EQ(back.get_length(), 10);
    // A remote location has no place for a sidecar beside it, so writing fails with an exception
    // and is not silently skipped.
    EXPECT_THROW(h->tracks().write_tags(h->tracks().handle("SKYREEL://x"), info), exception_io);
}

TEST(TrackDescription, RoundTrip) {
    file_info info;
    info.meta_add("artist", "A");
    info.meta_add("artist", "B=C");
    info.meta_add("lyrics", "l1\nl2\tx\\y\r");
    // A line is split at its first "=", so a name that contains one could not be read back. Such a
    // field is left out on writing, whereas "B=C" as a value does no harm.
    info.meta_add("bad=name", "dropped");
    info.set_length(12.25);
    info.info_set("codec", "MP3");
    string8 text = host::format_track_description(info);
    EXPECT_EQ(text.find("dropped"), string8::npos);
    file_info back;
    ASSERT_TRUE(host::parse_track_description(text, back));
    EXPECT_EQ(back.meta_get_count(), 2u);
    EXPECT_STREQ(back.meta_get("artist", 1), "B=C");
    EXPECT_STREQ(back.meta_get("lyrics", 0), "l1\nl2\tx\\y\r");
    EXPECT_EQ(back.get_length(), 12.25);
    EXPECT_STREQ(back.info_get("codec"), "MP3");
    // False when no line yields a tag or a value: one line has no "=" and the other is a comment.
    EXPECT_FALSE(host::parse_track_description("no equals sign\n# comment\n", back));
    EXPECT_EQ(host::format_length(59.4), "0:59");
    // 3725 is 3600 + 2 * 60 + 5. The minutes are padded to two digits once there are hours.
    EXPECT_EQ(host::format_length(3725), "1:02:05");
}

// A length is a whole number text of at most 32 characters (blanks around it aside), finite and not
// negative; anything else, however long, is no length.
TEST(TrackDescription, LengthRules) {
    const string8 digits(1000000, '7');
    const struct {
        string8 value;
        // Needed beside the seconds because 0 is both a valid length and what an info without a
        // length reports. Only the second check below can tell the two apart.
        bool is_length;
        double seconds;
    } cases[] = {
        {"42.5", true, 42.5},
        {" \t42.5 ", true, 42.5},
        {"0", true, 0},
        {"1e300", true, 1e300},
        {"1.5E+2", true, 150},
        {"0.000000000000000000000000000001", true, 1e-30},  // 32 characters
        {"0.0000000000000000000000000000001", false, 0},    // 33
        {"42.5abc", false, 0},
        {"42.5 s", false, 0},
        {"", false, 0},
        {"  ", false, 0},
        {"-1", false, 0},
        {"inf", false, 0},
        {"nan", false, 0},
        {"1e309", false, 0},
        {"0." + digits, false, 0},
        {digits, false, 0},
    };
    for (auto& c : cases) {
        file_info info;
        host::parse_track_description("title=T\nlength=" + c.value + "\n", info);
        // The label is cut to 40 characters because some of the values run to a million digits.
        EXPECT_EQ(info.get_length(), c.seconds) << c.value.substr(0, 40);
        // Where the line is no length, an earlier length stays.
        host::parse_track_description("length=7\nlength=" + c.value + "\n", info);
        // A valid second line replaces the 7, even when it says 0; a rejected one such as "42.5 s"
        // leaves the 7 standing.
        EXPECT_EQ(info.get_length(), c.is_length ? c.seconds : 7) << c.value.substr(0, 40);
    }
}

// Whatever length is written reads back, exponents and the largest lengths too.
TEST(TrackDescription, WrittenLengthsReadBack) {
    // Includes the smallest positive double and the largest. Rounded to 15 significant digits, the
    // largest becomes 1.79769313486232e+308, which is past the range and would read back as
    // infinite, so the writer needs more care there.
    const double lengths[] = {0.1, 215.4, 1e-300, 4.9406564584124654e-324, 123456789012345.678, 1.23456789012345e+300,
                              1.7976931348623157e+308, 1.797693134862315e+308};
    for (double length : lengths) {
        file_info info, back;
        info.set_length(length);
        string8 text = host::format_track_description(info);
        ASSERT_TRUE(host::parse_track_description(text, back)) << text;
        // Compares by ratio, because the lengths span over 600 powers of ten and no absolute
        // tolerance would suit them all.
        EXPECT_NEAR(back.get_length() / length, 1.0, 1e-14) << text;
    }
}

// Lengths past what a long long counts in seconds still print as their digits.
TEST(TrackDescription, HugeLengthsPrintWhole) {
    // Rounds to the nearest second rather than cutting off: 215.5 gives 216.
    EXPECT_EQ(host::format_whole_seconds(215.5), "216");
    EXPECT_EQ(host::format_whole_seconds(9.3e18), "9300000000000000000");
    string8 huge = host::format_whole_seconds(1e300);
    EXPECT_EQ(huge.size(), 301u);
    EXPECT_EQ(huge.substr(0, 4), "1000");
    EXPECT_EQ(huge.find_first_not_of("0123456789"), string8::npos);
    EXPECT_EQ(host::format_whole_seconds(1e19), "10000000000000000000");
    EXPECT_EQ(host::format_length(1e19), "2777777777777777:46:40");
    string8 clock = host::format_length(1e300);  // 297 digits of hours, and the exact minutes and seconds
    EXPECT_EQ(clock.size(), 297u + 6) << clock;
    EXPECT_EQ(clock.find_first_not_of("0123456789"), 297u) << clock;
    EXPECT_EQ(clock.substr(297), ":36:00") << clock;
}

// U+FEFF at the start of a name is the name's own, not a byte-order mark, wherever the name stands.
TEST(TrackDescription, NamesBeginningWithAByteOrderMark) {
    const string8 bom = "\xEF\xBB\xBF";
    file_info info;
    // One marked name opens the text, where the mark could be taken for the file's own, and
    // another stands further down, where it could not.
    info.meta_add((bom + "title").c_str(), "first");
    info.meta_add("artist", "A");
    info.meta_add((bom + "album").c_str(), "later");
    string8 text = host::format_track_description(info);
    file_info back;
    ASSERT_TRUE(host::parse_track_description(text, back));
    ASSERT_EQ(back.meta_get_count(), 3u);
    EXPECT_EQ(back.meta_enum_name(0), bom + "title");
    EXPECT_STREQ(back.meta_get((bom + "title").c_str(), 0), "first");
    // The name with the mark and the plain name are different names, so looking up the plain one
    // must find nothing.
    EXPECT_EQ(back.meta_get("title", 0), nullptr);
    EXPECT_STREQ(back.meta_get((bom + "album").c_str(), 0), "later");
    // Writing what was read gives the same text again, so marks neither pile up nor disappear over
    // repeated saves.
    EXPECT_EQ(host::format_track_description(back), text);

    // A file written with a byte-order mark of its own still reads as before.
    ASSERT_TRUE(host::parse_track_description(bom + "title=T\nartist=A\n", back));
    EXPECT_STREQ(back.meta_get("title", 0), "T");
    // The file's own mark belongs to no name and is not written back.
    EXPECT_EQ(host::format_track_description(back), "title=T\nartist=A\n");
}

// Tens of thousands of names (a hostile sidecar) read and edit without walking the list for each one.
TEST(TrackDescription, ManyNames) {
    const size_t n = 100000;
    string8 text;
    for (size_t i = 0; i < n; i++) text += "Key" + std::to_string(i) + "=v" + std::to_string(i) + "\n@Tech" + std::to_string(i) + "=t\n";
    // Differs from "Key7" only in case, so it adds a second value to that name and the count of
    // names stays at n.
    text += "key7=second\n";
    file_info info;
    ASSERT_TRUE(host::parse_track_description(text, info));
    ASSERT_EQ(info.meta_get_count(), n);
    ASSERT_EQ(info.info_get_count(), n);
    EXPECT_EQ(info.meta_get_value_count("KEY7"), 2u);
    EXPECT_STREQ(info.meta_get("key99999", 0), "v99999");
    EXPECT_STREQ(info.info_get("tech5"), "t");
    // Removing a name keeps every other one found where it is.
    info.meta_remove_field("key3");
    info.info_remove("TECH3");
    EXPECT_EQ(info.meta_find("key3"), SIZE_MAX);
    EXPECT_EQ(info.info_get("tech3"), nullptr);
    // Picks names on both sides of the removed one, its neighbours, one in the middle and the
    // last.
    for (size_t i : {0u, 2u, 4u, 50000u, 99999u}) {
        size_t at = info.meta_find(("key" + std::to_string(i)).c_str());
        ASSERT_NE(at, SIZE_MAX) << i;
        // After the removal Key4 moves from index 4 to 3. A lookup still holding the old index
        // would name Key5 here.
        EXPECT_EQ(info.meta_enum_name(at), "Key" + std::to_string(i));
        EXPECT_STREQ(info.info_get(("Tech" + std::to_string(i)).c_str()), "t");
    }
    info.meta_set("key4", "replaced");
    // Setting an existing name takes it out and adds it at the end, so indexes obtained before a
    // meta_set no longer hold.
    EXPECT_EQ(info.meta_find("key4"), info.meta_get_count() - 1);
    EXPECT_STREQ(info.meta_get("key5", 0), "v5");
    file_info copy = info;
    EXPECT_STREQ(copy.meta_get("Key4", 0), "replaced");
    copy.reset();
    EXPECT_FALSE(copy.meta_exists("key4"));
    // Clearing the copy must leave the source alone, its name lookup included.
    EXPECT_TRUE(info.meta_exists("key4"));
}

// ---------------------------------------------------------------------------------------------------------
// A component DLL and player.exe

std::wstring bin_dir() {
    const char* b = getenv("PROJECT_BINARY");
    // The build folder comes from the environment as a Unix-style path and is converted for
    // Windows. Without the variable, "bin" is looked for under the current folder.
    return (b ? test_unix_to_windows(b) : std::wstring(L".")) + L"\\bin";
}

TEST_F(HostTest, PlayerExceptionIsCaughtInsideAComponentDll) {
    make_host();
    h->load_component(bin_dir() + L"\\test-components\\host_test_component.dll");
    EXPECT_TRUE(h->is_loaded("host_test_component.dll"));
    auto probe = h->get_service<host_test_probe>();
    ASSERT_TRUE(probe.is_valid());
    string8 missing = "file://" + fb_utf8(m_dir) + "\\does-not-exist.txt";
    // The host throws, and the DLL must recognise the exception by its type across the module
    // boundary and return a text about it.
    string8 report = probe->open_and_report(missing.c_str());
    EXPECT_EQ(report.rfind("caught exception_io_not_found", 0), 0u) << report;
    // Each module learns its own name: the DLL answers with its file name here, while this program
    // is "host_test" to the same host.
    EXPECT_EQ(probe->module_file_name(), "host_test_component");
    // Loading the same DLL twice is refused with an exception, as is a file that does not exist.
    EXPECT_THROW(h->load_component(bin_dir() + L"\\test-components\\host_test_component.dll"), std::runtime_error);
    EXPECT_THROW(h->load_component(m_dir + L"\\nothing.dll"), std::runtime_error);
}

// A popup none of whose entries is shown is left out of the context menu: of the rows that `context`
// prints and runs, and of the Win32 menu built for a component's own window.
TEST_F(HostTest, ContextMenusLeaveOutPopupsWithNothingShown) {
    make_host();
    fake_context_item::add_to(*h);
    metadb_handle_list tracks{make_track(L"a.mp3", "title=a\n")};
    std::vector<std::string> rows;
    for (auto& r : host::context_menu_rows(*h, tracks, contextmenu_callers::playlist))
        rows.push_back(std::string(2 * (size_t)r.depth, ' ') + r.text + (r.popup ? " >" : ""));
    EXPECT_EQ((std::vector<std::string>{"Test tools >", "  Say hello"}), rows);
    string8 error;
    // Leaving the popup out of the rows is not enough: naming the hidden entry by its path must
    // not run it either.
    EXPECT_FALSE(host::run_context_command(*h, tracks, contextmenu_callers::playlist, "Only hidden/Never shown", error));

    auto manager = standard_api_create_t<contextmenu_manager>();
    manager->init_context(tracks, 0);
    HMENU menu = CreatePopupMenu();
    // Ids start at 31 and one command is shown, so 31 + 1 = 32 comes back. Entries that are not
    // shown must not raise it.
    EXPECT_EQ(32u, manager->win32_build_menu(menu, 31));
    ASSERT_EQ(1, GetMenuItemCount(menu));
    HMENU tools = GetSubMenu(menu, 0);
    ASSERT_NE(nullptr, tools);
    EXPECT_EQ(1, GetMenuItemCount(tools));
    // Destroying a menu also destroys its submenus, so the handle in tools needs no call of its
    // own.
    DestroyMenu(menu);
}

TEST_F(HostTest, PlayerRunsAScript) {
    std::wstring script = m_dir + L"\\run.script";
    // This test makes no host of its own; player.exe runs the script in a separate process. The
    // unknown command stands on the 13th line, which the expected error names, so adding lines
    // above it changes that text.
    write_file(script, "echo start\n"
                       "load host_test_component.dll\n"
                       "services host_test_component.dll\n"
                       "add " + fb_utf8(sample_track()) + "\n"
                       "play\n"
                       "advance 1500\n"
                       "status\n"
                       "format %artist% / %title% / %length%\n"
                       "stream-title Someone - Live Stream\n"
                       "format %artist% / %title%\n"
                       "stop\n"
                       "format %title%\n"
                       "nonsense-command\n"
                       "quit\n"
                       "echo after quit\n");
    std::wstring cmd = L"\"" + bin_dir() + L"\\player.exe\" --components \"" + bin_dir() + L"\\test-components\" --profile \"" +
                       m_profile + L"\" --script \"" + script + L"\"";
    // Marks both pipe handles as inheritable, which the child needs in order to write to its end.
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE rd, wr;
    ASSERT_TRUE(CreatePipe(&rd, &wr, &sa, 0));
    // Takes the reading end back out of inheritance, since only this process reads.
    SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = wr;
    // Errors share the pipe with normal output, so the error line takes its place in the one
    // expected text.
    si.hStdError = wr;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi;
    // CreateProcessW may modify the command line while it works, so it is given the string's own
    // writable buffer.
    ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi));
    // This copy of the writing end must be closed before reading. While it is open the pipe never
    // reports its end, and the loop below would wait forever after the child has exited.
    CloseHandle(wr);
    std::string out;
    char buf[4096];
    DWORD got;
    while (ReadFile(rd, buf, sizeof(buf), &got, nullptr) && got) out.append(buf, got);
    CloseHandle(rd);
    // Comes after the output has been drained. Waiting first could hang, with the child blocked on
    // a full pipe and this process blocked on the child.
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);

    string8 location = "file://" + fb_utf8(sample_track());
    // The load command finds the DLL "already loaded" because --components brought it in at
    // startup. The 42.5 second sample shows as 0:43, since lengths are rounded. The text ends with
    // the error, as "echo after quit" must not run.
    std::string expected = "start\n"
                           "host_test_component.dll: already loaded\n"
                           "host_test_component.dll: initquit\n"
                           "host_test_component.dll: componentversion \"Host Test Component\" 1.2\n"
                           "host_test_component.dll: " + guid_to_text(host_test_probe::class_guid) + "\n"
                           "track 1: " + location + "\n"
                           "playing 1.500 / 42.500 " + location + "\n"
                           "Demo Artist / Demo Song / 0:43\n"
                           "Someone / Live Stream\n"
                           "(nothing playing)\n"
                           "error: line 13: unknown command 'nonsense-command'\n";
    EXPECT_EQ(out, expected);
    // The unknown command makes the exit code 1, although the script goes on to its quit command.
    EXPECT_EQ(code, 1u);
}

}  // namespace
