// "Online services": which lyric services a search asks.
#pragma once
#include "dialogs/settings/settings_page.h"
#include "res/resource.h"

class dialog_page_databases : public settings_page {
public:
    dialog_page_databases(lyric_config* settings, HWND window) : settings_page(IDD_PAGE_DATABASES, settings, window) {}

protected:
    void OnInit() override;
    bool OnCommand(int id, int code) override;
    // Clicks only store their flags; the timer is restarted once, when the page closes, however
    // many services were switched before that.
    void OnDestroy() override { RestartTimer(); }

private:
    bool* Field(int id) const;
};
