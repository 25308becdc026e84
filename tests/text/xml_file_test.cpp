// Loading and saving files: byte order marks, declared charsets, detection, and saves that cannot complete.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "test_paths.h"
#include "text/xml_file_stream.h"
#include "test_processes.h"
#include "xml_test_util.h"

namespace {

bool Contains(const std::wstring& s, const wchar_t* part) { return s.find(part) != std::wstring::npos; }

// Files are written and read as raw bytes, so the tests fix the exact encoding on disk instead of
// trusting a second round through XmlDocument. Several tests reuse one file name, which works
// because each Write replaces the whole file.
class XmlFile : public ::testing::Test {
protected:
    void SetUp() override { m_dir = test_scratch_path(L"xml_file"); }
    // Needs the folder that SetUp stores, so it cannot be used before SetUp has run.
    std::wstring Path(const wchar_t* name) const { return m_dir + L"\\" + name; }

    // Binary mode keeps line breaks and NUL bytes as given. A failed assertion here returns only
    // from this helper, not from the test that called it.
    static void Write(const std::wstring& path, const std::string& bytes) {
        FILE* f = _wfopen(path.c_str(), L"wb");
        ASSERT_TRUE(f != nullptr);
        if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    static std::string Read(const std::wstring& path) {
        std::string out;
        FILE* f = _wfopen(path.c_str(), L"rb");
        // The marker keeps a file that is absent apart from one that is empty, which SavedEncoding
        // expects to read as "".
        if (!f) return "<missing>";
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        fclose(f);
        return out;
    }
    // Adds no byte order mark; callers put it in front. '<' is 0x003C, so it becomes 3C 00 in
    // little-endian order and 00 3C in big-endian order.
    static std::string Utf16(const std::wstring& w, bool big_endian) {
        std::string out;
        for (wchar_t c : w) {
            char lo = (char)(c & 0xFF), hi = (char)(c >> 8);
            out += big_endian ? hi : lo;
            out += big_endian ? lo : hi;
        }
        return out;
    }
    // Builds the expected text with the machine's own ANSI code page, so the tests do not depend
    // on which one is set. The buffer holds 64 units, enough for the one or two bytes passed here,
    // and a failed conversion gives an empty string.
    static std::wstring Ansi(const std::string& bytes) {
        wchar_t buf[64];
        int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), (int)bytes.size(), buf, 64);
        return std::wstring(buf, n > 0 ? n : 0);
    }
    // Files in the folder whose names contain part.
    int CountFiles(const wchar_t* part) const {
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((m_dir + L"\\*").c_str(), &fd);
        int n = 0;
        // Returns before the loop because there is neither a filled record to look at nor a handle
        // to close.
        if (h == INVALID_HANDLE_VALUE) return 0;
        do {
            if (wcsstr(fd.cFileName, part)) ++n;
        } while (FindNextFileW(h, &fd));
        FindClose(h);
        return n;
    }

    std::wstring m_dir;
};

// The text holds a two-byte, a three-byte and a surrogate-pair character, so a wrong byte order or
// a split pair would show. Saving must give back the same bytes, which means the mark found on
// loading also selects the encoding written.
TEST_F(XmlFile, ByteOrderMarkRoundTrips) {
    const std::wstring text = L"<r a=\"\x00e9\">\x4e2d\xd83d\xde00</r>";
    struct Case {
        std::string bytes;
        uint32_t flag;
        const wchar_t* logged;
    };
    const Case cases[] = {
        {"\xef\xbb\xbf<r a=\"\xc3\xa9\">\xe4\xb8\xad\xf0\x9f\x98\x80</r>", XmlDocument::kBomUtf8, L"<bom/>"},
        {std::string("\xff\xfe") + Utf16(text, false), XmlDocument::kBomUtf16Le, L"<bom/>"},
        {std::string("\xfe\xff") + Utf16(text, true), XmlDocument::kBomUtf16Be, L"<endian_swap/>"},
    };
    for (const Case& c : cases) {
        Write(Path(L"bom.xml"), c.bytes);
        XmlDocument d;
        EXPECT_TRUE(d.LoadFile(Path(L"bom.xml").c_str())) << xml_test::Narrow(d.GetResult());
        EXPECT_EQ(text, d.GetText());
        EXPECT_EQ(c.flag, d.GetFlags() & XmlDocument::kBomFlags);
        EXPECT_TRUE(Contains(d.GetResult(), c.logged)) << xml_test::Narrow(d.GetResult());
        ASSERT_TRUE(d.SaveFile(Path(L"bom-out.xml").c_str())) << xml_test::Narrow(d.GetResult());
        EXPECT_EQ(c.bytes, Read(Path(L"bom-out.xml")));
        // For the big-endian row this entry is new: its load was checked for "endian_swap"
        // instead.
        EXPECT_TRUE(Contains(d.GetResult(), L"<bom/>"));
    }
}

// A UTF-8 file is decoded in one pass where it is well-formed; whatever the bytes, the text must be the one
// the system conversion gives after the NUL bytes are dropped.
TEST_F(XmlFile, Utf8TextAsTheSystemConvertsIt) {
    std::vector<std::string> bodies = {
        "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf", "\xef\xbf\xbe",
        "\xc0\x80", "\xc1\xbf", "\xe0\x80\x80", "\xed\xa0\x80", "\xed\xbf\xbf", "\xf0\x80\x80\x80", "\xf4\x90\x80\x80",
        "\xf5\x80\x80\x80", "\xff", "\x80", "\xbf\xbf", "\xe2\x82", "\xf0\x9f\x98", "\xc3", "\xc3\x00\xa9",
        std::string("a\0b", 3), std::string(40, 'x') + "\xc3\xa9" + std::string(17, 'y'),
    };
    // Every offset of a multi-byte character and of a bad byte inside a run of ASCII.
    for (size_t k = 0; k < 40; ++k) {
        bodies.push_back(std::string(k, 'a') + "\xe4\xb8\xad" + std::string(40 - k, 'b'));
        bodies.push_back(std::string(k, 'a') + "\x80" + std::string(40 - k, 'b'));
        // The NUL is built by count, because appending a "\0" literal would add nothing.
        bodies.push_back(std::string(k, 'a') + std::string(1, '\0') + std::string(40 - k, 'b'));
    }
    // A fixed seed makes a failing body come up again on the next run.
    std::mt19937 rng(11);
    const unsigned char alphabet[] = {'a', 'z', ' ', '&', 0, 0x80, 0x9f, 0xa0, 0xbf, 0xc2, 0xc3, 0xdf, 0xe0,
                                      0xe2, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff};
    for (int round = 0; round < 300; ++round) {
        std::string b;
        for (int n = std::uniform_int_distribution<int>(0, 48)(rng); n > 0; --n)
            b += (char)alphabet[std::uniform_int_distribution<size_t>(0, sizeof alphabet - 1)(rng)];
        bodies.push_back(b);
    }
    for (const std::string& body : bodies) {
        std::string file = "<r>" + body + "</r>";
        Write(Path(L"utf8.xml"), file);
        // Loading drops NUL bytes before it decodes, so the reference has to drop them too. This
        // can join bytes that a NUL had separated.
        std::string kept;
        for (char c : file)
            if (c) kept += c;
        // The longest file is 66 bytes, a body of 40 + 2 + 17 plus 7 for the tags, and no byte
        // yields more than one unit, so 512 units are ample.
        wchar_t out[512];
        // With flags of 0 the system replaces malformed bytes instead of failing, so there is a
        // reference text for the broken bodies as well.
        int n = MultiByteToWideChar(CP_UTF8, 0, kept.data(), (int)kept.size(), out, 512);
        XmlDocument d;
        // Only the resulting text is judged here, not whether the load counted as a success.
        d.LoadFile(Path(L"utf8.xml").c_str());
        std::string hex;
        // Lists the byte values in decimal for the failure message; going through unsigned char
        // keeps 0xC3 at 195 rather than a negative number.
        for (unsigned char c : body) hex += " " + std::to_string(c);
        EXPECT_EQ(std::wstring(out, n > 0 ? n : 0), d.GetText()) << hex;
    }
}

// A load that returns false still leaves the decoded text and the mark flag behind, so "<" is
// refused and yet readable through GetText.
TEST_F(XmlFile, ShortAndOddFiles) {
    struct Case {
        std::string bytes;
        bool loads;
        std::wstring text;
        uint32_t flag;
    };
    // Rows with NUL bytes give their length. The first odd payload is 11 bytes: 2 for the mark, 8
    // for the four units of "<r/>" and a last one that completes no unit and is dropped.
    const Case cases[] = {
        {"", false, L"", 0},
        {"<", false, L"<", 0},
        {"\xef\xbb\xbf", false, L"", XmlDocument::kBomUtf8},
        {"\xff\xfe", false, L"", XmlDocument::kBomUtf16Le},
        {"\xfe\xff", false, L"", XmlDocument::kBomUtf16Be},
        {"\xff\xfe<", false, L"", XmlDocument::kBomUtf16Le},                       // half a unit
        {std::string("\xff\xfe<\0r\0/\0>\0!", 11), true, L"<r/>", XmlDocument::kBomUtf16Le},  // odd payload
        {std::string("\xfe\xff\0<\0r\0/\0>\0", 11), true, L"<r/>", XmlDocument::kBomUtf16Be},
        {std::string("\xff\xfe<\0", 4), false, L"<", XmlDocument::kBomUtf16Le},
        {std::string("<\0r\0/\0>\0", 8), true, L"<r/>", 0},  // UTF-16 without a mark, ASCII text
        {"\xef\xbb", false, Ansi("\xef\xbb"), 0},                 // part of a mark: ANSI bytes
    };
    for (const Case& c : cases) {
        Write(Path(L"short.xml"), c.bytes);
        XmlDocument d;
        EXPECT_EQ(c.loads, d.LoadFile(Path(L"short.xml").c_str())) << c.bytes.size();
        EXPECT_EQ(c.text, d.GetText()) << c.bytes.size();
        EXPECT_EQ(c.flag, d.GetFlags() & XmlDocument::kBomFlags) << c.bytes.size();
        // The index must be consistent after refused files too.
        EXPECT_EQ("", xml_test::CheckIntegrity(d));
    }
    XmlDocument d;
    Write(Path(L"short.xml"), std::string("<\0r\0/\0>\0", 8));
    d.LoadFile(Path(L"short.xml").c_str());
    // Four of the eight bytes are the zero halves of the units; with them removed, plain "<r/>" is
    // left.
    EXPECT_TRUE(Contains(d.GetResult(), L"<nulls_removed count=\"4\"/>")) << xml_test::Narrow(d.GetResult());
    // A mark-only file is saved as the mark alone.
    Write(Path(L"short.xml"), "\xff\xfe");
    d.LoadFile(Path(L"short.xml").c_str());
    ASSERT_TRUE(d.SaveFile(Path(L"short-out.xml").c_str()));
    // The text is empty, so the mark can only come from the flag kept since the load.
    EXPECT_EQ("\xff\xfe", Read(Path(L"short-out.xml")));
}

TEST_F(XmlFile, DeclaredCharsets) {
    // windows-1251 both ways.
    const std::string cyr = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<r t=\"\xcf\xf0\xe8\">\xe2\xe5\xf2</r>";
    Write(Path(L"cyr.xml"), cyr);
    XmlDocument d;
    ASSERT_TRUE(d.LoadFile(Path(L"cyr.xml").c_str()));
    ASSERT_EQ(1, d.MoveTo(0, 1, 0));
    EXPECT_EQ(L"\x041f\x0440\x0438", d.GetAttribute(L"t"));
    EXPECT_EQ(L"\x0432\x0435\x0442", d.GetNodeText(1));
    ASSERT_TRUE(d.SaveFile(Path(L"cyr-out.xml").c_str()));
    EXPECT_EQ(cyr, Read(Path(L"cyr-out.xml")));
    // A character 1251 cannot hold would come back as the default character: the document declares UTF-8
    // instead, and the file holds what the document holds.
    ASSERT_TRUE(d.SetElementText(1, L"\x4e2d"));
    ASSERT_TRUE(d.SaveFile(Path(L"cyr-out.xml").c_str()));
    EXPECT_TRUE(Contains(d.GetResult(), L"<conversion_loss/>"));
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<r t=\"\xd0\x9f\xd1\x80\xd0\xb8\">\xe4\xb8\xad</r>",
              Read(Path(L"cyr-out.xml")));
    EXPECT_EQ(L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<r t=\"\x041f\x0440\x0438\">\x4e2d</r>", d.GetText());
    EXPECT_EQ("", xml_test::CheckIntegrity(d));
    EXPECT_EQ(L"\x4e2d", d.GetNodeText(1));
    XmlDocument back;
    ASSERT_TRUE(back.LoadFile(Path(L"cyr-out.xml").c_str()));
    EXPECT_EQ(d.GetText(), back.GetText());

    // An unknown charset is read in the system's ANSI code page.
    Write(Path(L"unknown.xml"), "<?xml version=\"1.0\" encoding=\"x-unknown\"?><r>\xe9</r>");
    ASSERT_TRUE(d.LoadFile(Path(L"unknown.xml").c_str()));
    EXPECT_EQ(Ansi("\xe9"), d.GetNodeText(1));

    // An HTML page names its charset in a meta tag.
    Write(Path(L"page.html"), "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">"
                              "</head><body>\xf0\xd2\xc9</body></html>");
    d.LoadFile(Path(L"page.html").c_str());
    EXPECT_NE(std::wstring::npos, d.GetText().find(L"<body>\x041f\x0440\x0438</body>"));
}

// The leading space is what matters: a file that starts with '<' is taken as UTF-8 at once, and
// the others are examined first. The log entry says that this examination ran, not that it found
// UTF-8, so the ANSI row expects it as well.
TEST_F(XmlFile, UndeclaredEncodings) {
    struct Case {
        std::string bytes;
        std::wstring text;
        bool detected;  // "utf8_detection" logged
    };
    const Case cases[] = {
        {"<r>caf\xc3\xa9</r>", L"<r>caf\x00e9</r>", false},      // '<' first: UTF-8, no detection
        {" <r>caf\xc3\xa9</r>", L" <r>caf\x00e9</r>", true},     // detected as UTF-8
        {" <r>caf\xe9</r>", L" <r>caf" + Ansi("\xe9") + L"</r>", true},  // not UTF-8: ANSI
    };
    for (const Case& c : cases) {
        Write(Path(L"plain.xml"), c.bytes);
        XmlDocument d;
        d.LoadFile(Path(L"plain.xml").c_str());
        EXPECT_EQ(c.text, d.GetText());
        EXPECT_EQ(c.detected, Contains(d.GetResult(), L"<utf8_detection/>")) << xml_test::Narrow(d.GetResult());
    }
    // Invalid UTF-8 after a '<' still loads (the system conversion's replacement characters).
    Write(Path(L"plain.xml"), "<r>\xff</r>");
    XmlDocument d;
    EXPECT_TRUE(d.LoadFile(Path(L"plain.xml").c_str()));
    // The single bad byte becomes one replacement character and is neither dropped nor allowed to
    // swallow the tag after it.
    EXPECT_EQ(1u, d.GetNodeText(1).size());
}

TEST_F(XmlFile, SavedEncoding) {
    XmlDocument d(L"<?xml version=\"1.0\" encoding=\"utf-8\"?><r>\x00e9</r>");
    ASSERT_TRUE(d.SaveFile(Path(L"save.xml").c_str()));
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"utf-8\"?><r>\xc3\xa9</r>", Read(Path(L"save.xml")));
    XmlDocument bare(L"<r>\x00e9</r>");
    ASSERT_TRUE(bare.SaveFile(Path(L"save.xml").c_str()));
    EXPECT_EQ("<r>\xc3\xa9</r>", Read(Path(L"save.xml")));
    // The length counts bytes, not units: 3 for the start tag, 2 for the accented letter and 4 for
    // the end tag.
    EXPECT_TRUE(Contains(bare.GetResult(), L"<write encoding=\"UTF-8\" length=\"9\"/>"))
        << xml_test::Narrow(bare.GetResult());
    XmlDocument empty;
    ASSERT_TRUE(empty.SaveFile(Path(L"save.xml").c_str()));
    // An empty document saves successfully and leaves nothing of the longer content that stood in
    // the file before.
    EXPECT_EQ("", Read(Path(L"save.xml")));
    // No temporary file may remain once the saves have succeeded.
    EXPECT_EQ(0, CountFiles(L".tmp"));
}

TEST_F(XmlFile, FailedSaveKeepsOldFile) {
    const std::string old = "<r>old</r>";
    // Text that no encoding writes so that it reads back (an unpaired surrogate): the old file stays and
    // the document is left as it was.
    Write(Path(L"keep.xml"), old);
    const wchar_t* const lone[] = {L"<?xml version=\"1.0\" encoding=\"windows-1252\"?><r a=\"\xd800\"/>",
                                   L"<r>\xdc00</r>"};
    for (const wchar_t* text : lone) {
        XmlDocument d(text);
        EXPECT_FALSE(d.SaveFile(Path(L"keep.xml").c_str())) << xml_test::Narrow(text);
        EXPECT_EQ(old, Read(Path(L"keep.xml")));
        EXPECT_EQ(text, d.GetText());
        EXPECT_EQ("", xml_test::CheckIntegrity(d));
        EXPECT_TRUE(Contains(d.GetResult(), L"<read_back_differs")) << xml_test::Narrow(d.GetResult());
    }
    // A charset the system cannot write as bytes: written as UTF-8 under a declaration that says so.
    XmlDocument d(L"<?xml version=\"1.0\" encoding=\"utf-16\"?><r>new</r>");
    EXPECT_TRUE(d.SaveFile(Path(L"keep.xml").c_str()));
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"utf-8\"?><r>new</r>", Read(Path(L"keep.xml")));
    // A text that begins with U+FEFF would lose it to the loader as a byte order mark: a declaration goes
    // first.
    XmlDocument mark(L"\xfeff<r>x</r>");
    EXPECT_TRUE(mark.SaveFile(Path(L"keep.xml").c_str()));
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n\xef\xbb\xbf<r>x</r>", Read(Path(L"keep.xml")));
    EXPECT_EQ("", xml_test::CheckIntegrity(mark));
    ASSERT_EQ(1, mark.MoveTo(0, 1, 0));
    EXPECT_EQ(L"x", mark.GetNodeText(1));
    Write(Path(L"keep.xml"), old);

    // The target is held open without sharing: the replacement fails, the old content stays.
    XmlDocument ok(L"<r>new</r>");
    HANDLE h = CreateFileW(Path(L"keep.xml").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    EXPECT_FALSE(ok.SaveFile(Path(L"keep.xml").c_str()));
    EXPECT_TRUE(Contains(ok.GetResult(), L"<file_error msg=")) << xml_test::Narrow(ok.GetResult());
    CloseHandle(h);
    EXPECT_EQ(old, Read(Path(L"keep.xml")));

    // A folder that does not exist.
    EXPECT_FALSE(ok.SaveFile(Path(L"no-such-folder\\keep.xml").c_str()));
    EXPECT_EQ(0, CountFiles(L".tmp"));
    // And the same document saves once the file is free.
    EXPECT_TRUE(ok.SaveFile(Path(L"keep.xml").c_str()));
    EXPECT_EQ("<r>new</r>", Read(Path(L"keep.xml")));
}

// One object loads three files in turn, so each load has to replace the mark flags and not add to
// them. A big-endian flag left over would swap the second file's bytes, turning '<' from 003C into
// 3C00.
TEST_F(XmlFile, MarksDoNotCarryOverLoads) {
    XmlDocument d;
    Write(Path(L"be.xml"), std::string("\xfe\xff") + Utf16(L"<r>be</r>", true));
    ASSERT_TRUE(d.LoadFile(Path(L"be.xml").c_str()));
    Write(Path(L"le.xml"), std::string("\xff\xfe") + Utf16(L"<r>le</r>", false));
    ASSERT_TRUE(d.LoadFile(Path(L"le.xml").c_str()));
    EXPECT_EQ(L"<r>le</r>", d.GetText());
    Write(Path(L"plain.xml"), "<r>plain</r>");
    ASSERT_TRUE(d.LoadFile(Path(L"plain.xml").c_str()));
    EXPECT_EQ(0u, d.GetFlags() & XmlDocument::kBomFlags);
    ASSERT_TRUE(d.SaveFile(Path(L"plain-out.xml").c_str()));
    // A flag left from an earlier load would show here as a mark or as UTF-16 bytes.
    EXPECT_EQ("<r>plain</r>", Read(Path(L"plain-out.xml")));
}

TEST_F(XmlFile, MissingFile) {
    // Starts with content, so the checks below prove that a failed load empties the document,
    // leaving only record 0.
    XmlDocument d(L"<r/>");
    EXPECT_FALSE(d.LoadFile(Path(L"does-not-exist.xml").c_str()));
    EXPECT_EQ(L"", d.GetText());
    EXPECT_EQ(1u, d.GetRecordCount());
    EXPECT_TRUE(Contains(d.GetResult(), L"<file_error msg=\"")) << xml_test::Narrow(d.GetResult());
    // 2 is the system's error number for a file that was not found.
    EXPECT_TRUE(Contains(d.GetResult(), L" n=\"2\"/>")) << xml_test::Narrow(d.GetResult());
    EXPECT_FALSE(d.LoadFile(nullptr));
}

// The profile file's life: created with a declaration and an empty root, saved, loaded, extended.
TEST_F(XmlFile, ProfileFileCycle) {
    const std::wstring path = Path(L"brisquel.xml");
    // Clears what an earlier run may have left, so the first load really meets a missing file; a
    // failed delete does no harm.
    DeleteFileW(path.c_str());
    XmlDocument d;
    EXPECT_FALSE(d.LoadFile(path.c_str()));
    XmlDocument fresh;
    fresh.SetText(L"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\r\n\r\n");
    ASSERT_TRUE(fresh.AddElement(L"Lyrics"));
    ASSERT_TRUE(fresh.SaveFile(path.c_str()));
    XmlDocument again;
    ASSERT_TRUE(again.LoadFile(path.c_str()));
    EXPECT_FALSE(again.FindElement(L"Association"));  // selects the root, which has no children yet
    // The child added next goes under the current element, and adding one with kAsChild is refused
    // when there is none.
    ASSERT_EQ(1, again.GetCurrentPos());
    // The path holds a Cyrillic letter, so it survives the save and load only if both sides use
    // the declared UTF-8.
    ASSERT_TRUE(again.AddElement(L"Association", L"C:\\Lyrics\\\x0410.lrc", XmlDocument::kAsChild));
    // The new element is so far only the child position. Entering makes it current, which
    // SetAttribute needs, and leaving goes back to the root.
    ASSERT_TRUE(again.EnterElement());
    ASSERT_TRUE(again.SetAttribute(L"src", L"C:\\Music\\\x0410.mp3"));
    ASSERT_TRUE(again.LeaveElement());
    ASSERT_TRUE(again.SaveFile(path.c_str()));
    XmlDocument third;
    ASSERT_TRUE(third.LoadFile(path.c_str()));
    ASSERT_TRUE(third.FindElement(L"Association"));
    ASSERT_TRUE(third.EnterElement());
    EXPECT_EQ(L"C:\\Music\\\x0410.mp3", third.GetAttribute(L"src"));
    EXPECT_EQ(L"C:\\Lyrics\\\x0410.lrc", third.GetNodeText(third.GetCurrentPos()));
    // This document was built in memory and never had a mark, so saving must not introduce one.
    EXPECT_EQ(std::string::npos, Read(path).find("\xef\xbb\xbf"));
}

}  // namespace

TEST_F(XmlFile, ReadOnlyTargetIsRefusedBeforeAnythingIsWritten) {
    const std::string old = "<r>old</r>";
    Write(Path(L"ro.xml"), old);
    ASSERT_TRUE(SetFileAttributesW(Path(L"ro.xml").c_str(), FILE_ATTRIBUTE_READONLY));
    XmlDocument d(L"<r>new</r>");
    EXPECT_FALSE(d.SaveFile(Path(L"ro.xml").c_str()));
    EXPECT_TRUE(Contains(d.GetResult(), L"<file_error msg=")) << xml_test::Narrow(d.GetResult());
    EXPECT_EQ(old, Read(Path(L"ro.xml")));
    EXPECT_TRUE(GetFileAttributesW(Path(L"ro.xml").c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(0, CountFiles(L".tmp"));
    SetFileAttributesW(Path(L"ro.xml").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(d.SaveFile(Path(L"ro.xml").c_str()));
    EXPECT_EQ("<r>new</r>", Read(Path(L"ro.xml")));
}

TEST_F(XmlFile, TheNextSaveRemovesStaleTemporaries) {
    test_child_process running;
    ASSERT_TRUE(running.start());
    const std::wstring ended = std::to_wstring(test_ended_process_id());
    ASSERT_NE(L"0", ended);
    const std::wstring self = std::to_wstring(GetCurrentProcessId());
    const std::wstring alive = std::to_wstring(running.id());
    struct Case {
        std::wstring name;
        bool removed;
    };
    const Case cases[] = {
        {L"t.xml." + ended + L".12.tmp", true},
        {L"t.xml.99999999999999999999.1.tmp", true},    // no such process can exist
        {L"t.xml." + self + L".12.tmp", false},          // this process's own: another thread may write it
        {L"t.xml." + alive + L".12.tmp", false},         // a running process's
        {L"t.xml." + ended + L".tmp", false},             // not <digits>.<digits>
        {L"t.xml." + ended + L".1x.tmp", false},
        {L"t.xml.x" + ended + L".1.tmp", false},
        {L"t.xml." + ended + L".1.tmp.bak", false},
        {L"u.xml." + ended + L".1.tmp", false},          // another file's
        {L"tt.xml." + ended + L".1.tmp", false},
    };
    for (const Case& c : cases) Write(Path(c.name.c_str()), "<r>half</r>");
    XmlDocument d(L"<r>new</r>");
    ASSERT_TRUE(d.SaveFile(Path(L"t.xml").c_str()));
    for (const Case& c : cases)
        EXPECT_EQ(c.removed, Read(Path(c.name.c_str())) == "<missing>") << xml_test::Narrow(c.name);
    EXPECT_EQ("<r>new</r>", Read(Path(L"t.xml")));
    for (const Case& c : cases) DeleteFileW(Path(c.name.c_str()).c_str());
}

// The fuzzer's profile file: its declared charset is unknown (a byte the loader replaces, a 0 byte the
// declaration scan stops at), so it loads as UTF-8, and its root's name holds replacement characters.
TEST_F(XmlFile, AnUnknownDeclaredCharsetIsSavedAsTheUtf8ItWasReadAs) {
    std::wstring fixture = test_source_path(L"tests\\store\\fixtures\\brisquel-undeclared-charset.xml");
    ASSERT_EQ(82u, Read(fixture).size());
    XmlDocument d;
    ASSERT_TRUE(d.LoadFile(fixture.c_str()));
    ASSERT_EQ(1, d.MoveTo(0, 1, 0));
    ASSERT_TRUE(d.AddElement(L"Association", L"C:\\L\\a.lrc", XmlDocument::kAsChild));
    ASSERT_TRUE(d.EnterElement());
    ASSERT_TRUE(d.SetAttribute(L"src", L"C:\\M\\a.mp3"));
    const std::wstring root = d.GetTagName(d.GetParentPos());
    ASSERT_TRUE(d.SaveFile(Path(L"a.xml").c_str()));
    EXPECT_EQ("", xml_test::CheckIntegrity(d));
    EXPECT_EQ(0u, d.GetText().find(L"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>"));
    XmlDocument back;
    ASSERT_TRUE(back.LoadFile(Path(L"a.xml").c_str()));
    EXPECT_EQ(d.GetText(), back.GetText());
    ASSERT_TRUE(back.FindElement(L"Association"));
    EXPECT_EQ(root, back.GetTagName(back.GetCurrentPos()));
    ASSERT_TRUE(back.EnterElement());
    EXPECT_EQ(L"C:\\M\\a.mp3", back.GetAttribute(L"src"));
}

// The stream behind LoadFile and SaveFile: a write goes to a temporary beside the target, which replaces
// the target only at Close and only when the whole text was written; a stream dropped on the way leaves
// the target and no temporary.
TEST_F(XmlFile, FileStreamReplacesTheTargetOnlyWhenWhole) {
    const std::wstring target = Path(L"stream.xml");
    Write(target, "<r>old</r>");
    {
        XmlFileStream s;
        ASSERT_TRUE(s.Open(target.c_str(), XmlDocument::kWriteStream));
        s.SetEncoding(L"UTF-8");
        EXPECT_EQ(1, CountFiles(L"stream.xml.")) << "the temporary is open";
        ASSERT_TRUE(s.WriteText(L"<r>caf\x00e9</r>"));
        EXPECT_EQ("<r>old</r>", Read(target));
        ASSERT_TRUE(s.Close());
    }
    EXPECT_EQ("<r>caf\xc3\xa9</r>", Read(target));
    EXPECT_EQ(0, CountFiles(L".tmp"));
    {
        XmlFileStream s;
        ASSERT_TRUE(s.Open(target.c_str(), XmlDocument::kWriteStream));
        ASSERT_TRUE(s.WriteText(L"<r>dropped</r>"));
    }  // never closed
    {
        XmlFileStream s;
        ASSERT_TRUE(s.Open(target.c_str(), XmlDocument::kWriteStream));
        EXPECT_FALSE(s.Close()) << "nothing was written";
    }
    EXPECT_EQ("<r>caf\xc3\xa9</r>", Read(target));
    EXPECT_EQ(0, CountFiles(L".tmp"));

    // Reading: the mark or the sniffed encoding, then the rest as one block.
    Write(target, "\xef\xbb\xbf<r>\xc3\xa9</r>");
    XmlFileStream r;
    ASSERT_TRUE(r.Open(target.c_str(), XmlDocument::kReadStream));
    EXPECT_EQ(L"UTF-8", r.GetEncoding());
    EXPECT_TRUE(r.GetFlags() & XmlDocument::kBomUtf8);
    std::wstring text;
    ASSERT_TRUE(r.ReadText(text));
    EXPECT_EQ(L"<r>\x00e9</r>", text);
    EXPECT_TRUE(r.Close());
    EXPECT_FALSE(r.Open(Path(L"missing.xml").c_str(), XmlDocument::kReadStream));
    EXPECT_TRUE(Contains(r.GetResult(), L"<file_error msg=")) << xml_test::Narrow(r.GetResult());
}
