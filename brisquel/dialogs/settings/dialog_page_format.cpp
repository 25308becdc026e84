/*
 * Edits the fallback script and its font, and makes colour codes to paste into the script. The
 * script is stored as UTF-8 and shown as UTF-16, so it is converted on each way.
 */
#include "dialogs/settings/dialog_page_format.h"
#include "config/lyric_config.h"
#include "wpf/helpers/common_dialogs.h"
#include "fb/core.h"
#include <cwchar>

std::wstring dialog_page_format::ColourCode(COLORREF colour) {
    wchar_t code[16];
    // COLORREF holds blue in the high byte and red in the low one, so pure red gives 0000FF, not
    // FF0000. The mask drops the top byte, which keeps the code at six digits.
    swprintf(code, 16, L"\x03%06X\x03", (unsigned)(colour & 0xFFFFFF));
    return code;
}

void dialog_page_format::OnInit() {
    SetText(IDC_FALLBACK_SCRIPT, fb_utf16(m_settings.fallback_script));
}

bool dialog_page_format::OnCommand(int id, int code) {
    switch (id) {
    case IDC_FALLBACK_SCRIPT:
        if (code != EN_CHANGE) return false;
        m_settings.fallback_script = fb_utf8(Text(id));
        Relayout();
        return true;
    case IDC_COLOUR_CODE_PICK: {
        // The picker starts at black, and its result goes only to the code box, not into the
        // script or the settings.
        COLORREF colour = 0;
        if (ChooseColorDialog(hwnd, colour, 0)) SetText(IDC_COLOUR_CODE, ColourCode(colour));
        return true;
    }
    case IDC_FALLBACK_FONT: {
        LOGFONTW font = m_settings.fallback_font;
        if (ChooseFontDialog(hwnd, font)) {
            m_settings.fallback_font = font;
            Restyle();
        }
        return true;
    }
    case IDC_FALLBACK_SELECT_ALL:
        SetFocus(GetDlgItem(hwnd, IDC_FALLBACK_SCRIPT));
        SendItemMessage(IDC_FALLBACK_SCRIPT, EM_SETSEL, 0, -1);
        return true;
    case IDC_FALLBACK_RESET:
        m_settings.fallback_script = kDefaultFallbackScript;
        SetText(IDC_FALLBACK_SCRIPT, fb_utf16(m_settings.fallback_script));  // a multi-line edit does not notify
        Relayout();
        return true;
    }
    return false;
}
