// The stand-in player with this program as the component "brisquel.dll" and lyrics panels placed in its
// main window, driven through the player's script commands.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <fstream>
#include <memory>
#include "host.h"
#include "host_playback.h"
#include "host_script.h"
#include "host_tracks.h"
#include "panel_layout.h"
#include "png_file.h"
#include "test_files.h"
#include "test_paths.h"
#include "online/online_sources.h"
#include "online/service_hosts.h"
#include "search/lyric_loader.h"

extern "C" foobar2000_client* foobar2000_get_interface(foobar2000_api* api, HINSTANCE module);

// While it lives, searches ask the online sources, the first of them the fake lyric service the suite
// started; afterwards there are none again.
struct fake_lyric_service {
    std::wstring old = ServiceHost(lyric_service::viewlyrics_search);
    fake_lyric_service() {
        const char* port = getenv("FAKE_SERVER_PORT");
        EXPECT_NE(port, nullptr);
        SetServiceHost(lyric_service::viewlyrics_search, L"127.0.0.1:" + fb_utf16(port ? port : "0"));
        InstallOnlineSources();
    }
    ~fake_lyric_service() {
        SetOnlineSources({});
        SetServiceHost(lyric_service::viewlyrics_search, old);
    }
};

class panel_harness : public ::testing::Test {
protected:
    static constexpr const char* kFields = "format-track 1 [%lyric_exists%]|[%lyric_issynced%]|[%lyric_currentline%]";
    static constexpr const char* kEnableFields = "cfg-set brisquel.dll {8052FFB7-F01A-49A8-A3B1-653437CAE6DB} int 1";

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::wstring dir = test_scratch_path(L"panel_" + fb_utf16(string8(info->test_suite_name()) + "_" + info->name()));
        wchar_t full[MAX_PATH * 2];
        DWORD n = GetFullPathNameW(dir.c_str(), MAX_PATH * 2, full, nullptr);
        m_dir = n && n < MAX_PATH * 2 ? std::wstring(full, n) : dir;  // the script resolves relative paths
        test_remove_tree(m_dir + L"\\profile");
        MakeHost();
    }
    void TearDown() override { Quit(); }

    void MakeHost() {
        host::player_host::settings s;
        s.profile_dir = m_dir + L"\\profile";
        s.shell_opens = m_shell_opens;
        h = std::make_unique<host::player_host>(s);
        h->add_component(&foobar2000_get_interface, GetModuleHandleW(nullptr), "brisquel.dll");
        h->start();
        ctx = std::make_unique<host::script_context>(*h, [this](const string8& line) { m_out.push_back(line); });
        ctx->base_dir = m_dir;
    }
    void Quit() {
        ctx.reset();
        if (h) h->quit();
        h.reset();
    }
    void Restart() {
        Quit();
        MakeHost();
    }

    // Runs the lines; the output lines. A failing command fails the test.
    std::vector<string8> Run(const string8& script) {
        m_out.clear();
        host::run_script_text(*ctx, script);
        for (auto& l : m_out) EXPECT_EQ(l.rfind("error:", 0), string8::npos) << l;
        return m_out;
    }
    string8 Last(const string8& script) {
        auto out = Run(script);
        return out.empty() ? string8() : out.back();
    }
    string8 Fields() { return Last(kFields); }

    // A track NAME.mp3 of length seconds with NAME.lrc beside it (none when lrc is empty).
    string8 Track(const std::wstring& name, double length, const std::string& lrc) {
        std::wstring p = m_dir + L"\\" + name + L".mp3";
        WriteTestFile(p, "data");
        WriteTestFile(p + L".tags", "title=" + fb_utf8(name) + "\nartist=Tester\nlength=" + std::to_string(length) + "\n");
        DeleteFileW((m_dir + L"\\" + name + L".lrc").c_str());
        if (!lrc.empty()) WriteTestFile(m_dir + L"\\" + name + L".lrc", lrc);
        return fb_utf8(p);
    }

    // Real time passes until pred holds (at most ms); false when it never did.
    template <class P>
    bool WaitFor(P pred, DWORD ms = 5000) {
        ULONGLONG end = GetTickCount64() + ms;
        while (!pred()) {
            if (GetTickCount64() > end) return false;
            h->settle(20);
        }
        return true;
    }

    // Rows of the panel's picture that hold the exact colour (0xRRGGBB).
    static std::vector<int> RowsWith(const host::rgb_image& img, uint32_t colour) {
        std::vector<int> rows;
        for (int y = 0; y < img.height; y++)
            for (int x = 0; x < img.width; x++)
                if (img.at(x, y) == colour) {
                    rows.push_back(y);
                    break;
                }
        return rows;
    }
    host::rgb_image Capture(int panel) {
        host::rgb_image img;
        EXPECT_TRUE(host::capture_window(h->panels().window_of(panel), true, img));
        return img;
    }

    std::wstring m_dir;
    bool m_shell_opens = false;  // the player really opens what the shell is asked (set before MakeHost)
    std::unique_ptr<host::player_host> h;
    std::unique_ptr<host::script_context> ctx;
    std::vector<string8> m_out;
};
