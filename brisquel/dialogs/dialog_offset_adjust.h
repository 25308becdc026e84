// "Adjust offset for this song": the current lyric's time offset typed in milliseconds; each "&Apply"
// sets it on the window's sheet and sends the window the sheet's text, and the dialog stays open.
#pragma once
#include "wpf/dialog.h"
#include "res/resource.h"
#include "dialogs/dialog_routes.h"
#include "dialogs/lyric_request_key.h"

class lyric_config;
class lyric_sheet;

class dialog_offset_adjust : public dialog_routes<wpf::CDialogSimple<IDD_OFFSET_ADJUST>> {
public:
    dialog_offset_adjust(HWND owner, lyric_sheet& sheet, lyric_config& settings, lyric_request_key key = {});

    // The texts sent to the owner so far (WM_LYRIC_SET_TEXT).
    int applied = 0;

private:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    void OnDestroy() override;
    void OnApply();

    HWND m_owner;
    lyric_sheet& m_sheet;
    lyric_config& m_settings;
    lyric_request_key m_key;
};
