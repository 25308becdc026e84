// "Fallback text": the title-format script shown while searching or when nothing was found, its font,
// and a maker of the colour codes the script may hold.
#pragma once
#include "dialogs/settings/settings_page.h"
#include "res/resource.h"
#include <string>

class dialog_page_format : public settings_page {
public:
    dialog_page_format(lyric_config* settings, HWND window) : settings_page(IDD_PAGE_FORMAT, settings, window) {}

    // 0x03, the colour as six hex digits of its COLORREF, 0x03.
    static std::wstring ColourCode(COLORREF colour);

protected:
    void OnInit() override;
    bool OnCommand(int id, int code) override;
    void OnDestroy() override { RestartTimer(); }
};
