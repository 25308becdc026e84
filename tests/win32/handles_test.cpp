// The lazily created critical section: usable as a global before any constructor, created once when many
// threads arrive together, and again after it was destroyed.
#include <gtest/gtest.h>
#include <windows.h>
#include <process.h>
#include <vector>
#include "win32/handles.h"

namespace {

constinit win32::lazy_critical_section g_global;  // no constructor runs for it

struct race {
    win32::lazy_critical_section* lock;
    HANDLE start;
    long counter;  // changed only under the lock
    long inside;   // threads inside the lock at once
    long overlap;  // times two threads were inside together
};

unsigned __stdcall Worker(void* p) {
    race& r = *static_cast<race*>(p);
    WaitForSingleObject(r.start, INFINITE);
    for (int i = 0; i < 2000; i++) {
        win32::section_lock l(*r.lock);
        if (InterlockedIncrement(&r.inside) != 1) InterlockedIncrement(&r.overlap);
        long v = r.counter;
        if ((i & 63) == 0) Sleep(0);
        r.counter = v + 1;
        InterlockedDecrement(&r.inside);
    }
    return 0;
}

void RunRace(win32::lazy_critical_section& lock) {
    race r{&lock, CreateEventW(nullptr, TRUE, FALSE, nullptr), 0, 0, 0};
    std::vector<HANDLE> threads;
    for (int i = 0; i < 8; i++)
        threads.push_back(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, Worker, &r, 0, nullptr)));
    SetEvent(r.start);  // all of them reach the first enter together
    WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, 60000);
    for (HANDLE h : threads) CloseHandle(h);
    CloseHandle(r.start);
    EXPECT_EQ(r.counter, 8 * 2000);
    EXPECT_EQ(r.overlap, 0);
}

TEST(LazyCriticalSection, ExcludesThreadsThatCreateItTogetherAndWorksAgainAfterDestroy) {
    EXPECT_FALSE(g_global.exists());
    RunRace(g_global);
    EXPECT_TRUE(g_global.exists());
    g_global.destroy();
    EXPECT_FALSE(g_global.exists());
    g_global.destroy();  // twice is harmless
    RunRace(g_global);   // created again on first use
    g_global.destroy();
}

}  // namespace
