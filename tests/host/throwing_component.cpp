// A small component DLL for the host tests: its probe lets a player-side exception cross into the DLL.
#include "fb/cfg_var.h"
#include "probe.h"

namespace {

// Runs both calls from inside the DLL, so the test sees exceptions and the module name as a
// component would.
class probe_impl : public host_test_probe {
public:
    string8 open_and_report(const char* path) override {
        abort_callback_dummy abort;
        try {
            file_ptr f;
            filesystem::g_open(f, path, filesystem::open_mode_read, abort);
            return "opened";
        } catch (exception_io_not_found& e) {
            // The prefix tells the test which handler matched, that is, whether the exception's
            // own type was still recognised on this side of the DLL boundary. This handler stands
            // before the general one, which would otherwise take the exception first.
            return string8("caught exception_io_not_found: ") + e.what();
        } catch (std::exception& e) {
            return string8("caught other: ") + e.what();
        }
    }
    string8 module_file_name() override { return core_api::get_my_file_name(); }
};

class version_impl : public componentversion {
public:
    void get_file_name(string8& out) override { out = core_api::get_my_file_name(); }
    void get_component_name(string8& out) override { out = "Host Test Component"; }
    void get_component_version(string8& out) override { out = "1.2"; }
    void get_about_message(string8& out) override { out = "Used by the host tests."; }
};

service_factory_single_t<probe_impl> g_probe;
service_factory_single_t<version_impl> g_version;
cfg_int g_runs({0x5e2f7c10, 0x2a41, 0x4b8e, {0xa0, 0x6d, 0x13, 0x9b, 0x42, 0xe7, 0x55, 0x0c}}, 0);

class count_runs : public initquit {
public:
    // Reads and writes through the cfg_int, so from the default 0 one call stores 1.
    void on_init() override { g_runs = g_runs + 1; }
};
service_factory_single_t<count_runs> g_count_runs;

}  // namespace
