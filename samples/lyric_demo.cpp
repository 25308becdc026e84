// The lyric engine on the sample track, inside the stand-in player: a search job finds the track's LRC
// file beside it, hands the first candidate to a window through the result holder, and the parsed sheet
// gives the line for several playback times as the clock advances. Given a second track without a lyric
// of its own, it then finds one online (the sources' hosts come from BRISQUEL_LYRIC_HOST) and says which
// source answered.
#include <windows.h>
#include <cstdio>
#include "host.h"
#include "host_playback.h"
#include "host_tracks.h"
#include "online/lyrics_db.h"
#include "online/online_sources.h"
#include "search/lyric_loader.h"
#include "search/lyric_sheet.h"
#include "text/string_utils.h"

extern "C" foobar2000_client* foobar2000_get_interface(foobar2000_api* api, HINSTANCE module);

namespace {
struct demo_window {
    HWND wnd = nullptr;
    lyric_config settings;
    lyric_result_holder holder{&settings};
    uint32_t request = 0;
    lyric_loader* job = nullptr;
    metadb_handle_ptr track;
    lyric_sheet sheet;
    bool searched = false, ready = false, shown = false;
    size_t found = 0;
};
demo_window g_demo;

LRESULT CALLBACK DemoProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    demo_window& d = g_demo;
    if (msg == WM_LYRIC_SEARCH_DONE && (uint32_t)lp == d.request) {
        d.searched = true;
        d.found = wp;
        printf("search done: %u candidate(s)\n", (unsigned)wp);
        if (wp > 0) {
            for (int i = 0; i <= 100 && !d.job->NextResult(d.track, false); i++) Sleep(5);
        }
        return 0;
    }
    if (msg == WM_LYRIC_RESULT_READY && (uint32_t)lp == d.request) {
        d.ready = true;
        lyric_data r = d.holder.GetResult();
        printf("lyric found: %s (%s)\n", fb_utf8(r.path).c_str(), r.synced ? "synced" : "not synced");
        if (r.source) printf("online source that answered: %s\n", fb_utf8(r.source->GetName()).c_str());
        d.shown = d.sheet.Parse(r.text);
        return 0;
    }
    return DefWindowProcW(wnd, msg, wp, lp);
}

// Plays the track, searches its lyric and shows the line at several playback times; false when none is
// shown.
bool ShowLyric(host::player_host& h, const wchar_t* track_path) {
    ReleaseLoader(g_demo.job);
    g_demo.searched = g_demo.ready = g_demo.shown = false;
    g_demo.sheet = lyric_sheet();
    // A Unix path (as CTest passes it) is reached through Wine's Z: drive.
    std::wstring path = track_path;
    if (!path.empty() && path[0] == L'/') {
        for (auto& c : path) if (c == L'/') c = L'\\';
        path = L"Z:" + path;
    }
    g_demo.track = h.tracks().handle(("file://" + fb_utf8(path)).c_str());
    h.playback().play(g_demo.track);
    h.pump_messages();

    g_demo.job = new lyric_loader(g_demo.wnd, g_demo.settings, &g_demo.request, &g_demo.holder, false);
    g_demo.holder.SetRequest(g_demo.request);
    g_demo.job->SearchTrack(g_demo.track, false, false);
    // Done when the lyric is shown, or when the search found nothing, or the candidate came without text.
    auto over = [] { return g_demo.shown || (g_demo.searched && (g_demo.found == 0 || g_demo.ready)); };
    for (int i = 0; i < 400 && !over(); i++) h.settle(10);
    if (!g_demo.shown) {
        printf("no lyric shown\n");
        ReleaseLoader(g_demo.job);
        return false;
    }
    printf("%zu timed lines, synced %s\n", g_demo.sheet.lines.size(), g_demo.sheet.synced ? "yes" : "no");
    const double steps[] = {0.5, 1.0, 5.0, 5.0, 8.5, 10.0, 8.0};
    for (double step : steps) {
        h.advance(step * 1000);
        double t = h.playback().position();
        auto it = g_demo.sheet.LineAt(t);
        if (it == g_demo.sheet.lines.end() && !g_demo.sheet.lines.empty()) it = g_demo.sheet.lines.end() - 1;
        // A lyric without time stamps has no line for a time.
        string8 line = it == g_demo.sheet.lines.end() ? "(no timed lines)" : fb_utf8(it->text);
        printf("%s  %s\n", fb_utf8(lyric_sheet::FormatStamp(t)).c_str(), line.c_str());
    }
    return true;
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: lyric_demo PROFILE_DIR TRACK_PATH [TRACK_WITHOUT_LYRIC]\n");
        return 2;
    }
    InstallOnlineSources();
    host::player_host::settings s;
    s.profile_dir = argv[1];
    host::player_host h(s);
    h.add_component(&foobar2000_get_interface, GetModuleHandleW(nullptr), "brisquel.dll");
    h.start();

    WNDCLASSW wc = {};
    wc.lpfnWndProc = DemoProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"lyric_demo";
    RegisterClassW(&wc);
    g_demo.wnd = CreateWindowW(L"lyric_demo", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);

    for (int arg = 2; arg < argc && arg < 4; arg++) {
        if (!ShowLyric(h, argv[arg])) return 1;
    }
    ReleaseLoader(g_demo.job);
    h.quit();
    return 0;
}
