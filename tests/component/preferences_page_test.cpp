// brisquel's page in the player's preferences window, as the player lists, shows and closes it: this
// program is the component (its registration linked whole) and carries brisquel's dialog resources.
#include <gtest/gtest.h>
#include "config/lyric_fields.h"
#include "config/prefs_tab.h"
#include "config/verbose_log.h"
#include "dialogs/settings/uie_lyrics_config.h"
#include "fb/ui.h"
#include "host.h"
#include "preferences_window.h"
#include "res/resource.h"
#include "screen_capture.h"
#include "test_paths.h"
#include <algorithm>
#include <commctrl.h>

extern "C" foobar2000_client* foobar2000_get_interface(foobar2000_api* api, HINSTANCE module);

namespace {

class PreferencesPage : public ::testing::Test {
protected:
    void SetUp() override {
        INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_WIN95_CLASSES | ICC_TAB_CLASSES};
        InitCommonControlsEx(&classes);
        host::player_host::settings s;
        s.profile_dir = test_scratch_path(L"preferences_page_profile");
        m_host = std::make_unique<host::player_host>(s);
        m_host->add_component(&foobar2000_get_interface, GetModuleHandleW(nullptr), "brisquel.dll");
        m_host->start();
        window = host::find_preferences_window(*m_host);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override { m_host.reset(); }

    // The sheet the player shows and the one page inside it.
    HWND Sheet() const { return window->page_window(); }
    HWND Page() const {
        HWND tab = GetDlgItem(Sheet(), IDC_SHEET_TAB);
        for (HWND w = GetWindow(Sheet(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
            if (w != tab && GetDlgCtrlID(w) != IDC_SHEET_FRAME && IsWindowVisible(w)) return w;
        return nullptr;
    }
    void Click(int id) { SendMessageW(GetDlgItem(Page(), id), BM_CLICK, 0, 0); }
    bool Checked(int id) { return IsDlgButtonChecked(Page(), id) == BST_CHECKED; }

    std::unique_ptr<host::player_host> m_host;
    host::preferences_window* window = nullptr;
};

TEST_F(PreferencesPage, ListedUnderToolsWithoutReset) {
    auto pages = window->page_list();
    EXPECT_NE(std::find(pages.begin(), pages.end(), "Tools/Brisquel Panel 2 {A1C74C0B-2D99-4B6D-9338-4889E9047D68}"),
              pages.end());
    m_host->get_service<ui_control>()->show_preferences(uie_lyrics_config::kGuid);
    ASSERT_TRUE(window->is_open());
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window->hwnd(), host::preferences_window::id_reset)));
    window->press(IDCANCEL);
}

// One tab, "Global Settings", whose two switches show the stored values and store every click at once
// (the page has nothing to apply).
TEST_F(PreferencesPage, GlobalSettingsEditTheTwoSwitches) {
    cfg_enable_lyric_fields = 1;
    cfg_verbose_log = 0;
    ASSERT_TRUE(window->show(uie_lyrics_config::kGuid));
    HWND sheet = Sheet();
    ASSERT_TRUE(IsWindow(sheet));
    HWND tab = GetDlgItem(sheet, IDC_SHEET_TAB);
    ASSERT_EQ(1, SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
    wchar_t text[64] = L"";
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    SendMessageW(tab, TCM_GETITEMW, 0, (LPARAM)&item);
    EXPECT_STREQ(L"Global Settings", text);
    ASSERT_TRUE(Page());
    EXPECT_TRUE(Checked(IDC_ENABLE_FIELDS));
    EXPECT_FALSE(Checked(IDC_VERBOSE_LOG));
    wchar_t help[256] = L"";
    for (HWND w = GetWindow(Page(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        GetWindowTextW(w, help, 256);
        if (wcsstr(help, L"\"Settings\"")) break;
        help[0] = 0;
    }
    EXPECT_NE(L'\0', help[0]) << "the hint to the element's \"Settings\"";
    test_save_window_bmp(window->hwnd(), test_scratch_path(L"screens") + L"\\preferences_global.bmp");

    Click(IDC_ENABLE_FIELDS);
    Click(IDC_VERBOSE_LOG);
    EXPECT_EQ(0, cfg_enable_lyric_fields.get());
    EXPECT_EQ(1, cfg_verbose_log.get());
    window->press(IDCANCEL);  // nothing to undo: the clicks are stored
    EXPECT_FALSE(IsWindow(sheet));
    EXPECT_EQ(0, cfg_enable_lyric_fields.get());
    EXPECT_EQ(1, cfg_verbose_log.get());

    ASSERT_TRUE(window->show(uie_lyrics_config::kGuid));  // made afresh, showing what is stored
    EXPECT_FALSE(Checked(IDC_ENABLE_FIELDS));
    EXPECT_TRUE(Checked(IDC_VERBOSE_LOG));
    window->press(IDOK);
    cfg_verbose_log = 0;
}

TEST_F(PreferencesPage, KeepsItsLastTab) {
    cfg_prefs_last_tab = 0;
    ASSERT_TRUE(window->show(uie_lyrics_config::kGuid));
    EXPECT_EQ(0, SendDlgItemMessageW(Sheet(), IDC_SHEET_TAB, TCM_GETCURSEL, 0, 0));
    window->press(IDCANCEL);
    EXPECT_EQ(0, cfg_prefs_last_tab.get());
    cfg_prefs_last_tab = 3;  // a tab that is not there leaves the first one shown
    ASSERT_TRUE(window->show(uie_lyrics_config::kGuid));
    EXPECT_TRUE(Page());
    window->press(IDCANCEL);
}

}  // namespace
