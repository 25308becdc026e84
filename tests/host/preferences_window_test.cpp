// The stand-in player's preferences window over both kinds of page: this test program registers an older
// page and a newer one, and drives the window as a user and as a script would.
#include <gtest/gtest.h>
#include "fb/preferences.h"
#include "fb/ui.h"
#include "host.h"
#include "host_script.h"
#include "preferences_window.h"
#include "screen_capture.h"
#include "test_paths.h"
#include <algorithm>
#include <commctrl.h>

// Drives the host's preferences window with two pages that this program registers itself, one of
// the older and one of the newer kind. Both use the same small page window, and their calls are
// logged as text in g_events, which the tests compare to see what was called and in which order. A
// change in the edit goes through page_proc to the instance in g_live and from there to the
// window's callback, after which the buttons follow the page's state. Tests act through window
// methods, real window messages or script commands.
extern "C" foobar2000_client* foobar2000_get_interface(foobar2000_api* api, HINSTANCE module);

namespace {

const GUID kOldPage = {0x51d0c3a2, 0x7e14, 0x4b8f, {0x9a, 0x21, 0x6c, 0x03, 0xd8, 0x4e, 0x12, 0x7b}};
const GUID kNewPage = {0x0c9e7b41, 0x2f58, 0x4d36, {0x81, 0xa4, 0x5b, 0x92, 0x6e, 0x0d, 0x3c, 0x18}};
// The script test writes these ids out as 1001 and 1002, so they have to change together.
const int kEdit = 1001, kAsk = 1002;

std::vector<std::string> g_events;
class new_instance;
// The newest instance, held by a reference of its own beside the window's. It lets page_proc find
// the instance, and it delays "new released" until the test lets go as well.
service_ptr_t<new_instance> g_live;

// A page's window: an edit whose changes reach the shown newer page, and a button that asks a question.
LRESULT CALLBACK page_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp);

// Both kinds of page build their window here. Registering the class again on later calls fails and
// is ignored, because the first registration stays in force. For the child controls the menu
// argument carries the control id. WS_EX_CONTROLPARENT lets dialog keyboard handling reach the
// controls inside the page.
HWND make_page_window(HWND parent) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = page_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"prefs_test_page";
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    RegisterClassW(&wc);
    HWND page = CreateWindowExW(WS_EX_CONTROLPARENT, L"prefs_test_page", L"", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200,
                                parent, nullptr, nullptr, nullptr);
    CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 30, 150, 22, page, (HMENU)(INT_PTR)kEdit,
                    nullptr, nullptr);
    CreateWindowExW(0, L"Button", L"Ask", WS_CHILD | WS_VISIBLE, 10, 60, 80, 24, page, (HMENU)(INT_PTR)kAsk, nullptr,
                    nullptr);
    return page;
}

// This kind of page has no instance and reports no state: it only creates a window and can be
// reset. Hence the tests expect Apply to stay disabled for it, while reset_query keeps Reset
// available.
class old_page : public preferences_page {
public:
    HWND create(HWND parent) override {
        g_events.push_back("old create");
        return make_page_window(parent);
    }
    const char* get_name() override { return "Old page"; }
    GUID get_guid() override { return kOldPage; }
    GUID get_parent_guid() override { return preferences_branches::tools; }
    bool reset_query() override { return true; }
    void reset() override { g_events.push_back("old reset"); }
    double get_sort_priority() override { return 1; }
};

// A newer page whose state is "changed" while its edit holds text, and whose Reset asks first.
class new_instance : public preferences_page_instance {
public:
    // g_live is set only after this constructor returns, so edit messages sent while the window is
    // being made do not reach this instance.
    new_instance(HWND parent, preferences_page_callback_ptr cb) : m_cb(cb) {
        m_wnd = make_page_window(parent);
    }
    ~new_instance() { g_events.push_back("new released"); }
    unsigned get_state() override {
        // The state is computed from the edit each time and apply() does not clear the text, so
        // the page still counts as changed after an Apply.
        return (text().empty() ? 0u : (unsigned)preferences_state::changed) | preferences_state::resettable;
    }
    HWND get_wnd() override { return m_wnd; }
    void apply() override { g_events.push_back("new apply " + text()); }
    void reset() override {
        // MessageBoxW runs its own message loop and returns only once the question is answered, so
        // reset() is still on the stack until then.
        int r = MessageBoxW(m_wnd, L"Really?", L"Reset the page", MB_YESNO);
        g_events.push_back(r == IDYES ? "new reset yes" : "new reset no");
    }
    void changed() { m_cb->on_state_changed(); }
    std::string text() {
        // Room for 63 characters and the terminating zero; longer text is cut.
        wchar_t buf[64] = L"";
        GetDlgItemTextW(m_wnd, kEdit, buf, 64);
        return fb_utf8(buf);
    }

private:
    HWND m_wnd;
    preferences_page_callback_ptr m_cb;
};

// The low word of wp is the control id and the high word its notification. The older page uses
// this procedure too, so g_live may be empty when its edit changes.
LRESULT CALLBACK page_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COMMAND && LOWORD(wp) == kEdit && HIWORD(wp) == EN_CHANGE && g_live.is_valid()) g_live->changed();
    if (msg == WM_COMMAND && LOWORD(wp) == kAsk && HIWORD(wp) == BN_CLICKED)
        g_events.push_back(MessageBoxW(w, L"Question?", L"Ask", MB_YESNO) == IDYES ? "ask yes" : "ask no");
    return DefWindowProcW(w, msg, wp, lp);
}

preferences_page_callback_ptr g_kept_callback;  // as a component may keep it after the page closed

class new_page : public preferences_page_v3 {
public:
    const char* get_name() override { return "New page"; }
    GUID get_guid() override { return kNewPage; }
    GUID get_parent_guid() override { return preferences_branches::tools; }
    preferences_page_instance_ptr instantiate(HWND parent, preferences_page_callback_ptr cb) override {
        g_events.push_back("new instantiate");
        g_kept_callback = cb;
        // Replaces the reference to an earlier instance, which may log "new released" at this
        // point if nothing else holds it.
        g_live = fb_new<new_instance>(parent, cb);
        preferences_page_instance_ptr out = g_live;
        return out;
    }
};

// These objects are not used by name anywhere: their existence registers the two pages.
preferences_page_factory_t<old_page> g_old_page;
preferences_page_factory_t<new_page> g_new_page;

class Preferences : public ::testing::Test {
protected:
    void SetUp() override {
        g_events.clear();
        host::player_host::settings s;
        s.profile_dir = test_scratch_path(L"preferences_profile");
        m_host = std::make_unique<host::player_host>(s);
        m_host->add_component(&foobar2000_get_interface, GetModuleHandleW(nullptr), "prefs_test.dll");
        m_host->start();
        // The window belongs to the host, so this plain pointer is good only until m_host is
        // reset.
        window = host::find_preferences_window(*m_host);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        // The instance goes while its host still exists. The kept callback is let go last, so it
        // outlives the window, as it may when a component holds on to it.
        g_live.release();
        m_host.reset();
        g_kept_callback.release();
    }
    std::vector<string8> script(const string8& text) {
        std::vector<string8> out;
        // Output and errors arrive through the same function, so out holds them in the order in
        // which the script produced them.
        host::script_context ctx(*m_host, [&](const string8& line) { out.push_back(line); });
        host::run_script_text(ctx, text);
        return out;
    }
    // A button that does not exist counts as disabled, because IsWindowEnabled gives FALSE for a
    // null window.
    bool enabled(int id) { return IsWindowEnabled(GetDlgItem(window->hwnd(), id)) != FALSE; }
    // Replaces the whole text. The edit sends its change notification before this returns, so
    // buttons can be checked without pumping messages.
    void type(const wchar_t* text) { SetDlgItemTextW(window->page_window(), kEdit, text); }

    std::unique_ptr<host::player_host> m_host;
    host::preferences_window* window = nullptr;
};

TEST_F(Preferences, ListsBothKindsUnderTheirBranch) {
    auto pages = window->page_list();
    ASSERT_EQ(pages.size(), 2u);
    // Entries have the form "branch/name guid". Their order is not checked here.
    EXPECT_NE(std::find(pages.begin(), pages.end(), "Tools/Old page " + guid_to_text(kOldPage)), pages.end());
    EXPECT_NE(std::find(pages.begin(), pages.end(), "Tools/New page " + guid_to_text(kNewPage)), pages.end());
}

TEST_F(Preferences, OlderPageIsCreatedAndOffersItsReset) {
    // Opens the page through the service a component would use, not through the window object.
    m_host->get_service<ui_control>()->show_preferences(kOldPage);
    ASSERT_TRUE(window->is_open());
    HWND page = window->page_window();
    ASSERT_TRUE(IsWindow(page));
    EXPECT_EQ(GetParent(page), window->hwnd());
    EXPECT_TRUE(IsWindowVisible(page));
    EXPECT_FALSE(enabled(host::preferences_window::id_apply));
    EXPECT_TRUE(enabled(host::preferences_window::id_reset));
    window->press(host::preferences_window::id_reset);
    window->press(IDCANCEL);
    EXPECT_FALSE(window->is_open());
    EXPECT_FALSE(IsWindow(page));
    // The older page's reset runs at once, without a question, and Cancel adds no call.
    EXPECT_EQ(g_events, (std::vector<std::string>{"old create", "old reset"}));
}

TEST_F(Preferences, NewerPageStateDrivesApplyAndOkAppliesOnlyAChange) {
    ASSERT_TRUE(window->show(kNewPage));
    EXPECT_FALSE(enabled(host::preferences_window::id_apply));
    EXPECT_TRUE(enabled(host::preferences_window::id_reset));
    type(L"abc");
    EXPECT_TRUE(enabled(host::preferences_window::id_apply));
    window->press(host::preferences_window::id_apply);
    window->press(IDOK);  // still changed (the page keeps its text): applied again, then closed
    EXPECT_FALSE(window->is_open());
    EXPECT_EQ(g_events, (std::vector<std::string>{"new instantiate", "new apply abc", "new apply abc"}));
    // The window is closed by now, so this must be the last reference; if the window still held
    // one, the destructor would not have run.
    g_live.release();
    EXPECT_EQ(g_events.back(), "new released");  // the window let go of its instance

    g_events.clear();
    ASSERT_TRUE(window->show(kNewPage));
    type(L"xyz");
    window->press(IDCANCEL);
    ASSERT_TRUE(g_kept_callback.is_valid());
    g_kept_callback->on_state_changed();  // a late call from the component reaches nothing
    // Cancel applied nothing. "new released" is missing as well, because g_live still holds the
    // instance.
    EXPECT_EQ(g_events, (std::vector<std::string>{"new instantiate"}));
}

TEST_F(Preferences, ChoosingAnotherPageInTheTreeClosesTheShownOne) {
    ASSERT_TRUE(window->show(kNewPage));
    HWND first = window->page_window();
    HWND tree = GetDlgItem(window->hwnd(), host::preferences_window::id_tree);
    // Pages are children of their branch, so the search starts below the root item.
    HTREEITEM item = TreeView_GetChild(tree, TreeView_GetRoot(tree));
    for (; item; item = TreeView_GetNextSibling(tree, item)) {
        wchar_t text[64] = L"";
        TVITEMW tv = {};
        tv.mask = TVIF_TEXT;
        tv.hItem = item;
        tv.pszText = text;
        tv.cchTextMax = 64;
        TreeView_GetItem(tree, &tv);
        if (wcscmp(text, L"Old page") == 0) break;
    }
    // item is null when the loop ran through all the children without a match.
    ASSERT_NE(item, nullptr);
    // The tree notifies its parent during this call, so the page has already been exchanged when
    // it returns.
    TreeView_SelectItem(tree, item);
    EXPECT_FALSE(IsWindow(first));
    host::preferences_window::page_state s;
    ASSERT_TRUE(window->current_state(s));
    EXPECT_EQ(s.name, "Old page");
    EXPECT_FALSE(s.v3);
}

// The tree, the page and the four buttons each have their own place inside the window (a picture is left
// in the scratch folder to look at).
TEST_F(Preferences, TreePageAndButtonsDoNotOverlap) {
    ASSERT_TRUE(window->show(kNewPage));
    SetDlgItemTextW(window->page_window(), kEdit, L"typed");
    const int ids[] = {host::preferences_window::id_tree, host::preferences_window::id_reset, IDOK, IDCANCEL,
                       host::preferences_window::id_apply};
    std::vector<RECT> rects;
    for (int id : ids) {
        RECT r;
        GetWindowRect(GetDlgItem(window->hwnd(), id), &r);
        rects.push_back(r);
    }
    RECT page;
    GetWindowRect(window->page_window(), &page);
    rects.push_back(page);
    RECT client;
    GetClientRect(window->hwnd(), &client);
    // GetWindowRect gives screen coordinates and GetClientRect does not, so the client area is
    // converted before comparing. The 2 treats the rectangle as its two corner points.
    MapWindowPoints(window->hwnd(), nullptr, reinterpret_cast<POINT*>(&client), 2);
    for (size_t i = 0; i < rects.size(); i++) {
        RECT inside;
        // The common part equals the item's own rectangle only if the item lies wholly inside the
        // client area.
        IntersectRect(&inside, &rects[i], &client);
        EXPECT_TRUE(EqualRect(&inside, &rects[i])) << "item " << i << " leaves the window";
        // Starting at i + 1 compares each pair once, which makes 15 pairs for six rectangles.
        // Items that merely share an edge, such as 0 to 100 and 100 to 200, do not count as
        // overlapping.
        for (size_t j = i + 1; j < rects.size(); j++) {
            RECT both;
            EXPECT_FALSE(IntersectRect(&both, &rects[i], &rects[j])) << "items " << i << " and " << j << " overlap";
        }
    }
    EXPECT_TRUE(test_save_window_bmp(window->hwnd(), test_scratch_path(L"pictures") + L"\\preferences_window.bmp"));
}

// Keys of the page's controls reach the window as in a dialog: Escape is Cancel. (Posted to the control
// itself, so that it holds whichever window has the focus while other programs run.)
TEST_F(Preferences, EscapeOnThePageIsCancel) {
    ASSERT_TRUE(window->show(kNewPage));
    HWND edit = GetDlgItem(window->page_window(), kEdit);
    PostMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 0);
    // The posted key waits in the queue until this call handles it.
    m_host->pump_messages();
    EXPECT_FALSE(window->is_open());
}

TEST_F(Preferences, QuitClosesTheWindowBeforeTheComponentGoes) {
    ASSERT_TRUE(window->show(kNewPage));
    // Taken before quitting, so that the same handle can be tested afterwards.
    HWND w = window->hwnd();
    m_host->quit();
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(Preferences, ScriptOpensReadsTypesPressesAndAnswers) {
    auto out = script(
        "prefs-pages\n"
        "prefs New page\n"
        "prefs-state\n"
        "prefs-set 1001 hello\n"
        "prefs-get 1001\n"
        "prefs-state\n"
        "prefs-apply\n"
        "prefs-reset yes\n"
        "prefs-reset\n"
        "prefs-click 1002 no\n"
        "prefs-close\n"
        "prefs-state\n"
        "prefs " + guid_to_text(kOldPage) + "\n"
        "prefs-apply\n"
        "prefs-cancel\n"
        "prefs Nothing\n");
    std::vector<string8> expected = {
        "page Tools/New page " + guid_to_text(kNewPage),
        "page Tools/Old page " + guid_to_text(kOldPage),
        "prefs: New page",
        "prefs: New page state resettable, apply disabled, reset enabled",
        "1001: hello",
        "prefs: New page state changed resettable, apply enabled, reset enabled",
        "question: Reset the page: Really?",
        "question: Reset the page: Really?",
        "error: line 9: an unexpected question was answered No",
        "question: Ask: Question?",
        "error: line 12: the preferences window is not open",
        "prefs: Old page",
        "error: line 14: Apply is disabled",
        "error: line 16: prefs: no page 'Nothing'",
    };
    EXPECT_EQ(out, expected);
    EXPECT_EQ(g_events, (std::vector<std::string>{"new instantiate", "new apply hello", "new reset yes", "new reset no",
                                                  "ask no", "old create"}));
    EXPECT_FALSE(window->is_open());
}

}  // namespace
