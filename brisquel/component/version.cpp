// brisquel's version record.
#include "fb/services.h"

namespace {
class componentversion_myimpl : public componentversion {
public:
    void get_file_name(string8& out) override { out = fb_detail::api()->get_module_file_name(core_api::get_my_instance()); }
    void get_component_name(string8& out) override { out = "Brisquel Panel 2"; }
    void get_component_version(string8& out) override { out = "0.4.6.12"; }
    void get_about_message(string8& out) override { out = "brisquel 0.4.6.12"; }
};
service_factory_single_t<componentversion_myimpl> g_componentversion;
}  // namespace
