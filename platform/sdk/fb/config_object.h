// The player's configuration objects: named settings of the player itself (one boolean or a blob each)
// that components read and write by GUID, such as whether playback follows the cursor.
#pragma once
#include "services.h"

class config_object : public service_base {
    FB_DECLARE_SERVICE(config_object, service_base, {0x4e4b1f6a, 0x2d38, 0x4c7e, {0x95, 0x1b, 0x60, 0xa2, 0x3f, 0xd8, 0x0c, 0x71}})
public:
    virtual GUID get_guid() = 0;
    virtual bool get_data_bool() = 0;
    virtual void set_data_bool(bool value) = 0;

    // The object with this GUID; false when the player has none.
    static bool g_find(service_ptr_t<config_object>& out, const GUID& guid) {
        service_enum_t<config_object> e;
        service_ptr_t<config_object> obj;
        while (e.next(obj))
            if (obj->get_guid() == guid) {
                out = obj;
                return true;
            }
        return false;
    }
    static bool g_get_data_bool(const GUID& guid, bool& out) {
        service_ptr_t<config_object> obj;
        if (!g_find(obj, guid)) return false;
        out = obj->get_data_bool();
        return true;
    }
    static bool g_set_data_bool(const GUID& guid, bool value) {
        service_ptr_t<config_object> obj;
        if (!g_find(obj, guid)) return false;
        obj->set_data_bool(value);
        return true;
    }
};

namespace standard_config_objects {
constexpr GUID bool_playback_follows_cursor = {0x2d8d7ab4, 0x6c15, 0x4a51, {0xb0, 0x3f, 0x7e, 0x91, 0x4c, 0x22, 0xd5, 0x86}};
}  // namespace standard_config_objects
