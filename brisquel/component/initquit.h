// brisquel's start and stop hooks. GDI+ cannot start in the DLL entry point, so the start hook starts it
// and the stop hook lets it go. A source waiting as a server asked is woken at the stop, so that it does
// not hold the player up, and requests still ending on their own threads get a moment to finish.
#pragma once
#include "fb/services.h"

class uie_initquit : public initquit {
public:
    void on_init() override;
    void on_quit() override;
};
