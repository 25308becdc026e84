/*
 * Answers title-format fields from a local copy of the first panel's lyric state, filled by
 * GetFirstPanelLyric. The index is the position in kFieldNames, so that table, the switch and the
 * field count must change together.
 */
#include "component/field_provider.h"
#include "config/lyric_fields.h"
#include "panel/panel_registry.h"

namespace {
const char* const kFieldNames[] = {"lyric_exists", "lyric_issynced", "lyric_currentline"};
}

void lyric_field_provider::get_field_name(uint32_t index, string8& out) {
    out = index < 3 ? kFieldNames[index] : "";
}

bool lyric_field_provider::process_field(uint32_t index, metadb_handle*, titleformat_text_out* out) {
    if (!cfg_enable_lyric_fields.get() || index > 2) return false;
    panel_lyric_state state;
    if (!GetFirstPanelLyric(state)) return false;
    switch (index) {
    case 0:
        // The field is either 1 or absent, never 0, so a pattern can test it with $if.
        if (!state.has_lines) return false;
        out->write_int(titleformat_inputtypes::unknown, 1);
        return true;
    case 1:
        if (!state.synced) return false;
        out->write_int(titleformat_inputtypes::unknown, 1);
        return true;
    default: {
        if (!state.synced) return false;
        string8 text = fb_utf8(state.current_line);
        out->write(titleformat_inputtypes::unknown, text.c_str(), text.size());
        return true;
    }
    }
}
