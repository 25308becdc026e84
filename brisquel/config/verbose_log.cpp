/*
 * Formats a printf-style call into one console line, provided the stored switch is on.
 */
#include "config/verbose_log.h"
#include "fb/services.h"
#include <cstdarg>
#include <cstdio>

// {BD6D31D4-DF03-4C82-B07C-4CF0C65E7B53}
cfg_int cfg_verbose_log({0xbd6d31d4, 0xdf03, 0x4c82, {0xb0, 0x7c, 0x4c, 0xf0, 0xc6, 0x5e, 0x7b, 0x53}}, 0);

void VerboseLog(const char* format, ...) {
    if (!cfg_verbose_log.get()) return;
    char line[2048];
    va_list ap;
    va_start(ap, format);
    // Longer output is cut to 2047 bytes plus the terminating null.
    vsnprintf(line, sizeof(line), format, ap);
    va_end(ap);
    console::print(line);
}
