/*
 * Pairs StartOnlineWaits with StopOnlineWaits, waking waiting sources before
 * FinishInternetRequests gives running requests their moment.
 */
#include "component/initquit.h"
#include "base/gdiplus_lifetime.h"
#include "online/online_sources.h"
#include "sources/http_text.h"

void uie_initquit::on_init() {
    StartOnlineWaits();
    EnsureGdiplus();
}

void uie_initquit::on_quit() {
    StopOnlineWaits();
    ReleaseGdiplusAtQuit();
    FinishInternetRequests();
}
