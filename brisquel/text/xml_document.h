// XmlDocument: brisquel's reader and editor of XML and loosely written HTML. The whole document is one
// UTF-16 string; parsing builds only an index of element positions (offsets into the string), and edits
// replace a range of the string and shift the offsets that follow. Navigation uses three positions (record
// indexes): the parent, the current element and the child; 0 means none.
//
// One thread at a time; no locks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace xml_scan {
struct AttributeToken;
}

// One indexed element. Offsets and lengths count UTF-16 units of the document text.
struct XmlElementRecord {
    uint32_t start;             // offset of the element's '<'
    uint32_t length;            // through the end tag (or the start tag when there is none)
    uint32_t start_tag_length;
    uint32_t end_tag_length;    // 0 for an empty-element tag and for an unended element
    uint32_t flags;             // XmlDocument::kElem*
    uint32_t level;             // depth: 0 for top-level elements
    uint32_t parent;
    uint32_t first_child;       // 0 when none
    uint32_t next_sibling;      // 0 for the last child
    uint32_t prev_sibling;      // the first child's holds the last child
};

class XmlDocument {
public:
    // Document flags.
    enum : uint32_t {
        kBomUtf16Le = 0x1,
        kBomUtf8 = 0x4,
        kIgnoreCase = 0x8,  // names compare without regard to ASCII case
        kBomUtf16Be = 0x80,
        kBomFlags = kBomUtf16Le | kBomUtf8 | kBomUtf16Be,
        // A read or write stream is open on the document (0x40: the write appends to its file). Nothing in
        // brisquel opens one; while either is set the in-memory operations and the file operations refuse.
        kReadStream = 0x10,
        kWriteStream = 0x20,
        kAppendStream = 0x40,
        kStreamFlags = kReadStream | kWriteStream | kAppendStream,
    };
    // Element record flags.
    enum : uint32_t {
        kElemDeleted = 0x20000,
        kElemFirstChild = 0x80000,
        kElemUnended = 0x100000,    // its end tag was missing and it was closed implicitly
        kElemBadContent = 0x200000, // its content held bad markup or a lone end tag
        kElemIllFormed = 0x800000,  // on record 0: the parse met markup problems
    };
    // Flags of AddElement, SetElementText and EscapeText.
    enum : int {
        kCData = 0x1,              // text as a CDATA section
        kNoLineBreaks = 0x2,
        kSpaceBeforeSlash = 0x4,   // an element without text is written "<name />"
        kKeepReferences = 0x8,     // EscapeText leaves well-formed references alone
        kStartTagOnly = 0x10,      // "<name>" only (no text allowed); the record is unended
        kEscapeQuotes = 0x100,     // EscapeText also writes &apos; and &quot;
        kInsertBefore = 0x2000,
        kAsChild = 0x4000,         // the new element becomes the last (or first) child of the current one
    };

    XmlDocument();
    explicit XmlDocument(const wchar_t* text);
    explicit XmlDocument(const std::wstring& text);
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // Replaces the whole text and parses it; null empties the text and releases its storage. Every
    // position becomes 0. Result: the well-formedness verdict.
    bool SetText(const wchar_t* text);
    bool SetText(const std::wstring& text);
    // Takes the text over without copying it.
    bool SetText(std::wstring&& text);
    const std::wstring& GetText() const { return m_text; }
    // Entries of the last parse, load or save ("<name attr=\"...\"/>" each).
    const std::wstring& GetResult() const { return m_log; }
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }

    // Files: see xml_file.cpp. LoadFile's result is false when the file cannot be read, else the verdict.
    bool LoadFile(const wchar_t* path);
    // Writes a temporary file beside path and replaces path with it only when everything was written.
    bool SaveFile(const wchar_t* path);

    bool IsWellFormed() const;

    // Navigation.
    bool FindElement(const wchar_t* name = nullptr);
    bool FindSibling(const wchar_t* name = nullptr);
    bool EnterElement();
    bool LeaveElement();
    // Sets the three positions. A position that is out of range or removed, or positions that do not belong
    // together (current not a child of parent, child not a child of current), are refused: -1, nothing
    // changes. Otherwise the result is the current position.
    int MoveTo(int parent, int current, int child);
    int GetParentPos() const { return (int)m_parent; }
    int GetCurrentPos() const { return (int)m_current; }
    int GetChildPos() const { return (int)m_child; }

    // Reading.
    std::wstring GetAttribute(const wchar_t* name) const;
    std::wstring GetNodeText(int position) const;
    // The same reads into a string the caller keeps, so that a loop over many elements can reuse one
    // buffer: text without references is copied straight from the document. GetAttribute's result tells
    // whether the attribute is there, GetNodeText's whether the position is an element.
    bool GetAttribute(const wchar_t* name, std::wstring& value) const;
    bool GetNodeText(int position, std::wstring& text) const;
    std::wstring GetTagName(int position) const;
    // The same into a string the caller keeps; false when the position is not an element.
    bool GetTagName(int position, std::wstring& name) const;
    // The current element's attributes in the order written, its start tag read once for all of them:
    // the name and the value (references decoded, a bare attribute's value its name) of the index-th that
    // GetAttribute can find. False past the last one, or without a current element.
    bool GetAttributeAt(int index, std::wstring& name, std::wstring& value) const;
    // GetNodeText for the last read of a document: an element whose content is text alone has it cut out
    // of the document's own storage, without a copy. The document is empty afterwards, as SetText(nullptr)
    // leaves it.
    bool TakeNodeText(int position, std::wstring& text);

    // Editing (the index follows every edit; positions stay valid).
    bool SetAttribute(const wchar_t* name, const wchar_t* value);
    bool SetElementText(int position, const wchar_t* text, int flags = 0);
    bool AddElement(const wchar_t* name, const wchar_t* text = nullptr, int flags = 0);
    bool RemoveElement();

    // The index, for inspection. Records at or above GetRecordCount() do not exist.
    uint32_t GetRecordCount() const { return m_count; }
    const XmlElementRecord* GetRecord(int position) const;

    // Text helpers.
    // '<', '&', '>' as references; kEscapeQuotes adds ' and "; kKeepReferences copies references unchanged.
    static std::wstring EscapeText(const wchar_t* text, int length, int flags);
    // "<![CDATA[" text "]]>", an inner "]]>" split as "]]]]><![CDATA[>".
    static std::wstring CDataForm(const wchar_t* text);
    // Character references and HTML 4.01 entity names replaced; malformed ones stay as written.
    // length -1: up to the NUL.
    static std::wstring DecodeEntities(const wchar_t* text, int length = -1);
    // Windows code page of a charset name: 0 for an empty name, -1 when unknown, 65005 for "UTF-32...".
    static int CharsetToCodePage(const wchar_t* name);
    // The charset an XML declaration or an HTML meta Content-Type names; empty when none.
    static std::wstring GetDeclaredEncoding(const wchar_t* text);
    // Whether the bytes (up to count or a 0 byte) are UTF-8; cut tells whether a failure was a sequence
    // cut by the end of the bytes.
    static bool DetectUtf8(const void* bytes, size_t count, bool* cut = nullptr);

private:
    struct OpenElement;

    XmlElementRecord& Rec(uint32_t i) { return m_segments[i >> kSegmentShift][i & (kSegmentSize - 1)]; }
    const XmlElementRecord& Rec(uint32_t i) const {
        return m_segments[i >> kSegmentShift][i & (kSegmentSize - 1)];
    }
    bool IsLive(uint32_t i) const { return i < m_count && !(Rec(i).flags & kElemDeleted); }
    bool Fold() const { return (m_flags & kIgnoreCase) != 0; }
    bool Streaming() const { return (m_flags & (kReadStream | kWriteStream)) != 0; }

    void ResetIndex(size_t records);  // room for that many records (and a few more)
    void ReleaseIndex();
    void ReserveRecords(uint32_t n);
    void MakeRoomForRecord();
    uint32_t NewRecord();
    bool Parse();
    bool ParseText();
    void CloseUnended(std::vector<OpenElement>& stack, size_t from, uint32_t offset2, uint32_t root);

    // Tag name of a record: offset and length in the text.
    uint32_t TagNameLength(uint32_t i) const;
    bool HasChildElements(uint32_t i) const { return Rec(i).first_child != 0; }
    bool IsEmptyElementTag(uint32_t i) const;

    // The attributes of a record's start tag, read once for the reads that follow; every change of the text
    // forgets them.
    const std::vector<xml_scan::AttributeToken>& AttributesOf(uint32_t record) const;
    // Appends the text with references decoded.
    static void AppendDecoded(std::wstring& out, const wchar_t* text, size_t length);
    // Writes the text with references decoded to out, which may be text itself; the result is the length
    // written (at most length).
    static size_t DecodeReferences(wchar_t* out, const wchar_t* text, size_t length);

    // One replacement of a range of the text, as it can be undone: the range now holds inserted units where
    // removed was.
    struct TextEdit {
        uint32_t offset = 0;
        uint32_t inserted = 0;
        std::wstring removed;
    };
    // Makes the XML declaration name "utf-8" (one is put at the start when the text has none).
    bool DeclareUtf8(TextEdit& undo);
    void UndoEdit(const TextEdit& edit);

    // Editing: replaces [offset, offset + removed) with inserted and lets the index follow.
    void ReplaceText(uint32_t offset, uint32_t removed, const std::wstring& inserted);
    void ShiftIndex(uint32_t offset, int64_t diff, uint32_t grow_from, uint32_t skip);
    void LinkFirst(uint32_t parent, uint32_t r);
    void LinkLast(uint32_t parent, uint32_t r);
    void LinkAfter(uint32_t parent, uint32_t ref, uint32_t r);
    void LinkBefore(uint32_t parent, uint32_t ref, uint32_t r);

    static const uint32_t kSegmentShift = 16;
    static const uint32_t kSegmentSize = 1u << kSegmentShift;

    std::wstring m_text;
    std::wstring m_log;
    uint32_t m_parent = 0;
    uint32_t m_current = 0;
    uint32_t m_child = 0;
    uint32_t m_count = 0;
    uint32_t m_deleted = 0;  // head of the chain of removed records (linked through next_sibling)
    int m_node_type = 0;     // 1 when the current position is an element
    uint32_t m_flags = 0;
    // Units at the end of the text that no scan reaches as nodes: markup left open at the end, or what
    // follows a NUL. Elements appended at the end go before them, where a parse will find them.
    uint32_t m_tail = 0;
    std::vector<XmlElementRecord*> m_segments;
    uint32_t m_capacity = 0;
    mutable uint32_t m_attributes_of = 0;  // the record whose attributes m_attributes holds, 0 for none
    mutable std::vector<xml_scan::AttributeToken> m_attributes;
    mutable bool m_attributes_named = true;  // none of m_attributes is stray or has a quoted name
};

// One conversion between two named encodings ("UTF-16", "UTF-8", charset names; 65005 stands for UTF-32 as
// 4-byte little-endian code points). The source length counts source units: bytes, UTF-16 units or code
// points.
class XmlTextConverter {
public:
    XmlTextConverter(const wchar_t* source_encoding, const void* data, size_t length);
    // Converts into out, which holds capacity target units plus one for a terminating NUL; with out null
    // (or capacity 0) only the needed length is returned. Result: the output length in target units.
    size_t Convert(void* out, size_t capacity, const wchar_t* target_encoding);
    // Some character had no equivalent in the target code page.
    bool Lossy() const { return m_lossy; }

private:
    std::wstring m_source;
    const void* m_data;
    size_t m_length;
    bool m_lossy = false;
};
