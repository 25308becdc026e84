// "Lyrics search": the search patterns and filters, the tags read, the local-file search and what is done
// with a local find.
#pragma once
#include "dialogs/settings/settings_page.h"
#include "dialogs/settings/pair_list_box.h"
#include "res/resource.h"

class dialog_page_setting : public settings_page {
public:
    dialog_page_setting(lyric_config* settings, HWND window);

protected:
    void OnInit() override;
    bool OnCommand(int id, int code) override;
    void OnScroll(HWND control) override;

private:
    void EnableDepth();
    void ShowFuzzyLevel();

    pair_list_box m_patterns;
    pair_list_box m_filters;
};
