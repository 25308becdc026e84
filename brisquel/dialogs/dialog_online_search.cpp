/*
 * Runs a manual lyrics search as a chain of messages between the dialog and its own job. OnSearch
 * starts the query, OnSearchDone asks for the first candidate, and each OnResultReady adds a row
 * and asks for the next until RequestNext says that none is coming. The two buttons stay disabled
 * along that chain, since both need the job. OnDownload then saves the candidate of the focused
 * row and may hand it to the panel. The job lives from OnInitDialog to OnDestroy.
 */
#include "dialogs/dialog_online_search.h"
#include "dialogs/window_placement.h"
#include "base/title_format.h"
#include "config/lyric_config.h"
#include "online/lyrics_db.h"
#include "search/lyric_loader.h"
#include "search/lyric_messages.h"
#include "wpf/helpers/file_names.h"
#include "wpf/helpers/window_text.h"
#include "fb/ui.h"
#include <commctrl.h>
#include "wpf/helpers/list_columns.h"

namespace {
// The position is the sub-item number used in OnResultReady and the index into the stored column
// widths, so a changed order has to be carried through to both.
const wchar_t* const kColumns[7] = {L"Title", L"Artist", L"Album", L"LRC", L"Rating", L"Source", L"File"};
constexpr int kTries = 101;  // one call and 100 more, 5 ms apart, while the job is busy

// Values other than 0, 1 and 2 show as "-"; OnInitDialog passes -1 to measure that text as well.
const wchar_t* Rating(int quality) {
    switch (quality) {
    case 0: return L"Bad";
    case 1: return L"Medium";
    case 2: return L"Good";
    }
    return L"-";
}

const wchar_t* Synced(bool synced) { return synced ? L"Yes" : L"No"; }

}  // namespace

// The job is not made here because it needs the dialog's window, which exists only from
// OnInitDialog on.
dialog_online_search::dialog_online_search(HWND panel, const metadb_handle_ptr& track, lyric_config& settings,
                                           lyric_result_holder& panel_holder)
    : m_track(track), m_panel(panel), m_holder(&settings), m_settings(settings), m_panel_holder(panel_holder),
      m_layout(kOnlineSearchLayout, 12, kResizableDialogMinWidth, kResizableDialogMinHeight) {}

dialog_online_search::~dialog_online_search() {
    if (m_job) ReleaseLoader(m_job);
}

INT_PTR dialog_online_search::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    // The layout sees each message first, and one that it reports as handled does not reach the
    // routing below.
    if (m_layout.HandleMessage(hwnd, message, wparam, lparam)) return TRUE;
    return dialog_routes::HandleMessage(message, wparam, lparam);
}

bool dialog_online_search::OnInitDialog() {
    m_open = true;
    uint32_t request = 0;
    m_job = new lyric_loader(hwnd, m_settings, &request, &m_holder, true);
    // The job's constructor gets the address of request, so the number can be passed on only after
    // the job is made.
    m_holder.SetRequest(request);
    RestorePlacement(hwnd, m_settings.search_dialog_placement);
    RegisterModeless(true);
    SetTexts();
    std::wstring artist, title;
    FormatTrack(artist, m_track, m_settings.search_artist_pattern.c_str());
    FormatTrack(title, m_track, m_settings.search_title_pattern.c_str());
    SetDlgItemTextW(hwnd, IDC_SEARCH_ARTIST, artist.c_str());
    SetDlgItemTextW(hwnd, IDC_SEARCH_TITLE, title.c_str());
    SetStatus(L"");
    SetDlgItemTextW(hwnd, IDC_SEARCH_SAVE_FORMAT, m_settings.save_name_pattern.c_str());
    // The edit's EN_CHANGE is held back while the dialog fills, so the preview has to be drawn
    // here.
    ShowPreview();
    // Lyrics saved to the tag need no file name, so the name pattern and its preview are greyed
    // out.
    if (m_settings.save_scheme == lyric_save_tag)
        for (int id : {IDC_SEARCH_SAVE_FORMAT_LABEL, IDC_SEARCH_SAVE_FORMAT, IDC_SEARCH_PREVIEW_LABEL, IDC_SEARCH_PREVIEW})
            EnableWindow(GetDlgItem(hwnd, id), FALSE);
    CheckDlgButton(hwnd, IDC_SEARCH_CLOSE_ON_DOWNLOAD, m_settings.close_after_download ? BST_CHECKED : BST_UNCHECKED);
    EnableWindow(GetDlgItem(hwnd, IDOK), FALSE);
    m_list.hwnd = GetDlgItem(hwnd, IDC_SEARCH_RESULTS);
    // The same value as mask and style switches full-row selection on and leaves the other
    // extended styles alone.
    SendMessageW(m_list.hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    for (int i = 0; i < 7; i++) {
        LVCOLUMNW c = {};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        c.pszText = const_cast<wchar_t*>(kColumns[i]);
        c.cx = m_settings.search_column_widths[i];
        c.iSubItem = i;
        SendMessageW(m_list.hwnd, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&c));
        // The short columns' values are known: they show whole ("..." is no answer).
        if (i == 3)
            WidenColumnToFit(m_list.hwnd, i, kColumns[i], {Synced(true), Synced(false)});
        else if (i == 4)
            WidenColumnToFit(m_list.hwnd, i, kColumns[i], {Rating(0), Rating(1), Rating(2), Rating(-1)});
        else
            WidenColumnToFit(m_list.hwnd, i, kColumns[i]);
    }
    SetFocus(m_list.hwnd);
    return false;  // the focus stays on the list
}

void dialog_online_search::SetTexts() {
    SetWindowTextW(hwnd, L"Online search");
    static const struct { int id; const wchar_t* text; } texts[] = {
        {IDC_SEARCH_ARTIST_LABEL, L"Artist:"}, {IDC_SEARCH_TITLE_LABEL, L"Title:"}, {IDC_SEARCH_START, L"&Search"},
        {IDC_SEARCH_SAVE_GROUP, L"Save Options"}, {IDC_SEARCH_SAVE_FORMAT_LABEL, L"Save format:"},
        {IDC_SEARCH_PREVIEW_LABEL, L"Preview:"}, {IDC_SEARCH_CLOSE_ON_DOWNLOAD, L"Close when download success"},
        {IDOK, L"&Download"}, {IDCANCEL, L"&Close"},
    };
    for (const auto& t : texts) SetDlgItemTextW(hwnd, t.id, t.text);
}

void dialog_online_search::ShowPreview() {
    std::wstring preview;
    // Only a formatted, non-empty name is cleaned up; otherwise the preview is emptied or stays
    // empty.
    if (FormatTrack(preview, m_track, m_settings.save_name_pattern.c_str()) && !preview.empty())
        ReplaceInvalidFileNameChars(preview, L'_');
    SetDlgItemTextW(hwnd, IDC_SEARCH_PREVIEW, preview.c_str());
}

void dialog_online_search::EnableButtons(bool on) {
    EnableWindow(GetDlgItem(hwnd, IDOK), on);
    EnableWindow(GetDlgItem(hwnd, IDC_SEARCH_START), on);
}

void dialog_online_search::SetStatus(const std::wstring& text) { SetDlgItemTextW(hwnd, IDC_SEARCH_STATUS, text.c_str()); }

// List item i and m_rows[i] describe the same candidate, so the two are emptied together.
void dialog_online_search::ClearRows() {
    SendMessageW(m_list.hwnd, LVM_DELETEALLITEMS, 0, 0);
    m_rows.clear();
}

bool dialog_online_search::OnCommand(int id, int code) {
    switch (id) {
    case IDC_SEARCH_START:
        OnSearch();
        return true;
    case IDOK:
        OnDownload();
        return true;
    case IDCANCEL:
        // A modeless dialog is closed with DestroyWindow, not EndDialog; the WM_DESTROY it raises
        // runs OnDestroy.
        DestroyWindow(hwnd);
        return true;
    case IDC_SEARCH_CLOSE_ON_DOWNLOAD:
        m_settings.close_after_download = IsDlgButtonChecked(hwnd, id) == BST_CHECKED;
        return true;
    case IDC_SEARCH_SAVE_FORMAT: {
        if (code != EN_CHANGE) return false;
        std::wstring pattern;
        if (!GetDlgItemTextString(pattern, hwnd, id)) return true;  // an emptied edit keeps the pattern
        m_settings.save_name_pattern = pattern;
        ShowPreview();
        return true;
    }
    }
    return false;
}

INT_PTR dialog_online_search::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_LYRIC_SEARCH_DONE:
        OnSearchDone((size_t)wparam);
        return TRUE;
    case WM_LYRIC_RESULT_READY:
        OnResultReady();
        return TRUE;
    case WM_NOTIFY: {
        auto* n = reinterpret_cast<const NMITEMACTIVATE*>(lparam);
        // iItem is read only after id and code show that the list sent the notification, and it is
        // -1 for a double-click beside the rows. A double-click on a row takes the same way as
        // "&Download".
        if (n->hdr.idFrom == IDC_SEARCH_RESULTS && n->hdr.code == NM_DBLCLK && n->iItem >= 0)
            SendMessageW(hwnd, WM_COMMAND, IDOK, 0);
        return FALSE;
    }
    }
    return FALSE;
}

void dialog_online_search::OnSearch() {
    std::wstring artist, title;
    GetDlgItemTextString(artist, hwnd, IDC_SEARCH_ARTIST);
    // A title is required, while the artist may be left empty.
    if (!GetDlgItemTextString(title, hwnd, IDC_SEARCH_TITLE)) {
        SetFocus(GetDlgItem(hwnd, IDC_SEARCH_TITLE));
        return;
    }
    ClearRows();
    EnableButtons(false);
    SetStatus(L"Searching for lyrics...");
    for (int i = 0; i < kTries; i++) {
        // Once the job has taken the query, the buttons stay disabled until OnSearchDone or
        // OnResultReady enables them again.
        if (m_job->SearchQuery(m_track, true, title, artist, L"")) return;
        Sleep(5);
    }
}

bool dialog_online_search::RequestNext() {
    for (int i = 0; i < kTries; i++) {
        bool delivered = false;
        // The return value tells whether the job took the call, delivered whether a candidate will
        // follow. Only a refused call is tried again, which can hold the dialog's thread for about
        // half a second (101 times 5 ms).
        if (m_job->NextResult(m_track, false, &delivered)) return delivered;
        Sleep(5);
    }
    return false;
}

void dialog_online_search::OnSearchDone(size_t count) {
    ClearRows();
    m_delivered = 0;
    // On success nothing is enabled here, because the first WM_LYRIC_RESULT_READY carries the
    // chain on.
    if (count == 0 || !RequestNext()) {
        SetStatus(L"Found nothing.");
        EnableWindow(GetDlgItem(hwnd, IDOK), FALSE);
        EnableWindow(GetDlgItem(hwnd, IDC_SEARCH_START), TRUE);
    }
}

void dialog_online_search::OnResultReady() {
    lyric_data candidate = m_holder.GetResult();
    candidate.settings = &m_settings;
    // Other kinds get no row but still count as delivered: of three candidates with one not
    // online, the status ends at "Results: 2" and m_delivered at 3.
    if (candidate.kind == lyric_kind_online) {
        m_rows.push_back({candidate.source, candidate.path});
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        // The entry is already in m_rows, so the first row gets item 0 and the numbers of list and
        // vector stay equal, as OnDownload needs.
        item.iItem = (int)m_rows.size() - 1;
        item.pszText = const_cast<wchar_t*>(candidate.title.c_str());
        int row = (int)SendMessageW(m_list.hwnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        SetListViewItemText(m_list.hwnd, row, 1, candidate.artist);
        SetListViewItemText(m_list.hwnd, row, 2, candidate.album);
        SetListViewItemText(m_list.hwnd, row, 3, Synced(candidate.synced));
        SetListViewItemText(m_list.hwnd, row, 4, Rating(candidate.quality));
        SetListViewItemText(m_list.hwnd, row, 5, candidate.source ? candidate.source->GetName() : L"");
        SetListViewItemText(m_list.hwnd, row, 6, candidate.path);
        SetFocus(m_list.hwnd);
        // The first row is focused as well as selected because OnDownload goes by the focus.
        if (m_delivered == 0) {
            LVITEMW state = {};
            state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessageW(m_list.hwnd, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
        }
    }
    SetStatus(L"Results: " + std::to_wstring(m_rows.size()));
    m_delivered++;
    // The next candidate is requested only after this one is listed; when none follows, the search
    // is over and the buttons come back.
    if (!RequestNext()) EnableButtons(true);
}

// The index holds only until the job reorders its list: a candidate at 4 before saving can be at 0
// afterwards. It is therefore looked up again after each save.
int dialog_online_search::FindCandidate(const row& r) const {
    const lyric_data_list& candidates = m_job->Candidates();
    for (size_t i = 0; i < candidates.size(); i++)
        if (candidates[i].kind == lyric_kind_online && candidates[i].source == r.source && candidates[i].path == r.path)
            return (int)i;
    return -1;
}

void dialog_online_search::OnDownload() {
    // Without a focused item this gives -1, and the method returns before it changes the status or
    // the buttons.
    int focused = (int)SendMessageW(m_list.hwnd, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_FOCUSED);
    if (focused < 0 || (size_t)focused >= m_rows.size()) return;
    EnableButtons(false);
    SetStatus(L"Downloading lyrics...");
    const row chosen = m_rows[focused];
    // A busy job's list is not searched; -1 takes the same way out as a candidate that is gone.
    int index = m_job->IsBusy() ? -1 : FindCandidate(chosen);
    if (index < 0 || !m_job->SaveResult(MapSaveMode(m_settings.save_scheme), m_track, (size_t)index)) {
        SetStatus(L"Download failed.");
        EnableButtons(true);
        return;
    }
    SetStatus(L"Download success.");
    // Saving ranks the saved candidate first: it is found again by what the row names. The panel shows it
    // only while the dialog's track still plays; another track's panel is left alone.
    index = FindCandidate(chosen);
    metadb_handle_ptr playing;
    // If the player cannot be asked, playing stays empty and only the panel update is skipped; the
    // lyric is already saved.
    try {
        standard_api_create_t<playback_control>()->get_now_playing(playing);
    } catch (...) {
    }
    if (index >= 0 && playing.is_valid() && playing.get_ptr() == m_track.get_ptr()) {
        // The message carries no data, so the panel's holder must have the candidate before it is
        // sent.
        m_panel_holder.Replace(m_job->Candidates()[index]);
        SendMessageW(m_panel, WM_LYRIC_DISPLAY_RESULT, 0, 0);
    }
    EnableButtons(true);
    // This comes last because OnDestroy runs inside the call and releases the job.
    if (m_settings.close_after_download) DestroyWindow(hwnd);
}

void dialog_online_search::OnDestroy() {
    m_open = false;
    if (m_job) ReleaseLoader(m_job);
    RegisterModeless(false);
    // The child controls still exist during the parent's WM_DESTROY, so placement and column
    // widths can be read here.
    StorePlacement(hwnd, m_settings.search_dialog_placement);
    for (int i = 0; i < 7; i++)
        m_settings.search_column_widths[i] = (int)SendMessageW(m_list.hwnd, LVM_GETCOLUMNWIDTH, i, 0);
}

// The player routes its keyboard navigation (Tab, Enter, Escape) to the dialogs it knows.
void dialog_online_search::RegisterModeless(bool add) {
    service_ptr_t<modeless_dialog_manager> manager;
    // Without this service the dialog still opens and only goes unregistered.
    if (!try_api_create_t(manager)) return;
    if (add) manager->add(hwnd);
    else manager->remove(hwnd);
}
