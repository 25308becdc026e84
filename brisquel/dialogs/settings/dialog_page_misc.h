// "Misc": the assumed code page, the external editor, the tags lyrics are saved into, the preferred
// source, the file-name pattern of saved lyrics, and import and export of display-settings files.
#pragma once
#include "dialogs/settings/settings_page.h"
#include "res/resource.h"

class dialog_page_misc : public settings_page {
public:
    dialog_page_misc(lyric_config* settings, HWND window) : settings_page(IDD_PAGE_MISC, settings, window) {}

    static const wchar_t kFileFilter[];

protected:
    void OnInit() override;
    bool OnCommand(int id, int code) override;

private:
    void ShowPreview();
    void OnImport();
    void OnExport();
    // Whether to take a value from an imported file that differs from the one in use.
    bool ConfirmImported(const std::wstring& question);
};
