// The association operations, each one visit of the profile file.
#include "store/association_store.h"
#include "base/attach_hook.h"
#include "fb/services.h"
#include "search/lyric_loader.h"
#include "store/profile_manager.h"
#include "sources/http_text.h"
#include <cwchar>

namespace {

// Ignores case, so paths that differ only in case name the same track or file, and a disabled
// value of "TRUE" counts as "true".
bool Same(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

std::wstring SubsongText(uint32_t subsong) { return std::to_wstring(subsong); }

// Selects the root and returns its position (0 when the document has none).
int SelectRoot(XmlDocument& doc) {
    // Starts from the top of the document, so the result does not depend on where an earlier walk
    // left the position.
    doc.MoveTo(0, 0, 0);
    return doc.FindSibling(nullptr) ? doc.GetCurrentPos() : 0;
}

// Calls each(doc) with every Association element of the root entered, in order, until it answers false.
// An element each removes is gone; the walk goes on after it.
template <class F>
void ForEachAssociation(XmlDocument& doc, F each) {
    doc.MoveTo(0, 0, 0);
    while (doc.FindElement(L"Association")) {
        if (!doc.EnterElement()) break;
        bool more = each();
        // Runs before the test of more, so the element is left again even when the walk stops at
        // it.
        doc.LeaveElement();
        if (!more) break;
    }
}

bool IsTrack(XmlDocument& doc, const std::wstring& track_key) { return PathKey(doc.GetAttribute(L"src")) == track_key; }

// The element an edit for the subsong changes: the track's element with that index, or one with an empty
// index when empty_matches, which is then given the number so that the disabled test sees it.
bool IsEditTarget(XmlDocument& doc, const std::wstring& track_key, const std::wstring& sub, bool empty_matches,
                  bool& fill_index) {
    if (!IsTrack(doc, track_key)) return false;
    std::wstring index = doc.GetAttribute(L"index");
    fill_index = index.empty() && empty_matches;
    return fill_index || Same(index, sub);
}

bool Exists(const std::wstring& path) {
    if (path.empty()) return false;
    try {
        abort_callback_dummy abort;
        return filesystem::g_exists(fb_utf8(path).c_str(), abort);
    } catch (const std::exception&) {
        return false;
    }
}

// Appends an Association element with the lyric file as its text and enters it.
bool AppendAssociation(XmlDocument& doc, const std::wstring& lyric_file) {
    // The root must be the current node for kAsChild to put the element under it. On success the
    // new element stays entered, so callers set its attributes directly and then call
    // LeaveElement.
    int root = SelectRoot(doc);
    if (!root || doc.MoveTo(0, root, 0) < 0) return false;
    if (!doc.AddElement(L"Association", lyric_file.c_str(), XmlDocument::kAsChild)) return false;
    return doc.EnterElement();
}

std::wstring DisplayPath(const std::string& location) {
    string8 display;
    filesystem::g_get_display_path(location.c_str(), display);
    return fb_utf16(display);
}

}  // namespace

bool IsAssociationDisabled(const std::wstring& track, uint32_t subsong) {
    LyricProfileManager store;
    if (!store.Open()) return false;
    std::wstring sub = SubsongText(subsong), key = PathKey(track);
    for (const association_entry& e : store.Associations())
        if (e.src_key == key && Same(e.index, sub) && Same(e.disabled, L"true")) return true;
    return false;
}

bool FindAssociatedLyric(const std::wstring& track, uint32_t subsong, std::wstring& lyric_file) {
    LyricProfileManager store;
    if (!store.Open()) return false;
    std::wstring sub = SubsongText(subsong), key = PathKey(track);
    for (const association_entry& e : store.Associations()) {
        if (e.src_key != key || (!e.index.empty() && !Same(e.index, sub))) continue;
        // The first match decides, also when its file is gone.
        if (!Exists(e.file)) return false;
        lyric_file = e.file;
        if (e.index.empty()) {
            XmlDocument& doc = *store.Document();
            int root = SelectRoot(doc);
            if (doc.MoveTo(root, e.position, 0) >= 0 && doc.SetAttribute(L"index", sub.c_str())) store.MarkChanged();
        }
        return true;
    }
    return false;
}

bool AssociationStage(lyric_loader& job) {
    std::wstring track = DisplayPath(job.TrackPath());
    if (IsAssociationDisabled(track, job.Subsong())) return false;
    std::wstring file;
    // The visit is over before the file is read: reading it visits the store again for its code page.
    if (!FindAssociatedLyric(track, job.Subsong(), file)) return false;
    std::wstring text;
    return LoadLyricFile(file, text, job.Settings(), true) && job.AddCandidate(lyric_kind_association, file, text);
}

bool AddAssociation(const std::wstring& track, const std::wstring& lyric_file, uint32_t subsong) {
    if (!Exists(track) || !Exists(lyric_file)) return false;
    LyricProfileManager store;
    if (!store.Open()) return false;
    XmlDocument& doc = *store.Document();
    std::wstring sub = SubsongText(subsong), key = PathKey(track), file_key = PathKey(lyric_file);
    bool updated = false;
    ForEachAssociation(doc, [&] {
        // The element the lookup picks for this subsong: an empty index comes first for every subsong, so
        // an element added after it would never be found.
        bool fill = false;
        if (!IsEditTarget(doc, key, sub, true, fill)) return true;
        bool new_file = PathKey(doc.GetNodeText(doc.GetCurrentPos())) != file_key;
        doc.SetAttribute(L"src", track.c_str());
        doc.SetAttribute(L"index", sub.c_str());
        doc.SetAttribute(L"disabled", L"false");
        doc.SetElementText(doc.GetCurrentPos(), lyric_file.c_str());
        // A code page chosen for the old file says nothing about the new one.
        if (new_file && !doc.GetAttribute(L"codepage").empty()) doc.SetAttribute(L"codepage", L"");
        updated = true;
        return false;
    });
    if (!updated) {
        if (!AppendAssociation(doc, lyric_file)) return false;
        doc.SetAttribute(L"src", track.c_str());
        doc.SetAttribute(L"index", sub.c_str());
        doc.SetAttribute(L"disabled", L"false");
        doc.LeaveElement();
    }
    store.MarkChanged();
    return store.Close();
}

bool RemoveAssociation(const std::wstring& track, const std::wstring& index_text) {
    LyricProfileManager store;
    if (!store.Open()) return false;
    XmlDocument& doc = *store.Document();
    std::wstring key = PathKey(track);
    ForEachAssociation(doc, [&] {
        if (IsTrack(doc, key) && Same(doc.GetAttribute(L"index"), index_text) && doc.RemoveElement()) store.MarkChanged();
        return true;
    });
    return store.Close();
}

bool SetAssociationEnabled(const std::wstring& track, bool enabled, uint32_t subsong) {
    LyricProfileManager store;
    if (!store.Open()) return false;
    XmlDocument& doc = *store.Document();
    std::wstring sub = SubsongText(subsong), key = PathKey(track);
    const wchar_t* value = enabled ? L"false" : L"true";
    bool done = false;
    ForEachAssociation(doc, [&] {
        bool fill = false;
        if (!IsEditTarget(doc, key, sub, subsong == 0, fill)) return true;
        if (fill) doc.SetAttribute(L"index", sub.c_str());
        done = doc.SetAttribute(L"disabled", value);
        return false;
    });
    if (!done) {
        if (!AppendAssociation(doc, L"")) return false;
        doc.SetAttribute(L"src", track.c_str());
        doc.SetAttribute(L"index", sub.c_str());
        doc.SetAttribute(L"disabled", value);
        doc.LeaveElement();
    }
    store.MarkChanged();
    return store.Close();
}

bool SetAssociationCodePage(const std::wstring& track, int code_page) {
    LyricProfileManager store;
    if (!store.Open()) return false;
    XmlDocument& doc = *store.Document();
    std::wstring cp = std::to_wstring(code_page), key = PathKey(track);
    ForEachAssociation(doc, [&] {
        if (IsTrack(doc, key) && doc.SetAttribute(L"codepage", cp.c_str())) store.MarkChanged();
        return true;
    });
    return store.Close();
}

bool AssociationCodePage(const std::wstring& lyric_file, int& code_page) {
    code_page = -1;
    LyricProfileManager store;
    if (!store.Open()) return false;
    std::wstring key = PathKey(lyric_file);
    for (const association_entry& e : store.Associations()) {
        if (e.file_key != key) continue;
        wchar_t* end = nullptr;
        long v = e.codepage.empty() ? -1 : wcstol(e.codepage.c_str(), &end, 10);
        if (!e.codepage.empty() && end && !*end && v >= 0 && v <= 65535) code_page = (int)v;
        break;
    }
    return true;
}

// Hands both functions over as pointers, so the loader and the file reader can reach the store
// without calling it by name.
void InstallAssociationStore() {
    SetAssociationStage(&AssociationStage);
    SetAssociationCodePageLookup(&AssociationCodePage);
}

namespace {
attach_hook g_store_hook(InstallAssociationStore, nullptr);
}
