/*
 * Leaves the whole download to the base class and its default setter.
 */
#include "online/db_lrcdb.h"

void db_lrcdb::DownloadLyrics(const lyric_config* settings, lyric_data* c) const { DownloadPlain(L"BRISQUEL", settings, c); }
