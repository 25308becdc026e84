// From opening a lastfm:// address to the first decoded bytes of its first track, against the fake
// radio service on loopback: sign-in, tuning, the playlist request and loading, the fill and the start of
// playback through the radio input and the player's stream decoder. Run by scripts/bench through the
// fake service (FAKE_SERVER_PORT).
#include "bench_timer.h"
#include "fb/playlist.h"
#include "fake_radio.h"
#include "host.h"
#include "host_playback.h"
#include "radio_client.h"
#include "test_paths.h"
#include <cstdio>
#include <memory>

extern "C" foobar2000_client* foobar2000_get_interface(foobar2000_api* api, HINSTANCE module);

int main() {
    if (!test_server_port()) {
        printf("bench_station: no fake radio service (FAKE_SERVER_PORT); run through scripts/bench\n");
        return 1;
    }
    host::player_host::settings s;
    s.profile_dir = test_scratch_path(L"bench_station");
    DeleteFileW((s.profile_dir + L"\\playlists.dat").c_str());
    host::player_host h(s);
    h.add_component(&foobar2000_get_interface, GetModuleHandleW(nullptr), "skyreel.dll");
    h.start();
    SetHandshakeHost(server());
    auto pm = standard_api_create_t<playlist_manager>();
    const int rounds = 21;
    std::vector<double> times;
    for (int i = 0; i < rounds; i++) {
        control("reset=1");
        ResetSession();  // every round signs in
        h.playback().stop();
        while (pm->get_playlist_count()) pm->remove_playlist(0);
        h.settle(20);
        string8 uri = "lastfm://artist/Bench" + std::to_string(i);
        double start = bench_now_ms();
        abort_callback_dummy abort;
        try {
            file_ptr f;
            filesystem::g_open_read(f, uri.c_str(), abort);
        } catch (const std::exception&) {
            // the filesystem's refusal; the station opens on the main thread
        }
        double deadline = start + 10000;
        while (h.playback().decoded_bytes() == 0 && bench_now_ms() < deadline) {
            h.pump_messages();
            MsgWaitForMultipleObjectsEx(0, nullptr, 1, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        }
        double took = bench_now_ms() - start;
        if (h.playback().decoded_bytes() == 0) {
            printf("bench_station: round %d decoded nothing in 10 s\n", i);
            return 1;
        }
        if (i > 0) times.push_back(took);  // the first round also loads code and starts threads
    }
    h.playback().stop();
    std::sort(times.begin(), times.end());
    printf("open lastfm:// address -> first decoded bytes: median %.1f ms (min %.1f, max %.1f, %zu rounds; target 150 ms)\n",
           bench_median(times), times.front(), times.back(), times.size());
    return 0;
}
