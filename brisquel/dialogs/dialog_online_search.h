// "Online search": the online sources searched by hand for the track that played when the dialog opened,
// on a search job of the dialog's own. Every online candidate is listed in the job's order while their
// texts are fetched one after another; the chosen one is saved by the save scheme and, while its track
// still plays, shown in the panel that opened the dialog. Modeless; the panel owns the object.
#pragma once
#include "wpf/dialog.h"
#include "wpf/list_controls.h"
#include "res/resource.h"
#include "dialogs/dialog_routes.h"
#include "search/lyric_data.h"
#include "wpf/helpers/dialog_layout.h"
#include "fb/services.h"
#include <vector>

class lyric_config;
class lyric_loader;

class dialog_online_search : public dialog_routes<wpf::CDialogSimple<IDD_ONLINE_SEARCH>> {
public:
    dialog_online_search(HWND panel, const metadb_handle_ptr& track, lyric_config& settings,
                         lyric_result_holder& panel_holder);
    ~dialog_online_search() override;
    INT_PTR HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

    // What a row names in the job: the candidate's source and address, which stay when saving reorders the
    // job's list.
    struct row {
        const lyrics_db* source;
        std::wstring path;
    };
    const std::vector<row>& Rows() const { return m_rows; }
    // The window exists (from creation to its WM_DESTROY).
    bool IsOpen() const { return m_open; }

private:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    INT_PTR OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
    void OnDestroy() override;
    void SetTexts();
    void ShowPreview();
    void OnSearch();
    void OnSearchDone(size_t count);
    void OnResultReady();
    // Asks the job for the next candidate (retrying while it is busy); false when none comes.
    bool RequestNext();
    void OnDownload();
    void EnableButtons(bool on);
    void SetStatus(const std::wstring& text);
    int FindCandidate(const row& r) const;
    void ClearRows();
    void RegisterModeless(bool add);

    wpf::CListView m_list;
    metadb_handle_ptr m_track;
    HWND m_panel;
    std::vector<row> m_rows;
    lyric_loader* m_job = nullptr;
    lyric_result_holder m_holder;
    int m_delivered = 0;
    lyric_config& m_settings;
    lyric_result_holder& m_panel_holder;
    DialogLayout m_layout;
    bool m_open = false;
};
