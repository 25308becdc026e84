// "About current lyrics": where the lyric on show came from.
#pragma once
#include "wpf/dialog.h"
#include "res/resource.h"
#include "dialogs/dialog_routes.h"

// Displays a lyric's details without changing them; static helpers word its kind and quality.
class lyric_data;

class dialog_lyrics_info : public dialog_routes<wpf::CDialogSimple<IDD_LYRICS_INFO>> {
public:
    explicit dialog_lyrics_info(const lyric_data& lyric) : m_lyric(lyric) {}

    static const wchar_t* KindText(int kind);
    static const wchar_t* QualityText(int quality);

private:
    bool OnInitDialog() override;
    // Both buttons just close the dialog, as there is nothing to store.
    bool OnCommand(int id, int) override { return (id == IDOK || id == IDCANCEL) && End(id); }

    // Not a copy: the lyric must outlive the dialog.
    const lyric_data& m_lyric;
};
