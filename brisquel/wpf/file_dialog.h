// The open and save file dialogs, with a hook that filters the shown files by the chosen file type and,
// in a save dialog, gives the typed name the extension of the type the user picks.
#pragma once
#include "wpf/wnd_base.h"
#include <commdlg.h>
#include <memory>
#include <string>
#include <vector>

namespace wpf {

class CFileDialog : public CMessageWnd {
public:
    static constexpr DWORD kMaxFile = 1040;
    static constexpr DWORD kFlags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_EXPLORER |
                                    OFN_ENABLEINCLUDENOTIFY | OFN_ENABLESIZING;  // 0xC80026

    // filter: zero-terminated description and pattern pairs ending in an empty string, a pattern being a
    // ';'-separated list. initial may be null or empty; default_ext may be null. filter and default_ext
    // must outlive the dialog.
    CFileDialog(bool open, HWND owner, const wchar_t* filter, const wchar_t* initial, const wchar_t* default_ext);

    // true when the user chose a file.
    bool DoModal();
    // The text in the file-name buffer: the chosen path after a successful DoModal, else the initial name.
    void GetPathName(std::wstring& out) const;
    // The extension update of a save dialog; always 0, so that the dialog's own procedure still runs.
    INT_PTR HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

    OPENFILENAMEW ofn;
    bool open;
    std::vector<std::wstring> selected;  // filled for a multi-selection only
    WNDPROC previous_proc = nullptr;     // of the subclassed dialog window

    // The hook's answers to CDN_INCLUDEITEM (1 shows the item) and CDN_FILEOK (always 0: accept).
    UINT_PTR IncludeItem(const OFNOTIFYEXW& notify) const;
    UINT_PTR FileOk();

private:
    void UpdateExtension(HWND type_combo);
    // Appends the file-system files of a "Shell IDList Array" block to selected.
    void CollectPaths(HGLOBAL block);
    std::unique_ptr<wchar_t[]> m_buffer;  // the file-name buffer, or null
    size_t m_buffer_size = 0;
};

}  // namespace wpf
