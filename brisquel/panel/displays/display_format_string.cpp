#include "panel/displays/display_format_string.h"
#include "base/title_format.h"
#include "text/string_utils.h"

namespace {
const wchar_t kAlignCode = 0x01;
}

CDisplayFormatString::CDisplayFormatString(HWND window, HDC memory_dc, const RECT* client, const RECT* text,
                                           const metadb_handle_ptr& track, lyric_config* settings)
    : CDisplayBase(window, memory_dc, client, text, settings), m_track(track) {
    CDisplayFormatString::UpdateFont();
    LoadBackgroundImage(track);
}

void CDisplayFormatString::UpdateFont() {
    if (HostColours()) SelectFont(m_settings->dui_font, false, true);
    else SelectFont(DisplayGdi().create_font(&m_settings->fallback_font), true, false);
    MeasureFont();
}

bool CDisplayFormatString::Update() {
    if (GetTickCount() - m_last_formatting >= 1000) {
        m_dirty = false;
        return true;
    }
    const bool dirty = m_dirty;
    m_dirty = false;
    return dirty;
}

// The script's result for the track, its last line always ended (one LF added when it does not end in a
// break already, so a script that ends its lines itself gets no empty line below them); a failed script or
// formatting gives one empty line.
std::wstring CDisplayFormatString::FormatText() {
    string8 out;
    try {
        titleformat_object_ptr script;
        service_ptr_t<titleformat_compiler> compiler = standard_api_create_t<titleformat_compiler>();
        trackinfo_titleformat_hook hook(m_track);
        if (!compiler->compile(script, m_settings->fallback_script.c_str()) || !FormatTrackScript(m_track, &hook, out, script))
            out.clear();
    } catch (const std::exception&) {
        out.clear();
    }
    util::utf8::string_utf16_from_utf8 wide(out);
    std::wstring text(wide.get_ptr(), wide.length());
    if (text.empty() || (text.back() != L'\n' && text.back() != L'\r')) text += L'\n';
    return text;
}

void CDisplayFormatString::DrawText(const std::wstring& text, int y, COLORREF colour) {
    const int top = m_text->top, bottom = m_text->bottom;
    int total = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of(L"\r\n", pos);
        if (end == std::wstring::npos) end = text.size();
        std::wstring_view line(text.data() + pos, end - pos);
        int alignment = align_left;
        if (line.size() >= 3 && line[0] == kAlignCode) {
            alignment = line[1] == L'C' ? align_center : line[1] == L'R' ? align_right : align_left;
            line.remove_prefix(2);
        }
        COLORREF line_colour = colour;
        m_rows.clear();
        WrapLine(line, m_rows, &MeasureCodedTextPrefixes);
        size_t from = 0;
        for (const display_row& row : m_rows) {
            std::wstring_view part = line.substr(from, row.count);
            const int x = AlignX(alignment, row.width);
            if (y + m_line_height >= top && y < bottom) {
                if (m_settings->drop_shadow)
                    DrawCodedText(m_dc, part, x + m_shadow_offset, y + m_shadow_offset, *m_text, kShadowColour, true);
                DrawCodedText(m_dc, part, x, y, *m_text, line_colour, false);
                line_colour = GetTextColor(m_dc);  // a colour set by a code goes on into the line's next row
            }
            from += row.count;
            y += m_line_height;
            total += m_line_height;
        }
        // CR LF and LF CR end one line; CR CR and LF LF two.
        if (end < text.size()) {
            const wchar_t first = text[end++];
            if (end < text.size() && (text[end] == L'\r' || text[end] == L'\n') && text[end] != first) end++;
        }
        pos = end;
    }
    m_total_height = total;
}

int CDisplayFormatString::Draw(bool tick) {
    if (!HasRoom() || !m_track.is_valid()) return DrawEmpty();
    int y = m_text->top - m_scroll;
    const COLORREF colour = HighlightColour();
    SetTextColor(m_dc, colour);
    DrawBackground();
    if (m_total_height > 0 && m_total_height < TextHeight()) y = m_text->top + (TextHeight() - m_total_height) / 2;
    DrawText(FormatText(), y, colour);
    if (m_first_draw) {
        // Once more, now that the height of the text is known, so that it is centred from the first frame.
        m_first_draw = false;
        Draw(tick);
    }
    m_last_formatting = GetTickCount();
    return draw_frame;
}

void CDisplayFormatString::Scroll(int delta, int) {
    int scroll = (delta / -120) * m_line_height + m_scroll;
    if (scroll < 0) scroll = 0;
    else if (m_total_height > TextHeight()) scroll = std::min(scroll, m_total_height - TextHeight());
    else scroll = 0;
    m_scroll = scroll;
    Invalidate();
}
