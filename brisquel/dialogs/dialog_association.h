// "Lyrics associations": the enabled associations of the profile, each row one track and its lyric file.
// "&Remove" marks the selected rows, "&Remove all" marks every row whose track or lyric file is gone
// (checked one row per posted message, so the dialog stays responsive); closing removes the marked
// associations. There is no cancel: what is marked when it closes is removed.
#pragma once
#include "wpf/dialog.h"
#include "wpf/list_controls.h"
#include "res/resource.h"
#include "dialogs/dialog_routes.h"
#include "wpf/helpers/dialog_layout.h"
#include <functional>
#include <string>

class lyric_config;

class dialog_association : public dialog_routes<wpf::CDialogSimple<IDD_ASSOCIATION>> {
public:
    static constexpr UINT kCheckRow = WM_USER + 160;  // wParam: the row

    explicit dialog_association(lyric_config& settings);
    INT_PTR HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

    // Whether a file exists, as the player's filesystem answers; throws when it cannot tell.
    static bool FileExists(const std::wstring& path);

private:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    INT_PTR OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
    void OnDestroy() override;
    void FitColumns();
    void FillRows();
    void OnRemoveSelected();
    void OnCheckRow(int row);
    std::wstring Cell(int row, int column) const;
    void ClearLyricsCell(int row);

    lyric_config& m_settings;
    wpf::CListView m_list;
    DialogLayout m_layout;
};
