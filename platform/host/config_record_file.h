// The file in which the player keeps a component's configuration variables: GUID -> bytes.
#pragma once
#include "fb/core.h"
#include <map>
#include <string>
#include <vector>

namespace host {

// A damaged file reads as empty (false).
bool read_config_file(const std::wstring& path, std::map<GUID, std::vector<uint8_t>, guid_compare>& out);
// Written atomically (write_file_replacing), its folder made when missing; throws exception_io.
void write_config_file(const std::wstring& path, const std::map<GUID, std::vector<uint8_t>, guid_compare>& records);

}  // namespace host
