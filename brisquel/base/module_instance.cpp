/*
 * Falls back to finding the module that contains ModuleInstance's own address, without adding a
 * reference to it.
 */
#include "base/module_instance.h"
#include "fb/services.h"

HINSTANCE ModuleInstance() {
    if (HINSTANCE h = core_api::get_my_instance()) return h;
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ModuleInstance), &self);
    return self;
}
