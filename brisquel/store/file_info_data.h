// One tag edit handed to the player: the field is set to the one value (earlier values go).
#pragma once
#include "fb/metadb_io.h"

class FileInfoData : public file_info_filter {
public:
    FileInfoData(const string8& field, const string8& value) : m_field(field), m_value(value) {}
    bool apply_filter(metadb_handle_ptr track, t_filestats stats, file_info& info) override;

private:
    string8 m_field;
    string8 m_value;
};
