// The online search dialog against the fake lyric service: rows in the job's order while their texts are
// fetched, the download of a chosen row into the panel, and what a track change, an empty title and
// closing do.
#include <gtest/gtest.h>
#include "dialog_harness.h"
#include "config/lyric_config.h"
#include "dialogs/dialog_online_search.h"
#include "host.h"
#include "online/online_sources.h"
#include "online/service_hosts.h"
#include "res/resource.h"
#include "search/lyric_data.h"
#include "test_paths.h"
#include <commctrl.h>

namespace {

class OnlineSearch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(test_server_port(), 0) << "run through scripts/with-server";
        InstallOnlineSources();
        std::wstring host = L"127.0.0.1:" + std::to_wstring(test_server_port());
        for (int i = 0; i < kLyricServiceCount; i++) SetServiceHost((lyric_service)i, host);
        settings.timeout_ms = 2000;
        settings.save_scheme = 4;  // "Don't save": a download succeeds without writing anything
        track = MakeTrack(L"waterloo.mp3", "artist=Abba\ntitle=Waterloo\n", true);
    }
    void TearDown() override {
        if (dialog && dialog->IsOpen()) dialog->Destroy();
        dialog.reset();
        StopPlayback();
    }
    void Open() {
        dialog = std::make_unique<dialog_online_search>(window.hwnd, track, settings, panel_holder);
        ASSERT_TRUE(dialog->Create(window.hwnd));
    }
    HWND D() const { return dialog->hwnd; }
    // Pumps until the search button is enabled again (the result chain has ended).
    bool WaitIdle(DWORD ms = 20000) {
        for (DWORD end = GetTickCount() + ms; (LONG)(GetTickCount() - end) < 0; Sleep(10)) {
            TestPlayer().pump_messages();
            if (!dialog->IsOpen() || ItemEnabled(D(), IDC_SEARCH_START)) return true;
        }
        return false;
    }
    int RowCount() const { return (int)SendDlgItemMessageW(D(), IDC_SEARCH_RESULTS, LVM_GETITEMCOUNT, 0, 0); }
    void FocusRow(int row) {
        LVITEMW state = {};
        state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendDlgItemMessageW(D(), IDC_SEARCH_RESULTS, LVM_SETITEMSTATE, row, (LPARAM)&state);
    }

    recording_window window;
    lyric_config settings;
    lyric_result_holder panel_holder;
    metadb_handle_ptr track;
    std::unique_ptr<dialog_online_search> dialog;
};

// Each column shows its header whole, LRC and Rating their values too; a width wider than that stays.
TEST_F(OnlineSearch, ColumnsShowTheirHeadersAndShortValuesWhole) {
    settings.search_column_widths[5] = 200;  // Source, widened by the user
    Open();
    HWND list = GetDlgItem(D(), IDC_SEARCH_RESULTS);
    auto measured = [&](const wchar_t* text) {
        return (int)SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, (LPARAM)text) + 12;  // the header item's margins
    };
    const wchar_t* headers[7] = {L"Title", L"Artist", L"Album", L"LRC", L"Rating", L"Source", L"File"};
    for (int i = 0; i < 7; i++) {
        HDITEMW item = {};
        wchar_t text[64] = L"";
        item.mask = HDI_TEXT;
        item.pszText = text;
        item.cchTextMax = 64;
        SendMessageW((HWND)SendMessageW(list, LVM_GETHEADER, 0, 0), HDM_GETITEMW, i, (LPARAM)&item);
        EXPECT_STREQ(headers[i], text);
        EXPECT_GE(SendMessageW(list, LVM_GETCOLUMNWIDTH, i, 0), measured(headers[i])) << "column " << i;
    }
    EXPECT_GE(SendMessageW(list, LVM_GETCOLUMNWIDTH, 4, 0), measured(L"Medium"));
    EXPECT_GE(SendMessageW(list, LVM_GETCOLUMNWIDTH, 3, 0), measured(L"Yes"));
    EXPECT_EQ(200, SendMessageW(list, LVM_GETCOLUMNWIDTH, 5, 0));
    EXPECT_EQ(120, SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0)) << "wide enough already: as stored";
}

TEST_F(OnlineSearch, ListsTheOnlineHitsAndHandsTheChosenRowToThePanel) {
    Open();
    EXPECT_EQ(L"Abba", ItemText(D(), IDC_SEARCH_ARTIST));
    EXPECT_EQ(L"Waterloo", ItemText(D(), IDC_SEARCH_TITLE));
    EXPECT_FALSE(ItemEnabled(D(), IDOK));
    ClickItem(D(), IDC_SEARCH_START);
    ASSERT_TRUE(WaitIdle());
    int rows = RowCount();
    ASSERT_GE(rows, 3);
    EXPECT_EQ(L"Results: " + std::to_wstring(rows), ItemText(D(), IDC_SEARCH_STATUS));
    EXPECT_EQ(0, SendDlgItemMessageW(D(), IDC_SEARCH_RESULTS, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED));
    EXPECT_FALSE(ListCell(D(), IDC_SEARCH_RESULTS, 0, 5).empty()) << "the source's name";
    SaveScreen(D(), L"online_search");

    // A row whose text could not be fetched cannot be taken.
    int plain = -1, unfetched = -1;
    for (int row = 0; row < rows; row++) {
        std::wstring file = ListCell(D(), IDC_SEARCH_RESULTS, row, 6);
        if (file.ends_with(L"/dl/waterloo.txt")) plain = row;
        if (file.ends_with(L"/dl/noext")) unfetched = row;
    }
    ASSERT_GE(plain, 1) << "a row after the first";
    ASSERT_GE(unfetched, 0);
    FocusRow(unfetched);
    ClickItem(D(), IDOK);
    EXPECT_EQ(L"Download failed.", ItemText(D(), IDC_SEARCH_STATUS));
    EXPECT_TRUE(ItemEnabled(D(), IDOK));
    EXPECT_EQ("", window.Take());

    std::wstring third = ListCell(D(), IDC_SEARCH_RESULTS, plain, 6);
    FocusRow(plain);
    ClickItem(D(), IDOK);
    EXPECT_EQ(L"Download success.", ItemText(D(), IDC_SEARCH_STATUS));
    EXPECT_EQ("display", window.Take());
    EXPECT_EQ(third, panel_holder.GetResult().path);
    EXPECT_FALSE(panel_holder.GetResult().text.empty());
    // The same row again: still that candidate, although the save moved it to the front.
    FocusRow(plain);
    ClickItem(D(), IDOK);
    EXPECT_EQ(third, panel_holder.GetResult().path);
    EXPECT_EQ("display", window.Take());

    // Another track now plays: the save is the dialog's track's, the panel is left alone.
    MakeTrack(L"other.mp3", "artist=B\ntitle=C\n", true);
    FocusRow(0);
    ClickItem(D(), IDOK);
    EXPECT_EQ(L"Download success.", ItemText(D(), IDC_SEARCH_STATUS));
    EXPECT_EQ("", window.Take());
    EXPECT_EQ(third, panel_holder.GetResult().path);

    // Closing keeps the placement and the column widths for the next opening.
    ListView_SetColumnWidth(GetDlgItem(D(), IDC_SEARCH_RESULTS), 0, 77);
    ClickItem(D(), IDCANCEL);
    EXPECT_FALSE(dialog->IsOpen());
    EXPECT_EQ(77, settings.search_column_widths[0]);
    EXPECT_EQ(sizeof(WINDOWPLACEMENT), settings.search_dialog_placement.length);
}

TEST_F(OnlineSearch, EmptyTitleSearchesNothingAndNothingFoundSaysSo) {
    settings.save_scheme = 3;
    Open();
    EXPECT_FALSE(ItemEnabled(D(), IDC_SEARCH_SAVE_FORMAT));
    EXPECT_FALSE(ItemEnabled(D(), IDC_SEARCH_PREVIEW));
    SetItemText(D(), IDC_SEARCH_TITLE, L"");
    ClickItem(D(), IDC_SEARCH_START);
    EXPECT_EQ(GetDlgItem(D(), IDC_SEARCH_TITLE), GetFocus());
    EXPECT_EQ(L"", ItemText(D(), IDC_SEARCH_STATUS));

    SetItemText(D(), IDC_SEARCH_TITLE, L"Nobody");
    ClickItem(D(), IDC_SEARCH_START);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(L"Found nothing.", ItemText(D(), IDC_SEARCH_STATUS));
    EXPECT_EQ(0, RowCount());
    EXPECT_FALSE(ItemEnabled(D(), IDOK));

    std::wstring pattern = settings.save_name_pattern;
    SetItemText(D(), IDC_SEARCH_SAVE_FORMAT, L"");
    EXPECT_EQ(pattern, settings.save_name_pattern);
}

// A second Search in the same dialog lists its own rows from the first, whether the query before it had
// fewer, as many or more candidates.
TEST_F(OnlineSearch, EverySearchOfOneDialogListsAllItsRows) {
    Open();
    auto search = [&](const wchar_t* title) {
        SetItemText(D(), IDC_SEARCH_TITLE, title);
        ClickItem(D(), IDC_SEARCH_START);
        EXPECT_TRUE(WaitIdle());
        std::vector<std::wstring> files;
        for (int row = 0; row < RowCount(); row++) files.push_back(ListCell(D(), IDC_SEARCH_RESULTS, row, 6));
        return files;
    };
    std::vector<std::wstring> waterloo = search(L"Waterloo");
    ASSERT_EQ(3u, waterloo.size());
    std::vector<std::wstring> twenty = search(L"Twenty");
    ASSERT_EQ(15u, twenty.size());
    struct { const wchar_t* title; const std::vector<std::wstring>& rows; } steps[] = {
        {L"Waterloo", waterloo},  // after a query with more candidates
        {L"Waterloo", waterloo},  // the same query again
        {L"Twenty", twenty},      // after one with fewer
    };
    for (auto& s : steps) {
        SCOPED_TRACE(fb_utf8(s.title).c_str());
        EXPECT_EQ(s.rows, search(s.title));
        EXPECT_EQ(L"Results: " + std::to_wstring(s.rows.size()), ItemText(D(), IDC_SEARCH_STATUS));
        EXPECT_EQ(0, SendDlgItemMessageW(D(), IDC_SEARCH_RESULTS, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED));
    }
}

// Closed while its job still searches: the job is let go and finishes on its own.
TEST_F(OnlineSearch, ClosingWhileSearchingReleasesTheJob) {
    Open();
    ClickItem(D(), IDC_SEARCH_START);
    ClickItem(D(), IDCANCEL);
    EXPECT_FALSE(dialog->IsOpen());
    dialog.reset();
    TestPlayer().settle(300);
}

}  // namespace
