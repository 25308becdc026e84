// A lyrics panel driven through the stand-in player's script commands as a person drives it: its own
// context menu (tracked inside the menu's loop), clicks and keys as Windows delivers them, and the modal
// dialogs that commands open.
#include "panel_harness.h"
#include "fake_context_item.h"
#include "panel/dialog_main.h"
#include "panel/panel_registry.h"
#include "search/lyric_messages.h"
#include <tlhelp32.h>
#include <algorithm>

namespace {

const char kLrc[] = "[00:01.00]one\n[00:05.00]two\n";

class PanelScript : public panel_harness {
protected:
    void SetUp() override {
        panel_harness::SetUp();
        fake_context_item::add_to(*h);
        Run("window-size 320 240\npanel-add element");
    }
    dialog_main* Panel() {
        auto panels = CopyPanels();
        return panels.empty() ? nullptr : panels.front();
    }
    void PlayLyric(const std::wstring& name) {
        Run("add " + Track(name, 30, kLrc) + "\nplay 1\nadvance 100");
        ASSERT_TRUE(WaitFor([&] { return Panel() && !Panel()->Sheet().lines.empty(); }));
    }
    // Runs the lines, errors allowed; the output lines.
    std::vector<string8> RunAny(const string8& script) {
        m_out.clear();
        host::run_script_text(*ctx, script);
        return m_out;
    }
    static bool Has(const std::vector<string8>& lines, const string8& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    static bool HasError(const std::vector<string8>& lines, const string8& text) {
        for (auto& l : lines)
            if (l.rfind("error:", 0) == 0 && l.find(text) != string8::npos) return true;
        return false;
    }
};

// This thread's visible windows of a class, or with a caption (other test programs show theirs too).
int VisibleWindows(const wchar_t* cls, const wchar_t* caption) {
    struct query {
        const wchar_t *cls, *caption;
        int n;
    } q = {cls, caption, 0};
    EnumThreadWindows(GetCurrentThreadId(), [](HWND w, LPARAM lp) WINAPI -> BOOL {
        auto* q = reinterpret_cast<query*>(lp);
        wchar_t text[128] = L"";
        if (q->cls) GetClassNameW(w, text, 128);
        else GetWindowTextW(w, text, 128);
        if (wcscmp(text, q->cls ? q->cls : q->caption) == 0 && IsWindowVisible(w)) q->n++;
        return TRUE;
    }, reinterpret_cast<LPARAM>(&q));
    return q.n;
}
int VisibleMenus() { return VisibleWindows(L"#32768", nullptr); }

TEST_F(PanelScript, TheContextMenuIsListedAsTheMouseAndTheKeyboardOpenIt) {
    std::vector<string8> idle = Run("panel-menu 1");
    ASSERT_GT(idle.size(), 10u);
    EXPECT_EQ("menu at 160,120", idle[0]) << "a right click in the middle of the 320x240 panel";
    for (const char* line : {"Next lyrics", "Save [grayed]", "---", "Settings", "Align >", "  Left", "  Center [radio]",
                             "Copy lyrics > [grayed]", "  Copy with stamp [grayed]", "Codepage"})
        EXPECT_TRUE(Has(idle, line)) << line;
    EXPECT_FALSE(Has(idle, "Now playing >")) << "nothing plays";

    std::vector<string8> keyed = Run("panel-menu 1 key");
    ASSERT_EQ(idle.size(), keyed.size());
    EXPECT_EQ(0u, keyed[0].rfind("menu at ", 0)) << keyed[0];
    EXPECT_TRUE(std::equal(idle.begin() + 1, idle.end(), keyed.begin() + 1));

    PlayLyric(L"menu");
    std::vector<string8> playing = Run("panel-menu 1");
    for (const char* line : {"Save", "Adjust offset", "Now playing >", "  Test tools >", "    Say hello"})
        EXPECT_TRUE(Has(playing, line)) << line;
}

TEST_F(PanelScript, AnEntryIsChosenByItsPathInsideTheMenusLoop) {
    PlayLyric(L"choose");
    Run("panel-menu-run 1 Align/Right");
    EXPECT_EQ(4, Panel()->Settings().alignment);
    Run("panel-menu-run 1 Center Left");  // the end of a path is enough
    EXPECT_EQ(2, Panel()->Settings().alignment);
    EXPECT_TRUE(Has(Run("panel-menu 1"), "  Center Left [radio]"));
    size_t from = h->console_out().lines().size();
    Run("panel-menu-run 1 Now playing/Test tools/Say hello");
    auto lines = h->console_out().lines_since(from);
    EXPECT_TRUE(Has(lines, "test tools: hello for 1 track(s)"));

    Run("stop\nadvance 50");
    EXPECT_TRUE(HasError(RunAny("panel-menu-run 1 Save"), "'Save' is grayed"));
    EXPECT_TRUE(HasError(RunAny("panel-menu-run 1 Copy lyrics/Copy without stamp"), "is grayed")) << "in a greyed popup";
    EXPECT_TRUE(HasError(RunAny("panel-menu-run 1 No such entry"), "no entry 'No such entry'"));
    EXPECT_TRUE(HasError(RunAny("panel-menu-run 1 Align"), "no entry")) << "a popup is no entry to choose";
    EXPECT_EQ(0, VisibleMenus()) << "every menu was dismissed";
}

// Commands that post or send work to the panel run what they posted before they return, so a modal dialog
// it opens runs the next lines; one that opens while the player runs messages is closed, never waited for.
TEST_F(PanelScript, ModalDialogsOpenedByCommandsRunTheNextLines) {
    PlayLyric(L"dialogs");
    std::vector<string8> out = Run("mainmenu-run Brisquel 2/Adjust offset\ndlg\ndlg-close CANCEL\necho closed\nadvance 100");
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(0u, out[0].rfind("window \"Adjust offset for this song\" #32770", 0)) << out[0];  // active may lag
    EXPECT_EQ("closed", out[1]);

    out = Run("panel-command 1 23\ndlg\ndlg-close CANCEL");
    ASSERT_GE(out.size(), 1u);
    EXPECT_EQ(0u, out[0].rfind("window \"About current lyrics\" #32770", 0)) << out[0];

    out = Run("panel-menu-run 1 Adjust offset\ndlg\ndlg-close CANCEL");
    ASSERT_GE(out.size(), 1u);
    EXPECT_EQ(0u, out[0].rfind("window \"Adjust offset for this song\" #32770", 0)) << out[0];

    // Posted by something else: it opens inside the player's own pumping.
    for (const char* command : {"advance", "wait", "real-time", "wait-for"}) {
        PostMessageW(h->panels().window_of(1), WM_LYRIC_COMMAND, 0, 22);
        string8 line = string8(command) + (string8(command) == "wait-for" ? " console never-written 300" : " 300");
        out = RunAny(line + "\necho after");
        EXPECT_TRUE(HasError(out, "a modal dialog opened during " + string8(command) + ": \"Adjust offset for this song\""))
            << command;
        EXPECT_TRUE(Has(out, "after")) << command;
        EXPECT_EQ(0, VisibleWindows(nullptr, L"Adjust offset for this song")) << command;
    }
}

// Choosing a tab shows its page; the dlg- commands reach only the page shown, though ids repeat on pages.
TEST_F(PanelScript, TheSettingsSheetsTabsChooseThePageThatIsReached) {
    std::vector<string8> out = Run(
        "panel-menu-run 1 Settings\n"
        "dlg-rows 1200\n"
        "dlg-get 1180\n"
        "dlg-select 1200 Display\n"
        "dlg-rows 1200\n"
        "dlg-get 1180\n"
        "dlg-select 1200 1\n"
        "dlg-get 1180\n"
        "dlg-close CANCEL");
    ASSERT_EQ(15u, out.size());
    EXPECT_EQ("0: Lyrics search  *", out[0]);
    EXPECT_EQ("3: Display", out[3]);
    EXPECT_EQ("5: Misc", out[5]);
    EXPECT_EQ(0u, out[6].rfind("1180: Depth: [", 0)) << out[6];
    EXPECT_EQ("0: Lyrics search", out[7]);
    EXPECT_EQ("3: Display  *", out[7 + 3]);
    EXPECT_EQ(0u, out[13].rfind("1180: Enable fading [", 0)) << out[13];
    EXPECT_EQ(0u, out[14].rfind("1180: Only save synced lyrics automatically [", 0)) << out[14];
}

// A click activates the frame as Windows does; the next key goes wherever the focus then is.
TEST_F(PanelScript, AClickActivatesTheFrameAndKeysFollowTheFocus) {
    static std::vector<std::pair<UINT, HWND>> queued;
    queued.clear();
    HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, [](int code, WPARAM wp, LPARAM lp) WINAPI -> LRESULT {
        auto* m = reinterpret_cast<MSG*>(lp);
        if (code == HC_ACTION && wp == PM_REMOVE && (m->message == WM_LBUTTONDOWN || m->message == WM_LBUTTONUP ||
                                                     m->message == WM_KEYDOWN || m->message == WM_KEYUP))
            queued.push_back({m->message, m->hwnd});
        return CallNextHookEx(nullptr, code, wp, lp);
    }, nullptr, GetCurrentThreadId());
    HWND frame = h->get_main_window(), panel = h->panels().window_of(1);
    Run("panel-click 1\nkey a");
    UnhookWindowsHookEx(hook);
    // Activation itself is not checked: another test program on the display may take it at any moment.
    ASSERT_EQ(4u, queued.size());
    std::vector<std::pair<UINT, HWND>> clicks{{WM_LBUTTONDOWN, panel}, {WM_LBUTTONUP, panel}};
    EXPECT_EQ(clicks, (std::vector<std::pair<UINT, HWND>>(queued.begin(), queued.begin() + 2)));
    HWND focus = queued[2].second;
    EXPECT_TRUE(focus == frame || focus == panel || IsChild(panel, focus)) << "the key reaches the frame or its panel";
    EXPECT_EQ((UINT)WM_KEYDOWN, queued[2].first);
    EXPECT_EQ(std::make_pair((UINT)WM_KEYUP, focus), queued[3]);
    EXPECT_EQ(nullptr, GetCapture()) << "the press and the release both arrived";
}

// Alt+F4 where the frame has the focus: Windows turns it into SC_CLOSE for the frame, which the player logs
// (and, in a script, does not obey).
TEST_F(PanelScript, KeysGoToTheFocusWithTheAltBit) {
    struct seen_key {
        UINT message;
        LPARAM lparam;
    };
    static std::vector<seen_key> seen;
    seen.clear();
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, [](int code, WPARAM wp, LPARAM lp) WINAPI -> LRESULT {
        auto* m = reinterpret_cast<CWPSTRUCT*>(lp);
        if (m->message == WM_KEYDOWN || m->message == WM_SYSKEYDOWN) seen.push_back({m->message, m->lParam});
        return CallNextHookEx(nullptr, code, wp, lp);
    }, nullptr, GetCurrentThreadId());
    Run("panel-key 1 alt+a\npanel-key 1 a");
    UnhookWindowsHookEx(hook);
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ((UINT)WM_SYSKEYDOWN, seen[0].message);
    EXPECT_TRUE(seen[0].lparam & (1 << 29)) << "KF_ALTDOWN";
    EXPECT_EQ((UINT)WM_KEYDOWN, seen[1].message);
    EXPECT_FALSE(seen[1].lparam & (1 << 29));

    HWND frame = h->get_main_window();
    SetActiveWindow(frame);
    SetFocus(frame);
    size_t from = h->console_out().lines().size();
    Run("key alt+f4");
    EXPECT_TRUE(Has(h->console_out().lines_since(from), "player: the frame got SC_CLOSE"));
    EXPECT_TRUE(IsWindow(frame));
}

// A panel too low for a row shows its background (the layout's white), never black.
TEST_F(PanelScript, APanelWithoutRoomForARowShowsItsBackground) {
    PlayLyric(L"low");
    Run("window-size 300 12\nadvance 100");
    host::rgb_image low = Capture(1);
    host::write_png(test_scratch_path(L"screens") + L"\\panel_300x12.png", low);
    ASSERT_GT(low.width * low.height, 0);
    int black = 0;
    for (int y = 0; y < low.height; y++)
        for (int x = 0; x < low.width; x++) black += low.at(x, y) == 0;
    EXPECT_EQ(0, black);
}

// A click gives the panel the keyboard, so that the arrow keys scroll what was clicked (no double click,
// which would also reset a synced lyric's offset); Page Up/Down then move that offset by the lines in view,
// not by seconds per pixel. (The focus is seen as it is set: other programs on the display may take it
// later, so the keys go to the panel itself.)
TEST_F(PanelScript, AClickTakesTheFocusAndTheKeysThenMoveTheLyric) {
    PlayLyric(L"keys");
    Run("advance 1500");  // 1.6 s: the first line is current
    static HWND focused;
    focused = nullptr;
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, [](int code, WPARAM wp, LPARAM lp) WINAPI -> LRESULT {
        auto* m = reinterpret_cast<CWPSTRUCT*>(lp);
        if (m->message == WM_SETFOCUS) focused = m->hwnd;
        return CallNextHookEx(nullptr, code, wp, lp);
    }, nullptr, GetCurrentThreadId());
    Run("panel-click 1");
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(h->panels().window_of(1), focused);
    struct press {
        const char* key;
        double offset;
    } presses[] = {{"down", 2}, {"up", 0}, {"pgdn", 4}, {"pgdn", 4}, {"pgup", 0}};
    for (const press& p : presses) {
        Run(string8("panel-key 1 ") + p.key + "\nadvance 50");
        EXPECT_NEAR(p.offset, Panel()->Sheet().offset, 0.001) << p.key;
    }
}

// A key no shortcut took goes on to the default handling: Alt+F4 in the panel closes the frame (which a
// script logs); one a shortcut took goes no further.
TEST_F(PanelScript, AltF4InThePanelReachesThePlayer) {
    size_t from = h->console_out().lines().size();
    Run("panel-key 1 alt+f4\nadvance 50");
    EXPECT_TRUE(Has(h->console_out().lines_since(from), "player: the frame got SC_CLOSE"));
    Run("keys-take main alt+f4");
    from = h->console_out().lines().size();
    Run("panel-key 1 alt+f4\nadvance 50");
    auto lines = h->console_out().lines_since(from);
    EXPECT_FALSE(Has(lines, "player: the frame got SC_CLOSE"));
    EXPECT_TRUE(Has(lines, "keyboard: main shortcut 0x473"));
}

// The menu key opens the menu at the panel's own top-left corner, not the screen's.
TEST_F(PanelScript, TheKeyboardMenuOpensAtThePanelsCorner) {
    Run("window-size 320 240\npanel-add element 1");  // a second panel, in the second container
    std::vector<string8> first = Run("panel-menu 1 key");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ("menu at 0,0", first[0]);
    std::vector<string8> panels = Run("panels");
    ASSERT_GE(panels.size(), 2u);
    // "panel 2: element in container 1 at X,Y WxH visible"
    const string8& second = panels[1];
    size_t at = second.find(" at ");
    ASSERT_NE(string8::npos, at);
    string8 corner = second.substr(at + 4, second.find(' ', at + 4) - at - 4);
    std::vector<string8> keyed = Run("panel-menu 2 key");
    ASSERT_FALSE(keyed.empty());
    EXPECT_EQ("menu at " + corner, keyed[0]);
}

// OK in "Codepage" on a lyric the system code page cannot hold leaves it as it is, not as question marks.
TEST_F(PanelScript, CodepageOkKeepsANonLatinLyric) {
    const char lrc[] = "\xEF\xBB\xBF[00:01.00]Shalom \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\n[00:05.00]\xE4\xBD\xA0\xE5\xA5\xBD\n";
    Run("add " + Track(L"languages", 30, lrc) + "\nplay 1\nadvance 100");
    ASSERT_TRUE(WaitFor([&] { return Panel() && !Panel()->Sheet().lines.empty(); }));
    const std::wstring before = Panel()->Sheet().ToText(true);
    ASSERT_NE(std::wstring::npos, before.find(L"\u05e9\u05dc\u05d5\u05dd"));
    std::vector<string8> out = Run("panel-menu-run 1 Codepage\ndlg-get 1138\ndlg-click 1\nadvance 50");
    ASSERT_FALSE(out.empty());
    EXPECT_NE(string8::npos, out[0].find("1252")) << out[0];
    EXPECT_EQ(before, Panel()->Sheet().ToText(true));
    EXPECT_EQ(std::wstring::npos, Panel()->Sheet().ToText(true).find(L'?'));
}

// After the layout's colours and font change, the element looks as one made anew with them: the new
// background and text colours, not light text on the old white.
TEST_F(PanelScript, ALayoutThemeChangeLooksAsARecreatedElement) {
    PlayLyric(L"theme");
    Run("advance 1500");
    Run("element-colours #202030 #c0c0c0 #ffcc00\nelement-font DejaVu Sans 16 plain\nadvance 100");
    const uint32_t colours[] = {0x202030, 0xc0c0c0, 0xffcc00, 0xffffff};
    auto count = [](const host::rgb_image& img, uint32_t c) {
        int n = 0;
        for (int y = 0; y < img.height; y++)
            for (int x = 0; x < img.width; x++) n += img.at(x, y) == c;
        return n;
    };
    host::rgb_image notified = Capture(1);
    host::write_png(test_scratch_path(L"screens") + L"\\panel_theme.png", notified);  // to look at
    Run("panel-recreate 1\nadvance 100");
    ASSERT_TRUE(WaitFor([&] { return Panel() && !Panel()->Sheet().lines.empty(); }));
    Run("advance 100");
    host::rgb_image recreated = Capture(1);
    ASSERT_EQ(notified.width, recreated.width);
    for (uint32_t c : colours)
        EXPECT_EQ(count(recreated, c), count(notified, c)) << std::hex << c;
    EXPECT_GT(count(notified, 0x202030), notified.width * notified.height / 2) << "the new background";
    EXPECT_GT(count(notified, 0xffcc00), 0) << "the current line in the new highlight colour";
}

// How many processes of that program run in this Wine session.
int Processes(const wchar_t* exe) {
    win32::unique_handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    int n = 0;
    PROCESSENTRY32W entry = {sizeof(entry)};
    for (bool more = snapshot && Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
        if (_wcsicmp(entry.szExeFile, exe) == 0) n++;
    return n;
}

// In script mode the external editor and "open file location" reach the player's shell, which records
// them: nothing outside the player starts.
TEST_F(PanelScript, ShellRequestsAreRecordedAndNothingStarts) {
    int editors = Processes(L"notepad.exe");
    PlayLyric(L"shell");
    std::wstring lrc = m_dir + L"\\shell.lrc";
    std::vector<string8> out =
        Run("panel-menu-run 1 Open with external editor\npanel-menu-run 1 Open file location\nprint-shell");
    ASSERT_EQ(2u, out.size());
    EXPECT_EQ("shell: (default) \"notepad.exe\" \"" + fb_utf8(lrc) + "\"  in \"" + fb_utf8(m_dir) + "\"", out[0]);
    EXPECT_EQ("shell: select \"" + fb_utf8(lrc) + "\"", out[1]);
    h->settle(500);
    EXPECT_EQ(editors, Processes(L"notepad.exe"));
}

// Pixels of the exact colour in each row of a region.
std::vector<int> BandOf(const host::rgb_image& img, int x0, int y0, int w, int h, uint32_t colour) {
    std::vector<int> rows;
    for (int y = y0; y < y0 + h && y < img.height; y++) {
        int n = 0;
        for (int x = x0; x < x0 + w && x < img.width; x++) n += img.at(x, y) == colour;
        rows.push_back(n);
    }
    return rows;
}

class WindowShots : public panel_harness {
protected:
    host::rgb_image Shot() {
        std::vector<string8> out = Run("window-size 320 240\nscreenshot window window.png");
        EXPECT_EQ(1u, out.size());
        host::rgb_image img;
        EXPECT_TRUE(host::capture_window(h->get_main_window(), true, img));
        return img;
    }
};

// With nothing placed and no playlist the frame shows its own background, as a person sees it.
TEST_F(WindowShots, AnEmptyFrameShowsItsBackground) {
    host::rgb_image img = Shot();
    ASSERT_EQ(320, img.width);
    COLORREF c = GetSysColor(COLOR_WINDOW);
    uint32_t background = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    EXPECT_EQ(std::vector<int>(240, 320), BandOf(img, 0, 0, 320, 240, background));
}

// The playlist list stays below the panels: after playlist-new the window's picture holds the panel as the
// panel's own picture shows it.
TEST_F(WindowShots, APanelIsShownOverThePlaylistList) {
    const uint32_t background = 0x203040;
    Run("window-size 320 240\nelement-colours #203040 #F0E0D0 #FF8000\nelement-font DejaVu Sans 16 plain\npanel-add element\n"
        "playlist-new Radio\nadvance 100");
    host::rgb_image panel = Capture(1);
    host::rgb_image window = Shot();
    ASSERT_EQ(320, panel.width);
    ASSERT_EQ(240, panel.height);
    std::vector<int> own = BandOf(panel, 0, 0, 320, 240, background);
    EXPECT_EQ(320, own[5]) << "the panel's background fills its rows";
    EXPECT_EQ(own, BandOf(window, 0, 0, 320, 240, background));
}

// A panel with its own colours draws its parent's background: the list made before it must not show
// through (its first line would be in the top rows, which the panel leaves empty while nothing plays).
TEST_F(WindowShots, APanelPlacedAfterThePlaylistListDoesNotShowIt) {
    Run("window-size 320 240\nplaylist-new Radio\nplaylist-activate 0\nplaylist-add 0 " + Track(L"listed", 30, "") +
        "\npanel-add element\nadvance 100");
    host::rgb_image panel = Capture(1);
    host::rgb_image window = Shot();
    ASSERT_EQ(320, panel.width);
    uint32_t background = panel.at(319, 0);
    EXPECT_EQ(std::vector<int>(16, 320), BandOf(panel, 0, 0, 320, 16, background));
    EXPECT_EQ(std::vector<int>(16, 320), BandOf(window, 0, 0, 320, 16, background));
    Run("panel-remove 1");
    window = Shot();
    EXPECT_NE(std::vector<int>(16, 320), BandOf(window, 0, 0, 320, 16, background)) << "without panels the list shows";
}

}  // namespace
