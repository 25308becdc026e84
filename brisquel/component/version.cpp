// brisquel's version record and its start and stop hooks.
#include "base/gdiplus_lifetime.h"
#include "base/module_instance.h"
#include "fb/services.h"
#include "online/online_sources.h"
#include "sources/http_text.h"

namespace {
class componentversion_myimpl : public componentversion {
public:
    void get_file_name(string8& out) override {
        try {
            out = fb_detail::api()->get_module_file_name(ModuleInstance());
        } catch (const std::exception&) {
            out.clear();
        }
    }
    void get_component_name(string8& out) override { out = "Brisquel Panel 2"; }
    void get_component_version(string8& out) override { out = "0.4.6.12"; }
    void get_about_message(string8& out) override {
        out = "brisquel 0.4.6.12\n"
              "Developed by the brisquel developers, building on an earlier lyrics panel.\n"
              "\n"
              "Build Date: " __DATE__ " " __TIME__ "\n"
              "With ColumnsUI API version: 6.3";
    }
};

// GDI+ cannot start in the DLL entry point, so the start hook starts it and the stop hook lets it go. A
// source waiting as a server asked is woken at the stop, so that it does not hold the player up, and
// requests still ending on their own threads get a moment to finish.
class uie_initquit : public initquit {
public:
    void on_init() override {
        StartOnlineWaits();
        EnsureGdiplus();
    }
    void on_quit() override {
        StopOnlineWaits();
        ReleaseGdiplusAtQuit();
        FinishInternetRequests();
    }
};

service_factory_single_t<componentversion_myimpl> g_componentversion;
service_factory_single_t<uie_initquit> g_initquit;
}  // namespace
