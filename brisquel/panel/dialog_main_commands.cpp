// The lyrics window's commands and its context menu, built from the one command table.
#include "panel/dialog_main.h"
#include "panel/external_editor.h"
#include "panel/lyric_command_table.h"
#include "dialogs/dialog_codepage.h"
#include "dialogs/dialog_lyrics_info.h"
#include "dialogs/dialog_offset_adjust.h"
#include "dialogs/dialog_online_search.h"
#include "dialogs/settings/dialog_config.h"
#include "store/association_store.h"
#include "wpf/helpers/clipboard.h"
#include "wpf/helpers/common_dialogs.h"
#include "wpf/helpers/shell.h"
#include "fb/menus.h"

namespace {
// ShowContextMenu hands this number to the player as the base of its menu ids, so a chosen 31 is
// the player's item 0 and 33 its item 2.
constexpr int kFirstPlayerItem = 31;
// Label and pattern each end in a null; the literal's own terminator adds the second null that
// closes the list for the file dialog.
const wchar_t kLyricFileFilter[] = L"Lyrics files (*.lrc8;*.lrc;*.txt)\0*.lrc8;*.lrc;*.txt\0";

// Whether a path the player's filesystem serves exists; errors count as absent.
bool PathExists(const char* path) {
    try {
        abort_callback_impl abort;
        return filesystem::g_exists(path, abort);
    } catch (...) {
        return false;
    }
}

// A stream's or a remote file's existence would be asked over the network on the main thread: such a
// track is taken as it is.
bool TrackMayBeUsed(const metadb_handle_ptr& track) {
    service_ptr_t<filesystem> fs;
    const char* path = track->get_path();
    // The order matters: without a filesystem for the path, fs is not filled in, and the short
    // circuit keeps is_remote from being called on it.
    if (!filesystem::g_get_interface(fs, path) || fs->is_remote(path)) return true;
    return PathExists(path);
}

// Associations are stored and switched under this string, so both commands must build it here to
// name the same track. A path with no display form is used raw.
std::wstring DisplayPath(const metadb_handle_ptr& track) {
    string8 display;
    if (!filesystem::g_get_display_path(track->get_path(), display)) display = track->get_path();
    return fb_utf16(display);
}

// The command number doubles as the menu id. The command must have an entry in the table, because
// the lookup's result is used without a check.
void AppendItem(HMENU menu, int command, bool enabled) {
    AppendMenuW(menu, MF_STRING | (enabled ? 0 : MF_GRAYED), command, FindLyricCommand(command)->menu_text);
}
}  // namespace

// The position is in screen coordinates; -1, -1 is the pair Windows sends with WM_CONTEXTMENU when
// the menu is asked for from the keyboard.
void dialog_main::ShowContextMenu(int x, int y) {
    if (x == -1 && y == -1) {
        // From the keyboard: at the window's top-left corner rather than the screen's.
        POINT corner{0, 0};
        ClientToScreen(hwnd, &corner);
        x = corner.x;
        y = corner.y;
    }
    HMENU menu = BuildContextMenu();
    // The player's own context menu of the playing track, its items numbered from 31 up.
    service_ptr_t<contextmenu_manager> manager;
    // The manager is created only when there is a track, and the test after the menu closes relies
    // on it being null otherwise.
    if (m_track.is_valid() && try_api_create_t(manager)) {
        manager->init_context(metadb_handle_list{m_track}, 0);
        HMENU now_playing = CreatePopupMenu();
        manager->win32_build_menu(now_playing, kFirstPlayerItem);
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        // Attached as a popup, this menu is destroyed along with its parent, so it needs no
        // DestroyMenu of its own.
        AppendMenuW(menu, MF_POPUP, (UINT_PTR)now_playing, L"Now playing");
    }
    // TPM_RETURNCMD returns the chosen id, or 0 when the menu is dismissed, instead of posting
    // WM_COMMAND.
    int chosen = (int)TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, x, y, 0, hwnd, nullptr);
    DestroyMenu(menu);
    // Ids 1 to 29 are the window's own and those from 31 up are the player's; 0 and 30 match
    // neither branch and do nothing.
    if (chosen > 0 && chosen < 30) OnCommand(chosen);
    else if (chosen >= kFirstPlayerItem && manager.is_valid()) manager->execute_by_id((unsigned)(chosen - kFirstPlayerItem));
}

// The menu is built from the track, sheet, lyric and settings alone and changes none of them. The
// submenus belong to the returned menu, so destroying that one handle frees them all.
HMENU dialog_main::BuildContextMenu() {
    bool track = m_track.is_valid();
    bool lyric = track && !m_sheet.lines.empty();
    bool synced_lyric = lyric && m_lyric.synced;
    HMENU menu = CreatePopupMenu();
    AppendItem(menu, lyric_command_next_lyrics, true);
    AppendItem(menu, lyric_command_save, lyric);
    AppendItem(menu, lyric_command_save_to_tag, lyric);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendItem(menu, lyric_command_settings, true);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    for (int command : {lyric_command_online_search, lyric_command_reload, lyric_command_about_lyrics})
        AppendItem(menu, command, track);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    HMENU align = CreatePopupMenu();
    // The loop needs the five align commands to be consecutive numbers, in the order the alignment
    // setting counts them.
    for (int command = lyric_command_align_left; command <= lyric_command_align_right; command++)
        AppendItem(align, command, true);
    // The setting is an offset from the first align command, so alignment 2 puts the radio mark on
    // the third item.
    CheckMenuRadioItem(align, lyric_command_align_left, lyric_command_align_right,
                       lyric_command_align_left + m_settings.alignment, MF_BYCOMMAND);
    AppendMenuW(menu, MF_POPUP, (UINT_PTR)align, L"Align");
    HMENU colour = CreatePopupMenu();
    for (int command = lyric_command_color_highlight; command <= lyric_command_color_reset; command++)
        AppendItem(colour, command, true);
    AppendMenuW(menu, MF_POPUP, (UINT_PTR)colour, L"Color");
    AppendItem(menu, lyric_command_font, true);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    HMENU copy = CreatePopupMenu();
    AppendItem(copy, lyric_command_copy_with_stamp, m_sheet.synced);
    AppendItem(copy, lyric_command_copy_without_stamp, true);
    AppendMenuW(menu, MF_POPUP | (synced_lyric ? 0 : MF_GRAYED), (UINT_PTR)copy, L"Copy lyrics");
    HMENU association = CreatePopupMenu();
    for (int command : {lyric_command_associate, lyric_command_disable_association, lyric_command_enable_association})
        AppendItem(association, command, true);
    AppendMenuW(menu, MF_POPUP | (track ? 0 : MF_GRAYED), (UINT_PTR)association, L"Lyrics association");
    // The offset items are left out rather than greyed when no synced lyric is on show.
    if (synced_lyric) {
        AppendItem(menu, lyric_command_adjust_offset, true);
        AppendItem(menu, lyric_command_reset_offset, true);
    }
    AppendItem(menu, lyric_command_codepage, true);
    bool from_file = m_lyric.kind == lyric_kind_association || m_lyric.kind == lyric_kind_local_file;
    // A tag needs no editor command because it opens in the player's properties dialog; a lyric
    // file can only be edited once an editor is configured.
    AppendItem(menu, lyric_command_external_editor,
               m_lyric.kind == lyric_kind_tag || (from_file && !m_settings.editor_command.empty()));
    AppendItem(menu, lyric_command_open_location, from_file);
    return menu;
}

// Several cases test for a track again, since a greyed menu item does not stop a direct call.
void dialog_main::OnCommand(int command) {
    const bool track = m_track.is_valid();
    switch (command) {
    case lyric_command_settings: {
        dialog_config sheet(&m_settings, hwnd);
        sheet.Run();
        return;
    }
    case lyric_command_reload:
        if (track) StartSearch(true);
        return;
    case lyric_command_align_left:
    case lyric_command_align_center:
    case lyric_command_align_center_left:
    case lyric_command_align_center_right:
    case lyric_command_align_right:
        // Counted from the left command, so the centre-right command, three further on, stores 3,
        // the value the menu's radio mark is worked out from.
        m_settings.alignment = command - lyric_command_align_left;
        RefreshDisplay();
        return;
    case lyric_command_color_highlight:
    case lyric_command_color_normal:
    case lyric_command_color_background: {
        COLORREF& colour = command == lyric_command_color_highlight ? m_settings.highlight_colour
                           : command == lyric_command_color_normal  ? m_settings.normal_colour
                                                                    : m_settings.background_colour;
        // The dialog edits a copy, so cancelling leaves the setting as it was.
        COLORREF chosen = colour;
        if (!ChooseColorDialog(hwnd, chosen, 0)) return;
        colour = chosen;
        // The display keeps a brush made from the background colour, whereas the two text colours
        // are read from the settings whenever they are asked for; hence the heavier call for the
        // background.
        if (command == lyric_command_color_background) ApplyStyle();
        else RefreshDisplay();
        return;
    }
    case lyric_command_color_reset:
        // A COLORREF is laid out as 0x00BBGGRR: black for the highlight, a green of 115 for normal
        // text, white behind them.
        m_settings.highlight_colour = 0x000000;
        m_settings.normal_colour = 0x007300;
        m_settings.background_colour = 0xFFFFFF;
        ApplyStyle();
        return;
    case lyric_command_font: {
        LOGFONTW font = m_settings.lyric_font;
        if (!ChooseFontDialog(hwnd, font)) return;
        m_settings.lyric_font = font;
        ApplyStyle();
        return;
    }
    case lyric_command_copy_with_stamp:
    case lyric_command_copy_without_stamp: {
        const std::wstring& text = m_sheet.ToText(command == lyric_command_copy_with_stamp);
        // The added one counts the terminating null.
        CopyTextToClipboard(hwnd, text.c_str(), text.size() + 1);
        return;
    }
    case lyric_command_save_to_tag:
        if (track && m_job) m_job->SaveCurrentToTag(m_track);
        return;
    case lyric_command_save:
        // The job saves its own current result, not m_sheet, so a change made to the sheet has to
        // reach it through SetResultText first.
        if (track && m_job) m_job->SaveCurrent(MapSaveMode(m_settings.save_scheme), m_track);
        return;
    case lyric_command_next_lyrics:
        if (track && m_job) m_job->NextResult(m_track, true);
        return;
    case lyric_command_associate: {
        if (!track || !TrackMayBeUsed(m_track)) return;
        std::wstring file;
        if (!ChooseOpenFile(file, hwnd, kLyricFileFilter, nullptr, nullptr)) return;
        // Tracks inside one container file share a path, so the subsong index is needed to tell
        // them apart.
        AddAssociation(DisplayPath(m_track), file, m_track->get_subsong_index());
        StartSearch(true);
        return;
    }
    case lyric_command_enable_association:
    case lyric_command_disable_association:
        if (!track || !TrackMayBeUsed(m_track)) return;
        SetAssociationEnabled(DisplayPath(m_track), command == lyric_command_enable_association,
                              m_track->get_subsong_index());
        OnCommand(lyric_command_reload);
        return;
    case lyric_command_adjust_offset: {
        // DoModal runs a message loop of its own, so a new track can arrive while the dialog is
        // open; the key is taken from the request number at the moment of opening.
        dialog_offset_adjust dialog(hwnd, m_sheet, m_settings, lyric_request_key::Of(m_request));
        dialog.DoModal(hwnd);
        return;
    }
    case lyric_command_about_lyrics: {
        dialog_lyrics_info dialog(m_lyric);
        dialog.DoModal(hwnd);
        return;
    }
    case lyric_command_reset_offset: {
        if (m_sheet.lines.empty() || !m_sheet.synced) return;
        // The offset is cleared before ToText runs, so the new text is built from a sheet with no
        // offset. The job receives that text before the sheet is parsed again, which keeps lyric,
        // job and sheet in step.
        m_sheet.offset = 0;
        m_lyric.text = m_sheet.ToText(true);
        if (m_job) m_job->SetResultText(m_lyric.text);
        // Parsing a copy leaves m_lyric.text as the job received it.
        std::wstring text = m_lyric.text;
        m_sheet.Parse(text);
        Publish();
        return;
    }
    case lyric_command_codepage: {
        dialog_codepage dialog(hwnd, m_sheet.ToText(true), m_settings, lyric_request_key::Of(m_request));
        dialog.DoModal(hwnd);
        return;
    }
    case lyric_command_external_editor:
        if (m_lyric.kind == lyric_kind_association || m_lyric.kind == lyric_kind_local_file) {
            RunExternalEditor(m_settings.editor_command, m_lyric.path);
        } else if (m_lyric.kind == lyric_kind_tag && track) {
            // A tag is edited in the player's own properties of the track.
            service_ptr_t<contextmenu_manager> manager;
            if (try_api_create_t(manager))
                manager->run_command(contextmenu_commands::properties, GUID{}, metadb_handle_list{m_track}, GUID{});
        }
        return;
    case lyric_command_online_search:
        // The earlier dialog goes first, so the window has one at most; this happens even when
        // there is no track to search for.
        CloseOnlineSearch(true);
        if (!track) return;
        m_online_search = new dialog_online_search(hwnd, m_track, m_settings, m_holder);
        m_online_search->Create(hwnd);
        return;
    case lyric_command_open_location:
        if (!m_lyric.path.empty() && PathExists(fb_utf8(m_lyric.path).c_str())) ShowInFolder(m_lyric.path.c_str());
        return;
    default:
        return;
    }
}

// The window is destroyed before its object. Without remove the pointer stays set, and a later
// call with remove skips the closed window and deletes the object.
void dialog_main::CloseOnlineSearch(bool remove) {
    if (!m_online_search) return;
    if (m_online_search->IsOpen()) m_online_search->Destroy();
    if (!remove) return;
    delete m_online_search;
    m_online_search = nullptr;
}
