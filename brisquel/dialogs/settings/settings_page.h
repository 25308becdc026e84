// What every page of a lyrics window's settings sheet shares: the record it edits in place, the window it
// tells about changes, the themed texture, and the reading rules of its controls.
#pragma once
#include "wpf/dialog.h"
#include "dialogs/dialog_routes.h"
#include <initializer_list>
#include <string>

class lyric_config;

class settings_page : public dialog_routes<wpf::CDialogBase> {
public:
    // window may be null (a page with no lyrics window to tell).
    settings_page(int resource_id, lyric_config* settings, HWND window)
        : dialog_routes(resource_id), m_settings(*settings), m_window(window) {}

protected:
    // Fills the controls from the record (OnInitDialog).
    virtual void OnInit() = 0;
    virtual void OnScroll(HWND) {}

    // The lyrics window's notifications: restyle (style, size, repaint), relayout (size, repaint) and the
    // repaint timer's restart.
    void Restyle() const;
    void Relayout() const;
    void RestartTimer() const;

    bool Checked(int id) const;
    void SetCheck(int id, bool on) const;
    void Enable(int id, bool on) const;
    // GetDlgItemInt, unsigned: false for text that is not a number (value then 0).
    bool ReadNumber(int id, int& value) const;
    void SetNumber(int id, int value) const;
    std::wstring Text(int id) const;
    void SetText(int id, const std::wstring& text) const;
    void FillCombo(int id, std::initializer_list<const wchar_t*> entries, int selected) const;
    int ComboIndex(int id) const;
    void SetComboIndex(int id, int index) const;
    void SetSpinRange(int id, int low, int high) const;
    // An edit whose number is stored clamped shows the stored value once it loses the focus.
    void ShowStoredNumber(int id, int stored);
    // Every page of the sheet shows the record again (after an import replaced it).
    void RefillSheet() const;

    lyric_config& m_settings;
    HWND m_window;

private:
    // Sent to each page of the sheet by RefillSheet.
    static constexpr UINT kRefillPage = WM_APP + 0x31;

    bool OnInitDialog() override {
        OnInit();
        return true;
    }
    INT_PTR OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
};
