// The common dialogs for files, fonts, colours and folders. initial may be null or empty; at most 1039
// characters of it are used. Each answers true when the user chose something. Main thread.
#pragma once
#include <windows.h>
#include <string>

bool ChooseOpenFile(std::wstring& out, HWND owner, const wchar_t* filter, const wchar_t* initial,
                    const wchar_t* default_ext);
bool ChooseSaveFile(std::wstring& out, HWND owner, const wchar_t* filter, const wchar_t* initial,
                    const wchar_t* default_ext);
// font in and out: on true it holds the chosen font.
bool ChooseFontDialog(HWND owner, LOGFONTW& font);
bool ChooseFontDialogA(HWND owner, LOGFONTA& font);
// colour in and out; custom is the first entry of the dialog's custom colours.
bool ChooseColorDialog(HWND owner, COLORREF& colour, COLORREF custom);
// initial (may be null) is selected when the dialog opens.
bool BrowseForFolder(std::wstring& out, HWND owner, const wchar_t* title, const wchar_t* initial);
