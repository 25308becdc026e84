// The installed code pages as the settings' drop-down lists show them: one entry per installed code page,
// its name when that holds its number ("1252  (ANSI - Latin I)"), else the number and the name. Each list that shows them keeps one object for
// the process, so the system is asked once per list.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

class code_page_list {
public:
    // The installed code-page numbers as text, collected at the first call.
    const std::vector<std::wstring>& Numbers();
    // Adds the entries to a sorted combo and selects the entry of code page match; index (as the settings
    // record keeps it) only when no entry is that page.
    void Fill(HWND combo, UINT match, int index);

private:
    std::vector<std::wstring> m_numbers;
    bool m_collected = false;
};

// The code page an entry begins with (its text up to the first blank); false when it begins with no digit.
bool LeadingCodePage(const std::wstring& entry, int& code_page);
// The text of combo's current entry; false when none is selected.
bool SelectedComboText(HWND combo, int& index, std::wstring& text);
