// "Global Settings", the player's preferences page of brisquel: the two switches every window shares.
#pragma once
#include "wpf/dialog.h"
#include "res/resource.h"
#include "dialogs/dialog_routes.h"

class dialog_page_global : public dialog_routes<wpf::CDialogBase> {
public:
    dialog_page_global() : dialog_routes(IDD_PAGE_GLOBAL) {}

private:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
};
