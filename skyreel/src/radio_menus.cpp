/*
 * Helpers that read the stored user name, run a track through the player's title-format compiler
 * and test a link by its prefix.
 */
#include "radio_menus.h"
#include "radio_settings.h"

bool HasUserName() { return !cfg_user_name.get().empty(); }

string8 FormatTrackField(const metadb_handle_ptr& track, const char* pattern) {
    string8 out;
    titleformat_object_ptr script;
    service_ptr_t<titleformat_compiler> compiler;
    if (!track || !try_api_create_t(compiler) || !compiler->compile(script, pattern)) return string8();
    if (!track->format_title(nullptr, out, script, nullptr)) return string8();
    return out;
}

bool IsOpenableLink(const string8& address) {
    auto starts = [&](const char* prefix) {
        size_t n = strlen(prefix);
        return address.size() > n && _strnicmp(address.c_str(), prefix, n) == 0;
    };
    return starts("http://") || starts("https://");
}
