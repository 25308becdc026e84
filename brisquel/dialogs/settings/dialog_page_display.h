// "Display": fonts, colours, alignment, paddings, edge, scrolling, shadow, fading and the background image.
#pragma once
#include "dialogs/settings/settings_page.h"
#include "res/resource.h"

class dialog_page_display : public settings_page {
public:
    dialog_page_display(lyric_config* settings, HWND window) : settings_page(IDD_PAGE_DISPLAY, settings, window) {}

protected:
    void OnInit() override;
    bool OnCommand(int id, int code) override;

private:
    bool OnButton(int id);
    bool OnCheck(int id);
    bool OnNumber(int id);
    void EnableDependents();
    void ChooseColour(COLORREF& colour, bool restyle);
};
