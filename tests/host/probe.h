// The service the test component DLL offers to the host tests.
#pragma once
#include "fb/services.h"

class host_test_probe : public service_base {
    FB_DECLARE_SERVICE(host_test_probe, service_base, {0x2b6f0e1d, 0x93a4, 0x4c57, {0x8e, 0x20, 0x5d, 0x71, 0xc3, 0x08, 0xfa, 0x46}})
public:
    // Opens a path through the player's filesystem inside the component and says what was caught there.
    virtual string8 open_and_report(const char* path) = 0;
    virtual string8 module_file_name() = 0;  // as core_api reports it inside the component
};
