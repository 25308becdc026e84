// The resize layout of a dialog, and the layouts of the two resizable dialogs.
#pragma once
#include <windows.h>
#include <cstdint>
#include <vector>

// Resize layout of one dialog. Each dialog instance owns its own layout object (a member of the dialog's
// object), so that two open dialogs never share one. The dialog's handler calls HandleMessage before its
// own handling; true ends the handling of the message.

struct DialogLayoutItem {
    uint16_t id;
    uint16_t flags;  // DialogLayout::follow_* / stretch_*
};

class DialogLayout {
public:
    enum {
        follow_right = 1,   // moves with the right edge
        stretch_width = 2,  // widens with the dialog (unless follow_right)
        follow_bottom = 4,  // moves with the bottom edge
        stretch_height = 8, // heightens with the dialog (unless follow_bottom)
    };
    // Sizes in dialog units; 0 = no limit.
    DialogLayout(const DialogLayoutItem* items, size_t count, int min_width, int min_height, int max_width = 0,
                 int max_height = 0);
    DialogLayout(const DialogLayout&) = delete;
    DialogLayout& operator=(const DialogLayout&) = delete;

    bool HandleMessage(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
    HWND Dialog() const { return m_dialog; }

private:
    std::vector<RECT> m_rects;
    HWND m_dialog = nullptr;
    RECT m_client{};
    int m_min_width, m_min_height, m_max_width, m_max_height;
    std::vector<DialogLayoutItem> m_items;
};

// Layouts of the two resizable dialogs (minimum 300 x 250 dialog units, no maximum).
extern const DialogLayoutItem kAssociationListLayout[6];
extern const DialogLayoutItem kOnlineSearchLayout[12];
static constexpr int kResizableDialogMinWidth = 300, kResizableDialogMinHeight = 250;
