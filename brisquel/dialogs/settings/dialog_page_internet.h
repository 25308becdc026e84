// "Online search": how found lyrics are saved, automatic download, the time-out, the query patterns and
// the proxy.
#pragma once
#include "dialogs/settings/settings_page.h"
#include "res/resource.h"

class dialog_page_internet : public settings_page {
public:
    dialog_page_internet(lyric_config* settings, HWND window) : settings_page(IDD_PAGE_INTERNET, settings, window) {}

    // The proxy combo's entries in order, as WinINet access types.
    static constexpr int kProxyTypes[3] = {1, 0, 3};
    static int ProxyIndex(int access_type);
    // "Fail to embed:" has no "Save to tag": its fourth entry stands for the scheme 4.
    static int FallbackIndex(int scheme) { return scheme == 4 ? 3 : scheme >= 0 && scheme < 3 ? scheme : -1; }
    static int FallbackScheme(int index) { return index == 3 ? 4 : index; }

protected:
    void OnInit() override;
    bool OnCommand(int id, int code) override;

private:
    void EnableSaving();
};
