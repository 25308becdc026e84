/*
 * Sets one tag field to one value; returning true has the player write it.
 */
#include "store/file_info_data.h"

bool FileInfoData::apply_filter(metadb_handle_ptr, t_filestats, file_info& info) {
    info.meta_set_ex(m_field.c_str(), m_field.size(), m_value.c_str(), m_value.size());
    return true;
}
