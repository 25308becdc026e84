// "Edit box": one name/pattern pair of the search patterns or filters, with the pattern's result for a
// sample track as a preview. A new pair needs a name the list does not hold yet (in any letter case).
#pragma once
#include "wpf/dialog.h"
#include "res/resource.h"
#include "config/lyric_config.h"
#include "dialogs/dialog_routes.h"

class dialog_config_editbox : public dialog_routes<wpf::CDialogSimple<IDD_EDIT_BOX>> {
public:
    // pair is changed only by "&OK"; the caller appends a new pair to list after result IDOK.
    dialog_config_editbox(string_pair& pair, const string_pair_list& list, bool is_new)
        : m_pair(pair), m_list(list), m_new(is_new) {}

private:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    void ShowPreview();
    void OnOk();

    string_pair& m_pair;
    const string_pair_list& m_list;
    bool m_new;
};
