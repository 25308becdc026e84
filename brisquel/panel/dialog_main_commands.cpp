// The lyrics window's commands. Only the offset reset (also the double click) is here so far; the context
// menu and the other commands come with the menus.
#include "panel/dialog_main.h"

void dialog_main::OnCommand(int command) {
    switch (command) {
    case lyric_command_reset_offset: {
        if (m_sheet.lines.empty() || !m_sheet.synced) return;
        m_sheet.offset = 0;
        m_lyric.text = m_sheet.ToText(true);
        if (m_job) m_job->SetResultText(m_lyric.text);
        std::wstring text = m_lyric.text;
        m_sheet.Parse(text);
        Publish();
        return;
    }
    default:
        return;
    }
}

void dialog_main::ShowContextMenu(int, int) {}
