// The profile's association file "brisquel.xml": one visit opens it into an XmlDocument, the caller reads
// or edits it, and closing writes it back only when the visit changed it.
//
// Every visit holds one process-wide lock, re-entrant for its holder, from Open to Close, so the search
// threads' lookups and the main thread's edits never overlap. The parsed document is kept between visits
// while the file's time and size stay as they were, so that a lookup does not parse the file again; a
// visit nested in another loads the file afresh.
#pragma once
#include "text/xml_document.h"
#include <memory>
#include <string>
#include <vector>

// What a lookup reads of one Association element. The keys are src and file as PathKey makes them, so
// that a lookup compares whole strings.
struct association_entry {
    std::wstring src, index, disabled, codepage, file;
    int position;  // the element's position in the document
    std::wstring src_key, file_key;
};
// text as wcsicmp compares it.
std::wstring FoldForCompare(std::wstring text);
// A path as associations compare it: without case, and with runs of backslashes as one (earlier builds
// stored lyric files found in a folder given with a backslash at its end as "...\\name").
std::wstring PathKey(const std::wstring& path);

class LyricProfileManager {
public:
    LyricProfileManager();
    ~LyricProfileManager();  // closes an open visit
    LyricProfileManager(const LyricProfileManager&) = delete;
    LyricProfileManager& operator=(const LyricProfileManager&) = delete;

    // Loads the file. A missing file is created with an empty root; a file that does not parse is moved
    // aside under a name of its own first, then replaced by an empty one. A file that exists but cannot be
    // read fails the visit (false): nothing is read and nothing will be written.
    bool Open();
    // Saves the document when the visit changed it (atomically), then lets it go. false when a change
    // could not be saved (the file keeps what it held).
    bool Close();
    // The open document; null when no visit is open.
    XmlDocument* Document() { return m_doc; }
    // An edit happened: Close saves.
    void MarkChanged();
    // The Association elements of the root, in order, as they stand since the last change.
    const std::vector<association_entry>& Associations();

    // "<profile>\brisquel.xml" in display form; empty when the profile cannot be named.
    static std::wstring FilePath();
    // The text of a new file: the declaration, CR LF CR LF and the empty root.
    static const wchar_t kDeclaration[];
    // Drops the document kept between visits (the next visit reads the file).
    static void ForgetKeptDocument();

private:
    bool m_locked = false;
    bool m_changed = false;
    bool m_kept = false;  // m_doc is the document kept between visits
    XmlDocument* m_doc = nullptr;
    std::unique_ptr<XmlDocument> m_own;  // a document of this visit alone
    std::vector<association_entry> m_own_entries;
    bool m_own_entries_valid = false;
    std::wstring m_path;
};
