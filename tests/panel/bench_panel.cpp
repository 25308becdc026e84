// The lyrics panel's speed in the stand-in player, through the real search job and window: from a new track
// to its local LRC lyric drawn in the panel, and the main thread's share while a synced lyric scrolls at the
// panel's 25 ticks a second.
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include "bench_timer.h"
#include "host.h"
#include "host_playback.h"
#include "host_tracks.h"
#include "panel_layout.h"
#include "panel/dialog_main.h"
#include "panel/panel_registry.h"
#include "panel/displays/display_base.h"
#include "test_paths.h"
#include "test_files.h"

extern "C" foobar2000_client* foobar2000_get_interface(foobar2000_api* api, HINSTANCE module);

namespace {

double ThreadCpuMs() {
    FILETIME c, e, k, u;
    GetThreadTimes(GetCurrentThread(), &c, &e, &k, &u);
    auto ms = [](const FILETIME& f) { return (double)((ULONGLONG(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 10000.0; };
    return ms(k) + ms(u);
}

// Lines every step_cs hundredths of a second.
std::string Lyric(int n, int step_cs) {
    std::string out = "[ti:Bench " + std::to_string(n) + "]\n";
    for (int i = 0; i < 60; i++) {
        char line[128];
        int cs = i * step_cs;
        snprintf(line, sizeof(line), "[%02d:%02d.%02d]Line %d of the benchmark lyric, long enough to wrap a little\n",
                 cs / 6000, cs / 100 % 60, cs % 100, i + 1);
        out += line;
    }
    return out;
}

}  // namespace

int main() {
    std::wstring dir = test_scratch_path(L"bench_panel");
    test_remove_tree(dir + L"\\profile");
    host::player_host::settings s;
    s.profile_dir = dir + L"\\profile";
    host::player_host h(s);
    h.add_component(&foobar2000_get_interface, GetModuleHandleW(nullptr), "brisquel.dll");
    h.start();
    HWND frame = h.get_main_window();
    SetWindowPos(frame, nullptr, 0, 0, 600, 480, SWP_NOMOVE | SWP_NOZORDER);
    h.panels().set_element_font(L"DejaVu Sans", 18);
    h.panels().add(host::panel_layout::kind::element, 0);
    dialog_main* panel = CopyPanels().front();

    // Each round a track the cache has not seen, with its LRC file beside it.
    const int rounds = 41;
    std::vector<double> times;
    for (int i = 0; i < rounds; i++) {
        std::wstring track = dir + L"\\track" + std::to_wstring(i) + L".mp3";
        WriteTestFile(track, "data");
        WriteTestFile(track + L".tags", "title=Track " + std::to_string(i) + "\nartist=Bench\nlength=200\n");
        WriteTestFile(dir + L"\\track" + std::to_wstring(i) + L".lrc", Lyric(i, 300));
        metadb_handle_ptr t = h.tracks().handle(host::location_from_local_path(track).c_str());
        h.tracks().list().push_back(t);
    }
    for (int i = 0; i < rounds; i++) {
        double start = bench_now_ms();
        h.playback().play(h.tracks().list()[i]);
        bool drawn = false;
        unsigned frames0 = panel->FramesDrawn();
        while (bench_now_ms() - start < 5000) {
            h.pump_messages();
            // Drawn: the lyric display is on show and the paint its arrival asked for has happened.
            if (panel->DisplayKind() == panel_display::synced && panel->FramesDrawn() > frames0 &&
                !GetUpdateRect(panel->Window(), nullptr, FALSE)) {
                drawn = true;
                break;
            }
            MsgWaitForMultipleObjectsEx(0, nullptr, 1, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        }
        if (!drawn) {
            printf("track %d: no lyric drawn within 5 s (display %d, %u frames, %zu lines)\n", i, (int)panel->DisplayKind(), panel->FramesDrawn(), panel->Sheet().lines.size());
            return 1;
        }
        if (i > 0) times.push_back(bench_now_ms() - start);  // the first round warms the caches up
        h.settle(20);
    }
    printf("new track to drawn local LRC: median %.1f ms, best %.1f ms over %zu tracks (target <= 30 ms)\n",
           bench_median(times), *std::min_element(times.begin(), times.end()), times.size());

    // Scrolling: a lyric whose lines come fast enough that the view moves on every tick plays on the real
    // clock for a few seconds; the main thread's CPU time over the wall time is the panel's share of one core
    // (the player's own pumping is included).
    std::wstring fast = dir + L"\\fast.mp3";
    WriteTestFile(fast, "data");
    WriteTestFile(fast + L".tags", "title=Fast\nartist=Bench\nlength=200\n");
    WriteTestFile(dir + L"\\fast.lrc", Lyric(99, 60));
    h.playback().play(h.tracks().handle(host::location_from_local_path(fast).c_str()));
    h.settle(300);
    unsigned frames0 = panel->FramesDrawn();
    double cpu0 = ThreadCpuMs(), wall0 = bench_now_ms();
    h.run_real_time(5000);
    double cpu = ThreadCpuMs() - cpu0, wall = bench_now_ms() - wall0;
    unsigned frames = panel->FramesDrawn() - frames0;
    printf("scrolling a synced lyric: %u frames in %.0f ms (%.1f fps), main thread %.1f%% of one core, "
           "%.2f ms per frame (target <= 5%%)\n",
           frames, wall, frames * 1000.0 / wall, 100.0 * cpu / wall, frames ? cpu / frames : 0.0);
    // What a frame's drawing into the off-screen bitmap costs by itself (the display's share of a frame).
    {
        std::vector<double> draws;
        for (int i = 0; i < 100; i++) {
            double t0 = bench_now_ms();
            panel->Display()->Draw(true);
            draws.push_back(bench_now_ms() - t0);
        }
        printf("one frame drawn by the lyric display: median %.2f ms\n", bench_median(draws));
    }

    // The same time with playback paused (ticks arrive, nothing is drawn): the player's own share.
    h.playback().pause(true);
    h.settle(100);
    cpu0 = ThreadCpuMs();
    wall0 = bench_now_ms();
    frames0 = panel->FramesDrawn();
    h.run_real_time(3000);
    cpu = ThreadCpuMs() - cpu0;
    wall = bench_now_ms() - wall0;
    printf("paused (ticks draw nothing): %u frames, main thread %.1f%% of one core\n", panel->FramesDrawn() - frames0,
           100.0 * cpu / wall);
    // And without any panel: what the player's loop costs by itself.
    h.playback().pause(false);
    h.panels().remove(h.panels().placements().front()->id);
    h.settle(100);
    cpu0 = ThreadCpuMs();
    wall0 = bench_now_ms();
    h.run_real_time(3000);
    cpu = ThreadCpuMs() - cpu0;
    wall = bench_now_ms() - wall0;
    printf("no panel: main thread %.1f%% of one core (the player's loop alone)\n", 100.0 * cpu / wall);
    h.quit();
    return 0;
}
