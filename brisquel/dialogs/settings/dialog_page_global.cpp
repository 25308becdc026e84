/*
 * Shows and stores two switches that live in global configuration variables rather than in a
 * window's record. Switch maps a control id to its variable for both reading and writing, and a
 * change is stored at once.
 */
#include "dialogs/settings/dialog_page_global.h"
#include "config/lyric_fields.h"
#include "config/verbose_log.h"

namespace {
cfg_int* Switch(int id) {
    switch (id) {
    case IDC_ENABLE_FIELDS: return &cfg_enable_lyric_fields;
    case IDC_VERBOSE_LOG: return &cfg_verbose_log;
    }
    return nullptr;
}
}  // namespace

bool dialog_page_global::OnInitDialog() {
    for (int id : {IDC_ENABLE_FIELDS, IDC_VERBOSE_LOG})
        CheckDlgButton(hwnd, id, Switch(id)->get() ? BST_CHECKED : BST_UNCHECKED);
    return true;
}

bool dialog_page_global::OnCommand(int id, int) {
    // Null for any other control, which is then reported as not handled.
    cfg_int* value = Switch(id);
    if (!value) return false;
    *value = IsDlgButtonChecked(hwnd, id) == BST_CHECKED ? 1 : 0;
    return true;
}
