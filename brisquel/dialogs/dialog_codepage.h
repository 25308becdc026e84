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

    // text's bytes in the system code page, decoded with code_page (0: the system code page), into out.
    // False, and out untouched, when the text does not come back unchanged through the system code page
    // (a character it lacks, or one it only maps to a look-alike): reading such bytes again would lose them.
    static bool Reinterpret(const std::wstring& text, UINT code_page, std::wstring& out);
    // The preview's first line over a text that is kept as it is.
    static const wchar_t kNotInSystemCodePage[];

    int code_page = 0;  // the chosen one; 0 until an entry with a number is chosen

private:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    // The text read with the chosen code page; false when it cannot be read again (see Reinterpret).
    bool Convert(std::wstring& out);
    void ShowPreview();
    void OnOk();

    HWND m_owner;
    std::wstring m_text;
    lyric_config& m_settings;
    lyric_request_key m_key;
};
