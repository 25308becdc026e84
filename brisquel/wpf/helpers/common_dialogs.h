// The common dialogs for files, fonts, colours and folders. initial may be null or empty; at most 1039
// characters of it are used. Each answers true when the user chose something. Main thread.
#pragma once
#include <windows.h>
#include <functional>
#include <string>

bool ChooseOpenFile(std::wstring& out, HWND owner, const wchar_t* filter, const wchar_t* initial,
                    const wchar_t* default_ext);
bool ChooseSaveFile(std::wstring& out, HWND owner, const wchar_t* filter, const wchar_t* initial,
                    const wchar_t* default_ext);
// font in and out: on true it holds the chosen font. The dialog opens on the face GDI really uses for it and
// lists no vertical (@) faces; confirmed unchanged, font stays exactly as it was.
bool ChooseFontDialog(HWND owner, LOGFONTW& font);
bool ChooseFontDialogA(HWND owner, LOGFONTA& font);
// colour in and out; custom is the first entry of the dialog's custom colours.
bool ChooseColorDialog(HWND owner, COLORREF& colour, COLORREF custom);
// initial (may be null) is selected when the dialog opens.
bool BrowseForFolder(std::wstring& out, HWND owner, const wchar_t* title, const wchar_t* initial);

// Test seam: while an answerer is set, every chooser above (and the toolkit's file dialog) asks it instead
// of showing a window. The request holds what the dialog would have opened on; the answerer fills in the
// choice and answers whether the user chose.
enum class chooser_kind { open_file, save_file, font, colour, folder };
struct chooser_request {
    chooser_kind kind;
    std::wstring path;  // file and folder: the initial name in, the chosen one out
    COLORREF colour = 0;
    LOGFONTW font{};
    const wchar_t* filter = nullptr;  // file choosers
    const wchar_t* title = nullptr;   // folder chooser
};
using chooser_answerer = std::function<bool(chooser_request&)>;
// Empty puts the real dialogs back.
void SetChooserAnswerer(chooser_answerer answerer);
// Asks the answerer when one is set: true when it handled the request (chosen tells the answer).
bool AnswerChooser(chooser_request& request, bool& chosen);
