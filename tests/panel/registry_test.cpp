// The registry of open lyrics windows: order, removal, the first window's published state.
#include <gtest/gtest.h>
#include <windows.h>
#include "panel/panel_registry.h"
#include "search/lyric_sheet.h"

namespace {

// Stand-ins for window objects: the registry never calls them here.
dialog_main* Fake(int n) { return reinterpret_cast<dialog_main*>(static_cast<uintptr_t>(0x1000 + n * 16)); }
HWND FakeWnd(int n) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x2000 + n * 16)); }

TEST(PanelRegistry, FirstWindowAndItsStateFollowRegistrationOrder) {
    panel_lyric_state state;
    EXPECT_FALSE(GetFirstPanelLyric(state));
    lyric_sheet a, b;
    a.Parse(L"[00:01]alpha\n");
    b.Parse(L"plain text\n");
    RegisterPanel(FakeWnd(1), &a, Fake(1));
    RegisterPanel(FakeWnd(2), &b, Fake(2));
    ASSERT_TRUE(GetFirstPanelLyric(state));
    EXPECT_TRUE(state.has_lines);
    EXPECT_TRUE(state.synced);
    EXPECT_EQ(state.current_line, L"");
    a.current_line_text = L"alpha";
    PublishPanelLyric(Fake(1), a);
    GetFirstPanelLyric(state);
    EXPECT_EQ(state.current_line, L"alpha");

    std::vector<HWND> copy = CopyPanelWindows();
    UnregisterPanel(FakeWnd(1), Fake(1));
    EXPECT_EQ(copy.size(), 2u);  // a copy does not follow later changes
    ASSERT_TRUE(GetFirstPanelLyric(state));
    EXPECT_TRUE(state.has_lines);
    EXPECT_FALSE(state.synced);
    EXPECT_EQ(CopyPanels(), std::vector<dialog_main*>{Fake(2)});
    UnregisterPanel(FakeWnd(2), Fake(2));
    EXPECT_FALSE(GetFirstPanelLyric(state));
}

TEST(PanelRegistry, OneUnregistrationRemovesEveryEntryOfTheWindow) {
    RegisterPanel(FakeWnd(3), nullptr, Fake(3));
    RegisterPanel(FakeWnd(3), nullptr, Fake(3));
    RegisterPanel(FakeWnd(4), nullptr, Fake(3));  // the same object under another handle
    UnregisterPanel(FakeWnd(3), Fake(3));
    EXPECT_TRUE(CopyPanels().empty());
    // Nothing registered: nothing is posted, nothing breaks.
    PostToFirstPanel(WM_NULL, 0, 0);
    PostToAllPanels(WM_NULL, 0, 0);
    RefreshAllPanels();
}

TEST(PanelRegistry, RegistersAndUnregistersByHandleAlone) {
    RegisterPanel(FakeWnd(5), nullptr, Fake(5));
    EXPECT_EQ(CopyPanelWindows().size(), 1u);
    EXPECT_TRUE(IsPanelRegistered(Fake(5)));
    UnregisterPanel(FakeWnd(5), nullptr);
    EXPECT_TRUE(CopyPanelWindows().empty());
    // A copy taken before still names the object; the dispatch asks before each call.
    EXPECT_FALSE(IsPanelRegistered(Fake(5)));
}

}  // namespace
