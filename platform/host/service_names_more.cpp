// Names for listings of the service classes of playlist loading, information hints and advanced settings.
#include "host.h"
#include "fb/advconfig.h"
#include "fb/metadb_io.h"
#include "fb/playlist.h"

namespace host {
namespace {
class_name n1(playlist_loader::class_guid, "playlist_loader"), n2(playlist_loading::class_guid, "playlist_loading"),
    n3(metadb_io_v2::class_guid, "metadb_io_v2"), n4(advconfig_branch::class_guid, "advconfig_branch"),
    n5(advconfig_entry_checkbox::class_guid, "advconfig_entry_checkbox");
}  // namespace
}  // namespace host
