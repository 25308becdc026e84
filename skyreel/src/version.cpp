// skyreel's version record.
#include "fb/services.h"
#include "registration.h"

namespace {
// Supplies the player with the component's file name, display name, version and about text; the
// file name is asked of the loaded module rather than written here.
class componentversion_myimpl : public componentversion {
public:
    void get_file_name(string8& out) override { out = fb_detail::api()->get_module_file_name(core_api::get_my_instance()); }
    void get_component_name(string8& out) override { out = "Skyreel Radio"; }
    void get_component_version(string8& out) override { out = "0.5.7e"; }
    void get_about_message(string8& out) override { out = "Stream Last.fm radio playlists\nfor foobar2000 v1.0 and newer"; }
};
}  // namespace

// Place 3 gives init priority 1003, after the settings at 1000.
SKYREEL_SERVICE(reg_componentversion) service_factory_single_t<componentversion_myimpl> g_componentversion;
