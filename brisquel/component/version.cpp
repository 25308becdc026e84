/*
 * Answers the player's questions about the component's file and about text; a std::exception while
 * asking for the file name leaves it empty.
 */
#include "component/version.h"
#include "base/module_instance.h"

void componentversion_myimpl::get_file_name(string8& out) {
    try {
        out = fb_detail::api()->get_module_file_name(ModuleInstance());
    } catch (const std::exception&) {
        out.clear();
    }
}

void componentversion_myimpl::get_about_message(string8& out) {
    // version.h holds the same version number, so change both together.
    out = "brisquel 0.4.6.12\n"
          "Developed by the brisquel developers, building on an earlier lyrics panel.\n"
          "\n"
          "Build Date: " __DATE__ " " __TIME__ "\n"
          "With ColumnsUI API version: 6.3";
}
