// brisquel's glue inside the stand-in player: version record, start/stop hooks and GDI+, the DLL entry's
// work, and title formatting with $replace_accent and a stream's current title.
#include <gtest/gtest.h>
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <fstream>
#include "base/gdiplus_lifetime.h"
#include "component/glue.h"
#include "base/title_format.h"
#include "fb/menus.h"
#include "fb/preferences.h"
#include "fb/ui_element.h"
#include "fb/ui_extension.h"
#include "host.h"
#include "host_playback.h"
#include "host_tracks.h"
#include "search/lyric_data.h"
#include "search/lyric_loader.h"
#include "store/lyric_saving.h"
#include "test_paths.h"
#include "test_tracks.h"
#include "text/string_utils.h"

// Runs this program as a component of an in-process player and checks what the component does
// there. The fixture builds a host but does not start it, so tests that need the start hook, title
// formatting or playback call start() themselves. Several tests call the DLL entry's function
// directly, which changes state shared by the whole process: the saver, the online sources, the
// lyric cache. They therefore end with a detach, and GDI+ is left stopped, so that a later test
// starts from known state. The last test replaces the host with one that loads the built DLL from
// disk.
extern "C" foobar2000_client* foobar2000_get_interface(foobar2000_api* api, HINSTANCE module);

namespace {

// The host is rebuilt for each test, but the scratch folder is kept between tests, so tracks of
// the same name are overwritten, not removed.
class Glue : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = test_scratch_path(L"glue");
        MakeHost(true);
    }
    // in_process: this program is the component "brisquel.dll".
    void MakeHost(bool in_process) {
        // The old host must go first: without this line make_unique would construct the new host
        // before the assignment destroyed the old one, and two would exist at once.
        h.reset();
        host::player_host::settings s;
        s.profile_dir = m_dir + L"\\profile";
        h = std::make_unique<host::player_host>(s);
        if (in_process) h->add_component(&foobar2000_get_interface, GetModuleHandleW(nullptr), "brisquel.dll");
    }
    void TearDown() override { h.reset(); }

    // Needs a live host, since the handle comes from its track store. The tags are UTF-8 lines of
    // the form name=value.
    metadb_handle_ptr Track(const std::wstring& name, const std::string& tags) {
        return test_sidecar_track(*h, m_dir, name, tags, "data");
    }

    std::wstring m_dir;
    std::unique_ptr<host::player_host> h;
};

}  // namespace

TEST_F(Glue, VersionRecord) {
    service_ptr_t<componentversion> ours;
    // The search goes by component name because other components may have version records too; the
    // assertion below stops the test before a null pointer is used.
    for (auto& v : h->all_services<componentversion>()) {
        string8 name;
        v->get_component_name(name);
        if (name == "Brisquel Panel 2") ours = v;
    }
    ASSERT_TRUE(ours.is_valid());
    string8 version, file, about;
    ours->get_component_version(version);
    ours->get_file_name(file);
    ours->get_about_message(about);
    EXPECT_EQ(version, "0.4.6.12");
    EXPECT_EQ(file, "brisquel.dll");
    std::vector<std::string> lines;
    // Splits at line feeds and keeps empty lines: "a\n\nb" gives "a", "" and "b". The last piece
    // has no line feed after it, so it is added before the loop ends.
    for (size_t start = 0;;) {
        size_t lf = about.find('\n', start);
        lines.push_back(about.substr(start, lf == string8::npos ? string8::npos : lf - start));
        if (lf == string8::npos) break;
        start = lf + 1;
    }
    // Must be an assertion that ends the test: the checks below index back from size(), which
    // would wrap around on a list that is too short.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines.front(), "brisquel 0.4.6.12");
    EXPECT_EQ(lines.back(), "With ColumnsUI API version: 6.3");
    // A search with rfind from position 0 can match only at the start, so this tests the prefix
    // and leaves the date itself open.
    EXPECT_EQ(lines[lines.size() - 2].rfind("Build Date: ", 0), 0u);
    EXPECT_EQ(lines[lines.size() - 3], "");
}

// GDI+ starts with the start hook, never in the DLL entry, and outlives the last panel after the stop hook.
TEST_F(Glue, GdiplusFollowsTheHooksAndPanels) {
    // GDI+ state belongs to the process, so this also checks that no earlier test left it running.
    EXPECT_FALSE(IsGdiplusRunning());
    OnDllAttachDetach(DLL_PROCESS_ATTACH, nullptr);
    EXPECT_FALSE(IsGdiplusRunning());
    h->start();
    ASSERT_TRUE(IsGdiplusRunning());
    {
        // The inner scope destroys the bitmap before GDI+ is shut down further on; a GDI+ object
        // must not outlive the library's shutdown.
        Gdiplus::Bitmap bitmap(8, 8, PixelFormat32bppARGB);
        EXPECT_EQ(bitmap.GetLastStatus(), Gdiplus::Ok);
    }
    GdiplusPanelCreated();
    GdiplusPanelCreated();
    h->quit();  // stop hook while two panels still exist
    EXPECT_TRUE(IsGdiplusRunning());
    // Two panels were counted before the stop hook ran. This call leaves one, so GDI+ keeps
    // running; the next leaves none, and that one stops it.
    GdiplusPanelDestroyed();
    EXPECT_TRUE(IsGdiplusRunning());
    GdiplusPanelDestroyed();
    EXPECT_FALSE(IsGdiplusRunning());
    GdiplusPanelDestroyed();  // an extra one is harmless
    ReleaseGdiplusAtQuit();   // stopping twice too
    EXPECT_FALSE(IsGdiplusRunning());
    // Drawing code that needs it later can still have it.
    EXPECT_TRUE(EnsureGdiplus());
    // No panel is counted now, so the release takes effect at once, unlike in quit() above, where
    // two panels held it back.
    ReleaseGdiplusAtQuit();
    EXPECT_FALSE(IsGdiplusRunning());
}

TEST_F(Glue, DetachAtProcessExitLeavesTheCacheAlone) {
    OnDllAttachDetach(DLL_PROCESS_ATTACH, nullptr);
    OnDllAttachDetach(DLL_THREAD_ATTACH, nullptr);
    // One entry is enough to tell the two kinds of detach apart: the size stays 1 after the first
    // and drops to 0 after the second.
    lyric_cache::CacheStore("file://C:\\a.mp3", 0, nullptr, nullptr, {lyric_data()});
    // Windows passes a non-null reserved pointer when the process is ending and null when the DLL
    // is unloaded by FreeLibrary. The value 1 just stands for "not null" and is not meant to be
    // dereferenced.
    EXPECT_TRUE(OnDllAttachDetach(DLL_PROCESS_DETACH, reinterpret_cast<LPVOID>(1)));
    EXPECT_EQ(lyric_cache::CacheSize(), 1u);  // untouched: a killed thread may have held its lock
    EXPECT_TRUE(OnDllAttachDetach(DLL_PROCESS_DETACH, nullptr));
    EXPECT_EQ(lyric_cache::CacheSize(), 0u);
    lyric_cache::CacheShutdown();
}

// Without the saver a search job's "Save" and "Save to tag" write nothing.
TEST_F(Glue, AttachInstallsTheSaver) {
    // The saver is global and an earlier attach may have set it; clearing it first proves that the
    // attach below installs it.
    SetLyricSaver(nullptr);
    OnDllAttachDetach(DLL_PROCESS_ATTACH, nullptr);
    EXPECT_EQ(GetLyricSaver(), &SaveLyric);
    EXPECT_TRUE(OnDllAttachDetach(DLL_PROCESS_DETACH, nullptr));
    lyric_cache::CacheShutdown();
}

TEST_F(Glue, AttachInstallsTheOnlineSourcesInOrder) {
    SetOnlineSources({});
    OnDllAttachDetach(DLL_PROCESS_ATTACH, nullptr);
    std::vector<online_source> sources = GetOnlineSources();
    // Ends the test on a wrong count, as sources[5] is read below. A source is recognised by the
    // pointer to the settings member that switches it on.
    ASSERT_EQ(sources.size(), 6u);
    EXPECT_EQ(sources[0].enabled, &lyric_config::use_viewlyrics);
    EXPECT_EQ(sources[5].enabled, &lyric_config::use_lyricsfly);
    EXPECT_TRUE(OnDllAttachDetach(DLL_PROCESS_DETACH, nullptr));
    lyric_cache::CacheShutdown();
}

TEST_F(Glue, FormatTrackAndItsFailures) {
    h->start();
    auto t = Track(L"song.mp3", "artist=Beyonc\xc3\xa9\ntitle=Halo\n");
    // The outputs start as "junk" so that a success has to replace the text and a failure has to
    // clear it, not merely leave it alone.
    std::wstring out = L"junk";
    EXPECT_TRUE(FormatTrack(out, t, L"%artist% - %title%"));
    EXPECT_EQ(out, L"Beyonc\u00e9 - Halo");
    string8 utf8 = "junk";
    // The track has no album, so the bracketed part disappears and only the title is left.
    EXPECT_TRUE(FormatTrack(utf8, t, L"[%album%]%title%"));
    EXPECT_EQ(utf8, "Halo");

    // In these cases both overloads, UTF-16 and UTF-8, must return false and leave an empty
    // string.
    struct {
        const char* what;
        metadb_handle_ptr track;
        const wchar_t* pattern;
    } failures[] = {
        {"does not compile", t, L"$if(%artist%"},
        {"unbalanced quote", t, L"'abc"},
        {"no pattern", t, nullptr},
        {"no track", metadb_handle_ptr(), L"%title%"},
    };
    for (auto& f : failures) {
        out = L"junk";
        EXPECT_FALSE(FormatTrack(out, f.track, f.pattern)) << f.what;
        EXPECT_EQ(out, L"") << f.what;
        utf8 = "junk";
        EXPECT_FALSE(FormatTrack(utf8, f.track, f.pattern)) << f.what;
        EXPECT_EQ(utf8, "") << f.what;
    }
    out = L"junk";
    EXPECT_FALSE(FormatTrackWithHook(out, t, L"$if("));
    EXPECT_EQ(out, L"");
    EXPECT_FALSE(FormatTrackWithHook(out, t, nullptr));
}

TEST_F(Glue, ReplaceAccentThroughTheHook) {
    h->start();
    // Every character from U+00C0 to U+00FF, and what it must become.
    std::wstring all, expected;
    const wchar_t* plain = L"AAAAA\u00c5\u00c6\u00c7EEEEIIII\u00d0\u00d1OOOOO\u00d7\u00d8UUUUY\u00de\u00df"
                           L"aaaaa\u00e5\u00e6\u00e7eeeeiiii\u00f0nooooo\u00f7\u00f8uuuuy\u00fe\u00ff";
    for (wchar_t c = 0xC0; c <= 0xFF; c++) all += c;
    expected = plain;
    // Both must hold 64 characters; a letter missing from the table shows up here as a count
    // instead of as a shifted comparison.
    ASSERT_EQ(expected.size(), all.size());
    EXPECT_EQ(ReplaceAccents(all), expected);

    util::utf8::string_utf8_from_utf16 all8(all);
    auto t = Track(L"accents.mp3", std::string("title=") + all8.get_ptr() + "\nartist=Beyonc\xc3\xa9\n");
    // The function name matches in any case, and characters outside the table pass through. A
    // wrong number of arguments is no formatting failure: the call gives empty text, the text
    // after it still appears, and $if takes the call as true, as it does for a missing field.
    struct {
        const wchar_t* pattern;
        std::wstring result;
    } cases[] = {
        {L"$replace_accent(%title%)", expected},
        {L"$replace_accent(%artist%)", L"Beyonce"},
        {L"$REPLACE_ACCENT(\u00c5ngstr\u00f6m)", L"\u00c5ngstrom"},
        {L"$Replace_Accent(\u4e2d\u00e9)", L"\u4e2de"},
        {L"[$replace_accent(a,b)]x", L"x"},
        {L"$replace_accent(a,b)|", L"|"},
        {L"$replace_accent()|", L"|"},
        {L"$if($replace_accent(a,b),true,false)", L"true"},
        {L"$if($replace_accent(%album%),true,false)", L"true"},
    };
    for (auto& c : cases) {
        std::wstring out = L"junk";
        EXPECT_TRUE(FormatTrackWithHook(out, t, c.pattern)) << fb_utf8(c.pattern);
        EXPECT_EQ(out, c.result) << fb_utf8(c.pattern);
    }
    // The hook names no fields.
    std::wstring out;
    EXPECT_TRUE(FormatTrackWithHook(out, t, L"%title%"));
    // Without the function call the accents come back untouched, so the hook changes nothing by
    // itself.
    EXPECT_EQ(out, all);
}

// The playing stream shows its current title; the same track not playing shows its own tags.
TEST_F(Glue, PlayingStreamShowsItsCurrentTitle) {
    h->start();
    auto stream = Track(L"stream.mp3", "artist=Station\ntitle=Station Name\n");
    auto other = Track(L"other.mp3", "artist=Other\ntitle=Song\n");
    std::wstring out = L"junk";
    EXPECT_FALSE(FormatTrackWithHook(out, metadb_handle_ptr(), L"%title%"));  // nothing plays
    EXPECT_EQ(out, L"");

    h->playback().play(stream);
    // The stream title is split into artist and title: "Singer" and "Now On Air" take the place of
    // the stored "Station" and "Station Name".
    h->playback().set_stream_title("Singer - Now On Air");
    EXPECT_TRUE(FormatTrack(out, stream, L"%artist% - %title%"));
    EXPECT_EQ(out, L"Singer - Now On Air");
    // A null track stands for the playing one, so this succeeds now although the same kind of call
    // failed before playback began.
    EXPECT_TRUE(FormatTrackWithHook(out, metadb_handle_ptr(), L"$replace_accent(%title%)"));
    EXPECT_EQ(out, L"Now On Air");
    EXPECT_TRUE(FormatTrack(out, other, L"%artist% - %title%"));
    EXPECT_EQ(out, L"Other - Song");

    string8 raw;
    titleformat_object_ptr script;
    ASSERT_TRUE(standard_api_create_t<titleformat_compiler>()->compile(script, "%title%"));
    EXPECT_TRUE(FormatTrackScript(metadb_handle_ptr(), nullptr, raw, script));
    EXPECT_EQ(raw, "Now On Air");

    h->playback().stop();
    // The same handle gives its stored tags again after the stop, so the stream title was not
    // written over them.
    EXPECT_TRUE(FormatTrack(out, stream, L"%artist% - %title%"));
    EXPECT_EQ(out, L"Station - Station Name");
    EXPECT_FALSE(FormatTrackScript(metadb_handle_ptr(), nullptr, raw, script));
}

// The built DLL itself: loaded by the player, its entry point runs, its version record and hooks register,
// and it unloads cleanly.
TEST_F(Glue, BuiltDllRegistersAndUnloads) {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring dll = exe;
    // Keeps the backslash: "Z:\build\tests.exe" becomes "Z:\build\brisquel.dll". Without a
    // backslash rfind gives npos, npos + 1 is 0, and the bare file name remains.
    dll = dll.substr(0, dll.rfind(L'\\') + 1) + L"brisquel.dll";  // beside this program
    if (GetFileAttributesW(dll.c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "brisquel.dll not built";
    // The host from SetUp already has a component called "brisquel.dll", namely this program.
    // Without a new host the owner checks below could not tell its services from those of the real
    // DLL.
    MakeHost(false);
    h->load_component(dll);
    int versions = 0, hooks = 0;
    for (auto& s : h->list_services()) {
        if (s.owner != "brisquel.dll") continue;
        if (s.cls == componentversion::class_guid) versions++;
        if (s.cls == initquit::class_guid) hooks++;
    }
    EXPECT_EQ(versions, 1);
    EXPECT_GE(hooks, 1);
    bool found = false;
    for (auto& v : h->all_services<componentversion>()) {
        string8 name, file;
        v->get_component_name(name);
        v->get_file_name(file);
        if (file == "brisquel.dll") {
            found = true;
            EXPECT_EQ(name, "Brisquel Panel 2");
        }
    }
    EXPECT_TRUE(found);

    // The nine services, met in the reverse of the order they are made in: the play callback first, the
    // display-field provider last.
    std::vector<GUID> order;
    for (auto& s : h->list_services())
        if (s.owner == "brisquel.dll") order.push_back(s.cls);
    const GUID expected[] = {play_callback_static::class_guid, ui_element::class_guid, preferences_page::class_guid,
                             ui_extension::window::class_guid,  initquit::class_guid,   componentversion::class_guid,
                             mainmenu_commands::class_guid,     mainmenu_group::class_guid,
                             metadb_display_field_provider::class_guid};
    // The sizes must agree before the loop, because it indexes expected by the length of order.
    ASSERT_EQ(order.size(), std::size(expected));
    for (size_t i = 0; i < order.size(); i++) EXPECT_TRUE(order[i] == expected[i]) << i;
    h->start();
    h->quit();
}
