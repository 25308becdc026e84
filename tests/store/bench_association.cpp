// Association lookups in a profile file of 10,000 associations: the first (which parses the file) and the
// median of repeated lookups of the last, the middle and a missing track.
#include "bench_timer.h"
#include "host.h"
#include "store/association_store.h"
#include "store/profile_manager.h"
#include "test_paths.h"
#include <cstdio>
#include <fstream>

// Prepares a scratch profile with the in-process player, then fills its brisquel.xml with
// generated elements that share one lyric file. The kept document is dropped once before the
// timing, so the first lookup carries the cost of parsing and is reported on its own. Results only
// go to standard output: a median above the target, or a lookup that finds nothing, still ends
// with exit code 0.
extern "C" foobar2000_client* foobar2000_get_interface(foobar2000_api* api, HINSTANCE module);

int main() {
    const int kAssociations = 10000;
    host::player_host::settings s;
    s.profile_dir = test_scratch_path(L"bench_association");
    host::player_host player(s);
    player.add_component(&foobar2000_get_interface, GetModuleHandleW(nullptr), "brisquel.dll");
    player.start();
    std::wstring lyric = s.profile_dir + L"\\a.lrc";
    std::ofstream(lyric.c_str(), std::ios::binary) << "[00:01.00]x";
    std::string lyric8 = fb_utf8(lyric).c_str();
    {
        // The block closes the stream, so the whole file is on disk before the first lookup opens
        // it.
        std::ofstream f((s.profile_dir + L"\\brisquel.xml").c_str(), std::ios::binary);
        f << "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\r\n\r\n<Lyrics>\r\n";
        for (int i = 0; i < kAssociations; i++)
            f << "<Association src=\"C:\\Music\\Artist " << i % 97 << "\\Album\\" << i << " - Some Title.mp3\" index=\"0\" disabled=\"false\">"
              << lyric8 << "</Association>\r\n";
        f << "</Lyrics>\r\n";
    }
    LyricProfileManager::ForgetKeptDocument();
    // Must build exactly the path written into the XML, or the lookups measure misses. For i =
    // 9999 the remainder by 97 is 8, giving folder "Artist 8" and file "9999 - Some Title.mp3".
    auto track = [](int i) { return L"C:\\Music\\Artist " + std::to_wstring(i % 97) + L"\\Album\\" + std::to_wstring(i) + L" - Some Title.mp3"; };
    std::wstring out;
    double t0 = bench_now_ms();
    bool found = FindAssociatedLyric(track(kAssociations - 1), 0, out);
    double first = bench_now_ms() - t0;
    struct { const char* name; std::wstring path; } cases[] = {
        {"last", track(kAssociations - 1)}, {"middle", track(kAssociations / 2)}, {"missing", L"C:\\Music\\none.mp3"}};
    printf("association lookup, %d associations: first (parses the file) %.1f ms%s\n", kAssociations, first,
           found ? "" : " (NOT FOUND)");
    for (auto& c : cases) {
        std::vector<double> ms;
        // An odd number of runs has a single middle value.
        for (int run = 0; run < 31; run++) {
            double a = bench_now_ms();
            // Both calls are timed together, and their results are not used.
            IsAssociationDisabled(c.path, 0);
            FindAssociatedLyric(c.path, 0, out);
            ms.push_back(bench_now_ms() - a);
        }
        printf("association lookup (disabled test + find), %s: median %.2f ms (target <= 5 ms)\n", c.name, bench_median(ms));
    }
    return 0;
}
