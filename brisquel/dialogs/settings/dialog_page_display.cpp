/*
 * Edits the look of the lyrics and writes each change straight into the settings record. OnInit
 * loads the controls from the record. OnCommand then sorts notifications by their code: edit
 * changes go to OnNumber, combo boxes are handled in place, and clicks go to OnButton and, if it
 * does not know the id, to OnCheck. Where the window has to follow a change, the branch also calls
 * Restyle, Relayout or RestartTimer.
 */
#include "dialogs/settings/dialog_page_display.h"
#include "config/lyric_config.h"
#include "wpf/file_dialog.h"
#include "wpf/helpers/common_dialogs.h"
#include <commctrl.h>
#include <algorithm>

namespace {
// The stored edge style is also the index in the combo box, so the entry without an edge has to
// stay first in kEdgeStyles.
constexpr int kEdgeNone = 0;
// Descriptions and patterns alternate, each ended by a null; the literal's own terminator adds the
// second null that ends the list.
const wchar_t kImageFilter[] = L"All\0*.*\0Images\0*.BMP;*.JPG;*.JPEG;*.PNG;*.GIF\0";
}  // namespace

void dialog_page_display::OnInit() {
    // Transparency and an edge exclude each other, as in OnCheck. The record is corrected first so
    // that the combo box below shows the corrected style.
    if (m_settings.transparent_background) m_settings.edge_style = kEdgeNone;
    // The order of the names is the stored number: "Center Left" is 2, and OnCommand stores the
    // index as it is.
    FillCombo(IDC_ALIGNMENT, {L"Left", L"Center", L"Center Left", L"Center Right", L"Right"}, m_settings.alignment);
    SendItemMessage(IDC_EDGE_STYLE, CB_RESETCONTENT, 0, 0);
    for (size_t i = 0; i < kEdgeStyleCount; i++)
        SendItemMessage(IDC_EDGE_STYLE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kEdgeStyles[i].name));
    SetComboIndex(IDC_EDGE_STYLE, m_settings.edge_style);
    // The range limits the arrows only; typed text reaches OnNumber unchecked by it.
    SetSpinRange(IDC_LINE_PADDING_SPIN, 0, 40);
    SetNumber(IDC_LINE_PADDING, m_settings.line_padding);
    SetSpinRange(IDC_VERTICAL_PADDING_SPIN, 0, 99);
    SetNumber(IDC_VERTICAL_PADDING, m_settings.vertical_padding);
    SetSpinRange(IDC_HORIZONTAL_PADDING_SPIN, 0, 99);
    SetNumber(IDC_HORIZONTAL_PADDING, m_settings.horizontal_padding);
    SetSpinRange(IDC_SHADOW_OFFSET_SPIN, 0, 99);
    SetNumber(IDC_SHADOW_OFFSET, m_settings.shadow_offset);
    SetSpinRange(IDC_FADE_HEIGHT_SPIN, 0, 999);
    SetNumber(IDC_FADE_HEIGHT, m_settings.fade_height);
    SetCheck(IDC_SCROLL_SYNCED, m_settings.scroll_synced);
    SetCheck(IDC_SCROLL_UNSYNCED, m_settings.scroll_unsynced);
    SetCheck(IDC_TRANSPARENT, m_settings.transparent_background);
    SetCheck(IDC_HIGHLIGHT_UNSYNCED, m_settings.highlight_unsynced);
    SetCheck(IDC_DROP_SHADOW, m_settings.drop_shadow);
    SetCheck(IDC_SHADOW_OFFSET_MANUAL, m_settings.shadow_offset_manual);
    SetCheck(IDC_FADING, m_settings.fading);
    SetCheck(IDC_FADE_HEIGHT_MANUAL, m_settings.fade_height_manual);
    SetCheck(IDC_BACKGROUND_IMAGE, m_settings.background_image);
    SetCheck(m_settings.image_from_file ? IDC_IMAGE_FROM_FILE : IDC_IMAGE_COVER_ART, true);
    SetText(IDC_IMAGE_FILE, m_settings.image_file);
    SetCheck(IDC_KEEP_ASPECT, m_settings.keep_aspect);
    SetCheck(IDC_USE_DUI_COLOURS, m_settings.use_dui_colours);
    // This reads the check boxes, not the record, so it has to follow the SetCheck calls.
    EnableDependents();
}

// A manual value needs both its feature and its manual box checked. With the shadow off, the
// offset is greyed out even if its manual box is checked, and that check is kept for when the
// shadow comes back.
void dialog_page_display::EnableDependents() {
    Enable(IDC_BACKGROUND_COLOUR, !Checked(IDC_TRANSPARENT));
    bool shadow = Checked(IDC_DROP_SHADOW);
    Enable(IDC_SHADOW_OFFSET_MANUAL, shadow);
    for (int id : {IDC_SHADOW_OFFSET, IDC_SHADOW_OFFSET_SPIN}) Enable(id, shadow && Checked(IDC_SHADOW_OFFSET_MANUAL));
    bool fading = Checked(IDC_FADING);
    Enable(IDC_FADE_HEIGHT_MANUAL, fading);
    for (int id : {IDC_FADE_HEIGHT, IDC_FADE_HEIGHT_SPIN}) Enable(id, fading && Checked(IDC_FADE_HEIGHT_MANUAL));
    bool image = Checked(IDC_BACKGROUND_IMAGE);
    for (int id : {IDC_IMAGE_COVER_ART, IDC_IMAGE_FROM_FILE, IDC_IMAGE_FILE, IDC_IMAGE_SELECT, IDC_KEEP_ASPECT})
        Enable(id, image);
}

void dialog_page_display::ChooseColour(COLORREF& colour, bool restyle) {
    // The dialog works on a copy, so cancelling leaves the stored colour alone and refreshes
    // nothing.
    COLORREF chosen = colour;
    if (!ChooseColorDialog(hwnd, chosen, 0)) return;
    colour = chosen;
    if (restyle) Restyle();
    else Relayout();
}

bool dialog_page_display::OnButton(int id) {
    switch (id) {
    case IDC_LYRIC_FONT: {
        LOGFONTW font = m_settings.lyric_font;
        if (ChooseFontDialog(hwnd, font)) {
            m_settings.lyric_font = font;
            Restyle();
        }
        return true;
    }
    case IDC_HIGHLIGHT_COLOUR: ChooseColour(m_settings.highlight_colour, false); return true;
    case IDC_NORMAL_COLOUR: ChooseColour(m_settings.normal_colour, false); return true;
    case IDC_BACKGROUND_COLOUR: ChooseColour(m_settings.background_colour, true); return true;
    case IDC_IMAGE_SELECT: {
        wpf::CFileDialog dialog(true, hwnd, kImageFilter, m_settings.image_file.c_str(), nullptr);
        if (!dialog.DoModal()) return true;
        std::wstring path;
        dialog.GetPathName(path);
        // The record is set before the edit, so it already holds the new path when the edit's
        // notification arrives.
        m_settings.image_file = path;
        SetText(IDC_IMAGE_FILE, path);  // its EN_CHANGE relays out
        return true;
    }
    }
    return false;
}

// Cases that return at once change no other control. Those that break go on to EnableDependents
// and Relayout, and an unknown id returns false so that OnCommand can report it as not handled.
bool dialog_page_display::OnCheck(int id) {
    bool on = Checked(id);
    switch (id) {
    case IDC_SCROLL_SYNCED: m_settings.scroll_synced = on; RestartTimer(); return true;
    case IDC_SCROLL_UNSYNCED: m_settings.scroll_unsynced = on; RestartTimer(); return true;
    case IDC_HIGHLIGHT_UNSYNCED: m_settings.highlight_unsynced = on; return true;
    case IDC_USE_DUI_COLOURS: m_settings.use_dui_colours = on; Restyle(); return true;
    case IDC_TRANSPARENT:
        m_settings.transparent_background = on;
        if (on) {
            m_settings.edge_style = kEdgeNone;
            // Setting the index by code raises no CBN_SELCHANGE, so record and combo box are both
            // changed here.
            SetComboIndex(IDC_EDGE_STYLE, kEdgeNone);
        }
        break;
    case IDC_DROP_SHADOW: m_settings.drop_shadow = on; break;
    case IDC_SHADOW_OFFSET_MANUAL: m_settings.shadow_offset_manual = on; break;
    case IDC_FADING: m_settings.fading = on; break;
    case IDC_FADE_HEIGHT_MANUAL: m_settings.fade_height_manual = on; break;
    case IDC_BACKGROUND_IMAGE: m_settings.background_image = on; break;
    case IDC_IMAGE_COVER_ART:
    // Either radio button leads here and the file button is read, so a click on the cover art
    // button stores false.
    case IDC_IMAGE_FROM_FILE: m_settings.image_from_file = Checked(IDC_IMAGE_FROM_FILE); break;
    case IDC_KEEP_ASPECT: m_settings.keep_aspect = on; break;
    default: return false;
    }
    EnableDependents();
    Relayout();
    return true;
}

// Line padding, shadow offset and fade height keep whatever GetDlgItemInt gives (0 for a non-number).
bool dialog_page_display::OnNumber(int id) {
    int number;
    bool ok = ReadNumber(id, number);
    switch (id) {
    case IDC_LINE_PADDING: m_settings.line_padding = number; Restyle(); return true;
    case IDC_SHADOW_OFFSET: m_settings.shadow_offset = number; Restyle(); return true;
    case IDC_FADE_HEIGHT: m_settings.fade_height = number; Restyle(); return true;
    case IDC_VERTICAL_PADDING:
    case IDC_HORIZONTAL_PADDING:
        // An emptied or non-numeric padding keeps the stored value. Typing 150 stores 99, while
        // the edit goes on showing 150 until it loses the focus.
        if (!ok) return true;
        (id == IDC_VERTICAL_PADDING ? m_settings.vertical_padding : m_settings.horizontal_padding) = std::min(number, 99);
        Relayout();
        return true;
    // This edit holds a path, not a number; it is handled here because OnCommand sends each
    // EN_CHANGE to this method.
    case IDC_IMAGE_FILE: m_settings.image_file = Text(id); Relayout(); return true;
    }
    return false;
}

bool dialog_page_display::OnCommand(int id, int code) {
    if (code == EN_CHANGE) return OnNumber(id);
    // The stored padding is written back only when the edit is left, so typing is not disturbed
    // halfway.
    if (code == EN_KILLFOCUS && (id == IDC_VERTICAL_PADDING || id == IDC_HORIZONTAL_PADDING)) {
        ShowStoredNumber(id, id == IDC_VERTICAL_PADDING ? m_settings.vertical_padding : m_settings.horizontal_padding);
        return true;
    }
    if (code == CBN_SELCHANGE) {
        if (id == IDC_ALIGNMENT) {
            // ComboIndex can be -1 when nothing is selected, which becomes the first entry.
            m_settings.alignment = std::max(ComboIndex(id), 0);
            Relayout();
        } else if (id == IDC_EDGE_STYLE) {
            // While the background is transparent a chosen edge is undone at once, and the record
            // is not touched.
            if (Checked(IDC_TRANSPARENT)) {
                SetComboIndex(id, kEdgeNone);
                return true;
            }
            m_settings.edge_style = std::max(ComboIndex(id), 0);
            Restyle();
        }
        return true;
    }
    if (code != BN_CLICKED) return false;
    return OnButton(id) || OnCheck(id);
}
