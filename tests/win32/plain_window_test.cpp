// The plain window base: the object is bound from the first message that can carry it to the last.
#include <gtest/gtest.h>
#include "win32/plain_window.h"
#include <vector>

namespace {

// Logs the messages a window delivers to its object and checks that they run from WM_NCCREATE to
// WM_NCDESTROY. Each message is appended to seen before default_message handles it, and the handle
// is noted during WM_CREATE to show that hwnd() already works there. The tests then read the ends
// of seen for order and its length for messages that reached the wrong object.
class recording_window : public win32::plain_window<recording_window> {
public:
    bool open() {
        return create(GetModuleHandleW(nullptr), L"plain_window_test", L"", WS_POPUP, 0, 0, 0, 10, 10, nullptr);
    }
    void close() { destroy(); }
    std::vector<UINT> seen;
    HWND hwnd_at_create = nullptr;

private:
    friend class win32::plain_window<recording_window>;
    LRESULT handle_message(UINT msg, WPARAM wp, LPARAM lp) {
        seen.push_back(msg);
        if (msg == WM_CREATE) hwnd_at_create = hwnd();
        return default_message(msg, wp, lp);
    }
};

bool Saw(const recording_window& w, UINT msg) {
    for (UINT m : w.seen)
        if (m == msg) return true;
    return false;
}

}  // namespace

TEST(PlainWindow, CreationAndDestructionMessagesReachTheObject) {
    recording_window w;
    ASSERT_TRUE(w.open());
    // Copied because hwnd() is null after close, while IsWindow still needs the old value.
    HWND wnd = w.hwnd();
    ASSERT_TRUE(wnd);
    ASSERT_FALSE(w.seen.empty());
    EXPECT_EQ(w.seen.front(), (UINT)WM_NCCREATE);
    EXPECT_TRUE(Saw(w, WM_CREATE));
    EXPECT_EQ(w.hwnd_at_create, wnd);
    w.close();
    EXPECT_TRUE(Saw(w, WM_DESTROY));
    EXPECT_EQ(w.seen.back(), (UINT)WM_NCDESTROY);
    EXPECT_EQ(w.hwnd(), nullptr);
    EXPECT_FALSE(IsWindow(wnd));
}

TEST(PlainWindow, TwoWindowsOfOneClassKeepTheirObjects) {
    recording_window a, b;
    ASSERT_TRUE(a.open());
    ASSERT_TRUE(b.open());
    // Taken once both windows are open, so that creation messages do not count.
    size_t before = b.seen.size();
    SendMessageW(a.hwnd(), WM_USER + 7, 0, 0);
    EXPECT_EQ(a.seen.back(), (UINT)(WM_USER + 7));
    EXPECT_EQ(b.seen.size(), before);
}

TEST(PlainWindow, ObjectGoneFirstDestroysWithoutReachingIt) {
    HWND wnd;
    {
        recording_window w;
        ASSERT_TRUE(w.open());
        wnd = w.hwnd();
    }
    EXPECT_FALSE(IsWindow(wnd));
}
