// The component's entry, compiled into each component DLL so the export is never dropped by the linker.
#include "fb/api.h"

namespace fb_detail {
foobar2000_client* client();
}

extern "C" __declspec(dllexport) foobar2000_client* foobar2000_get_interface(foobar2000_api* api, HINSTANCE module) {
    fb_detail::set_api(api, module);
    return fb_detail::client();
}
