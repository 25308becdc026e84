// "Codepage": reads the current lyric's text again as if its bytes were in another code page, with a
// preview; "&OK" hands the window the chosen code page and the text read with it.
#pragma once
#include "wpf/dialog.h"
#include "res/resource.h"
#include "dialogs/dialog_routes.h"
#include "dialogs/lyric_request_key.h"
#include <string>

class lyric_config;

class dialog_codepage : public dialog_routes<wpf::CDialogSimple<IDD_CODEPAGE>> {
public:
    dialog_codepage(HWND owner, const std::wstring& lyric_text, lyric_config& settings, lyric_request_key key = {});

    // text's bytes in the system code page, decoded with code_page (0: the system code page).
    static std::wstring Reinterpret(const std::wstring& text, UINT code_page);

    int code_page = 0;  // the chosen one; 0 until an entry with a number is chosen

private:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    std::wstring Convert();
    void OnOk();

    HWND m_owner;
    std::wstring m_text;
    lyric_config& m_settings;
    lyric_request_key m_key;
};
