// brisquel's version record: the component's name, version and about text as the player lists them.
#pragma once
#include "fb/services.h"

class componentversion_myimpl : public componentversion {
public:
    void get_file_name(string8& out) override;
    void get_component_name(string8& out) override { out = "Brisquel Panel 2"; }
    void get_component_version(string8& out) override { out = "0.4.6.12"; }
    void get_about_message(string8& out) override;
};
