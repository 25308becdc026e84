// LrcDB: no search of its own any more; it downloads a candidate's address as plain text.
#pragma once
#include "online/lyrics_db.h"

class db_lrcdb : public lyrics_db {
public:
    void DownloadLyrics(const lyric_config* settings, lyric_data* candidate) const override;
    const wchar_t* GetName() const override { return L"LrcDB"; }
    int GetId() const override { return 2; }
};
