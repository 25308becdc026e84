/*
 * Fills the service check boxes and writes each click straight into the settings record. Field is
 * the one mapping from control id to flag, used for both directions, while kLabels supplies the
 * texts beside the boxes.
 */
#include "dialogs/settings/dialog_page_databases.h"
#include "config/lyric_config.h"
#include "online/service_hosts.h"

namespace {
// A host setting may carry a port; the label names the site.
std::wstring SiteName(lyric_service which) {
    // Cuts at the first colon, so "host:8080" gives "host"; without a colon the whole setting is
    // the label.
    std::wstring host = ServiceHost(which);
    size_t colon = host.find(L':');
    return colon == std::wstring::npos ? host : host.substr(0, colon);
}

struct service_label {
    int id;
    lyric_service host;
    const wchar_t* note;
    const wchar_t* name = nullptr;  // a service without a host setting
};
const service_label kLabels[] = {
    {IDC_USE_VIEWLYRICS, lyric_service::viewlyrics_search, L" (general; with timestamps)"},
    {IDC_USE_LRCDB, lyric_service::lyrdb_web, L" (general; with timestamps)  [SERVICE NOT AVAILABLE]", L"LrcDB"},
    {IDC_USE_LYRDB, lyric_service::lyrdb_lookup, L" (general; no timestamps)"},
    {IDC_USE_LEOSLYRICS, lyric_service::leos_api, L" (general)"},
    {IDC_USE_AILRC, lyric_service::ailrc_domain, L" (asian; with timestamps)"},
    {IDC_USE_LYRICSFLY, lyric_service::lyricsfly_api, L" (general; no timestamps)"},
};
}  // namespace

bool* dialog_page_databases::Field(int id) const {
    switch (id) {
    case IDC_USE_VIEWLYRICS: return &m_settings.use_viewlyrics;
    case IDC_USE_LRCDB: return &m_settings.use_lrcdb;
    case IDC_USE_LYRDB: return &m_settings.use_lyrdb;
    case IDC_USE_LEOSLYRICS: return &m_settings.use_leoslyrics;
    case IDC_USE_AILRC: return &m_settings.use_ailrc;
    case IDC_USE_LYRICSFLY: return &m_settings.use_lyricsfly;
    case IDC_QUERY_UNCHECKED: return &m_settings.query_unchecked;
    }
    return nullptr;
}

void dialog_page_databases::OnInit() {
    // A null name means the label comes from the host setting, so it follows whatever host is
    // configured.
    for (const service_label& label : kLabels) 
        SetText(label.id, L"use " + (label.name ? label.name : SiteName(label.host)) + label.note);
    // The result of Field is dereferenced unchecked: an id added to this list needs its case in
    // Field too.
    for (int id : {IDC_USE_VIEWLYRICS, IDC_USE_LRCDB, IDC_USE_LYRDB, IDC_USE_LEOSLYRICS, IDC_USE_AILRC,
                   IDC_USE_LYRICSFLY, IDC_QUERY_UNCHECKED})
        SetCheck(id, *Field(id));
}

bool dialog_page_databases::OnCommand(int id, int) {
    // The notification code is not looked at; the flag is read back from the box, so a repeated
    // notification stores the same value.
    bool* field = Field(id);
    if (!field) return false;
    *field = Checked(id);
    return true;
}
