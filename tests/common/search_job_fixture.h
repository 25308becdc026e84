// What the tests of the search job and of saving share: the stand-in player in-process with this program as
// "brisquel.dll", an owner window for the job's messages, a scratch folder of tracks and the job's state.
#pragma once
#include <gtest/gtest.h>
#include "search/lyric_loader.h"
#include "test_paths.h"
#include "test_tracks.h"

extern "C" foobar2000_client* foobar2000_get_interface(foobar2000_api* api, HINSTANCE module);

class search_job_fixture : public ::testing::Test {
protected:
    // A started player on a profile below the scratch folder.
    static void StartPlayer(const wchar_t* profile) {
        host::player_host::settings s;
        s.profile_dir = test_scratch_path(profile);
        s_player = new host::player_host(s);
        s_player->add_component(&foobar2000_get_interface, GetModuleHandleW(nullptr), "brisquel.dll");
        s_player->start();
    }
    static void TearDownTestSuite() {
        DestroyWindow(s_owner);
        delete s_player;
        s_player = nullptr;
    }
    // A track in m_dir with these sidecar tags.
    metadb_handle_ptr SidecarTrack(const std::wstring& name, const std::string& tags) {
        return test_sidecar_track(*s_player, m_dir, name, tags);
    }

    static inline host::player_host* s_player = nullptr;
    static inline HWND s_owner = nullptr;
    std::wstring m_dir, m_lyrics;
    lyric_config settings;
    lyric_result_holder holder;
    uint32_t m_request = 0;
    lyric_loader* job = nullptr;
};
