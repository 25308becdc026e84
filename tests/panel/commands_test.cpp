// The lyrics window's commands: the context menu for each state, and each command group on a panel of the
// stand-in player (the shell and the choosers answer from the test).
#include "panel_harness.h"
#include "panel/dialog_main.h"
#include "panel/external_editor.h"
#include "dialogs/dialog_online_search.h"
#include "panel/lyric_command_table.h"
#include "panel/panel_registry.h"
#include "store/lyric_saving.h"
#include "wpf/helpers/common_dialogs.h"
#include "wpf/helpers/shell.h"
#include <fstream>
#include <sstream>

namespace {

// Two stamped lines with bare LF endings. The save tests compare files with this text byte for
// byte, and the clipboard test looks for its second line, stamp included, so a change here reaches
// both.
const char kLrc[] = "[00:01.00]one\n[00:05.00]two\n";

// Each test starts with one element panel in a small window, and what the commands ask of the
// shell lands in a vector instead of starting programs. A test that wants the real shell takes the
// recorder out itself.
class Commands : public panel_harness {
protected:
    void SetUp() override {
        panel_harness::SetUp();
        Run("window-size 320 240\npanel-add element");
        // The DLL's entry installs the saver; this program is the component without that entry.
        SetLyricSaver(SaveLyric);
        // The recorder holds this fixture's address, so it must be taken out again before the
        // fixture dies; TearDown does that first.
        SetShellRecorder([this](const shell_request& r) { shell.push_back(r); });
    }
    // The order matters: the recorder and the chooser's answerer go before the base takes the
    // player down, because they refer to the fixture and to locals of a test that has already
    // returned. The saver goes last, so it is still installed while the player closes.
    void TearDown() override {
        SetShellRecorder(nullptr);
        SetChooserAnswerer(nullptr);
        panel_harness::TearDown();
        SetLyricSaver(nullptr);
    }
    // Looks the panel up on each call and keeps no pointer, so it stays right after Restart() has
    // replaced the panel. Gives null when there is no panel, which is why the wait conditions test
    // it before they use it.
    dialog_main* Panel() {
        auto panels = CopyPanels();
        return panels.empty() ? nullptr : panels.front();
    }
    // Plays a 30 second track with its lyric file beside it and waits for the lines, since the
    // search delivers them later. A failed ASSERT here only leaves this helper; the calling test
    // runs on. "play 1" means the list's first entry, so the helper suits one track per test.
    void PlayLyric(const std::wstring& name, const std::string& lrc) {
        Run("add " + Track(name, 30, lrc) + "\nplay 1\nadvance 100");
        ASSERT_TRUE(WaitFor([&] { return Panel() && !Panel()->Sheet().lines.empty(); }));
    }
    // Requests in the order they came, so a test can tell the first command's from the second's by
    // index.
    std::vector<shell_request> shell;
};

// The item's state in the menu or its sub-menus: "" when absent, else "on", "grey", plus " radio".
std::string State(HMENU menu, UINT id) {
    // The lookup goes by command id, which makes Windows search the sub-menus too; the alignment
    // items are found from the top menu this way. A ticked item reads "on checked", so comparing
    // with plain "on" also proves that it is not ticked.
    MENUITEMINFOW info = {sizeof(info)};
    info.fMask = MIIM_STATE | MIIM_FTYPE;
    if (!GetMenuItemInfoW(menu, id, FALSE, &info)) return "";
    std::string s = (info.fState & MFS_GRAYED) ? "grey" : "on";
    if (info.fState & MFS_CHECKED) s += " checked";
    return s;
}
// A popup is found by its caption, at the top level only, and the caption must match exactly. For
// a popup GetMenuState also returns the item count in the high byte, so only the grey bit is
// tested.
std::string PopupState(HMENU menu, const wchar_t* text) {
    for (int i = 0; i < GetMenuItemCount(menu); i++) {
        wchar_t name[64] = L"";
        GetMenuStringW(menu, i, name, 64, MF_BYPOSITION);
        if (wcscmp(name, text) == 0) return (GetMenuState(menu, i, MF_BYPOSITION) & MF_GRAYED) ? "grey" : "on";
    }
    return "";
}

// Builds the menu three times: idle, with a lyric playing, and without an editor command. Each
// menu is a snapshot of the state it was built in, so a changed setting needs a new one, and the
// caller destroys it.
TEST_F(Commands, ContextMenuFollowsTheState) {
    HMENU idle = Panel()->BuildContextMenu();
    for (int c : {lyric_command_save, lyric_command_save_to_tag, lyric_command_online_search, lyric_command_reload,
                  lyric_command_about_lyrics})
        EXPECT_EQ("grey", State(idle, c)) << c;
    for (int c : {lyric_command_next_lyrics, lyric_command_settings, lyric_command_font, lyric_command_codepage,
                  lyric_command_align_left})
        EXPECT_EQ("on", State(idle, c)) << c;
    EXPECT_EQ("on checked", State(idle, lyric_command_align_center));  // the default alignment
    EXPECT_EQ("grey", PopupState(idle, L"Copy lyrics"));
    EXPECT_EQ("grey", PopupState(idle, L"Lyrics association"));
    // With nothing playing the offset items are left out altogether, which gives "" here, where
    // the other unusable items stay in the menu as "grey".
    EXPECT_EQ("", State(idle, lyric_command_adjust_offset));
    EXPECT_EQ("", State(idle, lyric_command_reset_offset));
    DestroyMenu(idle);

    PlayLyric(L"menu", kLrc);
    // Alignment 4 is right, as 3 is centre-right in the copy test below. The tick has to move:
    // right becomes "on checked" and centre falls back to plain "on".
    Panel()->Settings().alignment = 4;
    HMENU playing = Panel()->BuildContextMenu();
    for (int c : {lyric_command_save, lyric_command_online_search, lyric_command_adjust_offset, lyric_command_reset_offset,
                  lyric_command_open_location, lyric_command_external_editor})
        EXPECT_EQ("on", State(playing, c)) << c;
    EXPECT_EQ("on checked", State(playing, lyric_command_align_right));
    EXPECT_EQ("on", State(playing, lyric_command_align_center));
    EXPECT_EQ("on", PopupState(playing, L"Copy lyrics"));
    DestroyMenu(playing);

    // The lyric file is still there, so the empty editor command alone is what greys the item.
    Panel()->Settings().editor_command.clear();
    HMENU no_editor = Panel()->BuildContextMenu();
    EXPECT_EQ("grey", State(no_editor, lyric_command_external_editor));
    DestroyMenu(no_editor);
}

// Ids without an entry, such as 0 and 13, must give null and not a neighbouring entry. The main
// menu's names are compared by position, so a new order fails here and in the main menu test,
// which holds the same list.
TEST_F(Commands, TheTableFeedsBothMenus) {
    EXPECT_EQ(27u, kLyricCommandCount);
    EXPECT_EQ(nullptr, FindLyricCommand(13));
    EXPECT_EQ(nullptr, FindLyricCommand(0));
    const char* names[] = {"Next Lyrics", "Save", "Save to tag", "Refresh", "Online search", "Adjust offset",
                           "Adjust codepage", "Copy lyric with stamp", "Copy lyric without stamp",
                           "Open lyric with external editor", "Open lyric location"};
    // An ASSERT, since the loop below indexes eleven entries and must not run on a shorter table.
    ASSERT_EQ(11u, kMainMenuCommandCount);
    for (size_t i = 0; i < 11; i++) EXPECT_STREQ(names[i], FindLyricCommand(kMainMenuCommands[i])->main_menu_name);
}

// Needs no player: the command line is split by a plain function. A bare %f becomes the quoted
// path, while a %f inside a quoted argument is filled in between the quotes already there. Each
// parameter is followed by one blank, so the expected texts end in a blank unless there are no
// parameters. The program's own name is taken as it stands, even with %f in it.
TEST(ExternalEditor, CommandLinesBecomeProgramParametersAndFolder) {
    struct row {
        const wchar_t* command;
        const wchar_t* program;
        const wchar_t* parameters;
    } rows[] = {
        {L"notepad.exe %f", L"notepad.exe", L"\"C:\\Lyrics\\a b.lrc\" "},
        {L"ed.exe -a %f -b %f", L"ed.exe", L"-a \"C:\\Lyrics\\a b.lrc\" -b \"C:\\Lyrics\\a b.lrc\" "},
        {L"\"C:\\Program Files\\ed.exe\" \"--title=my %f\" -n", L"C:\\Program Files\\ed.exe",
         L"\"--title=my C:\\Lyrics\\a b.lrc\" -n "},
        {L"ed.exe", L"ed.exe", L""},
        {L"%f.exe -x", L"%f.exe", L"-x "},
    };
    for (const row& r : rows) {
        editor_launch launch;
        ASSERT_TRUE(BuildEditorLaunch(r.command, L"C:\\Lyrics\\a b.lrc", launch));
        EXPECT_EQ(r.program, launch.program) << fb_utf8(r.command);
        EXPECT_EQ(r.parameters, launch.parameters) << fb_utf8(r.command);
        EXPECT_EQ(L"C:\\Lyrics", launch.folder);
    }
    editor_launch bare;
    // A path without a backslash has no folder part to cut off, and the folder then comes out as
    // the whole path, "a.lrc".
    ASSERT_TRUE(BuildEditorLaunch(L"ed %f", L"a.lrc", bare));
    EXPECT_EQ(L"a.lrc", bare.folder);
}

// Two commands must leave two requests in the same order: "run" with the editor, the quoted path
// and the lyric's folder, then "show" with the bare path. The editor is the default one, as the
// test sets none.
TEST_F(Commands, EditorAndLocationOpenTheLyricFile) {
    PlayLyric(L"editor", kLrc);
    std::wstring lrc = m_dir + L"\\editor.lrc";
    Panel()->OnCommand(lyric_command_external_editor);
    Panel()->OnCommand(lyric_command_open_location);
    ASSERT_EQ(2u, shell.size());
    EXPECT_EQ(L"run", shell[0].action);
    EXPECT_EQ(L"notepad.exe", shell[0].target);
    EXPECT_EQ(L"\"" + lrc + L"\" ", shell[0].parameters);
    EXPECT_EQ(m_dir, shell[0].folder);
    EXPECT_EQ(L"show", shell[1].action);
    EXPECT_EQ(lrc, shell[1].target);
    // The panel still holds the lyric in memory, so the unchanged count of 2 shows that the
    // command looks at the disk when it runs.
    DeleteFileW(lrc.c_str());
    Panel()->OnCommand(lyric_command_open_location);  // gone: nothing opens
    EXPECT_EQ(2u, shell.size());
}

// Declared early because the next test polls a file with it; the body stands further down.
std::string ReadAll(const std::wstring& path);

// The real road: the player's shell starts a small program as the editor, in a folder and with a file name
// that hold blanks.
TEST_F(Commands, TheExternalEditorStartsInTheLyricsFolderWithTheQuotedPath) {
    // Without the recorder the request goes on to the player's shell instead of ending in the
    // vector.
    SetShellRecorder(nullptr);
    m_shell_opens = true;
    Restart();  // the panel comes back from the stored layout
    wchar_t exe[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring probe = exe;
    // The probe program is expected in the folder of the running test program; the ASSERT below
    // stops the test if it is not there.
    probe = probe.substr(0, probe.rfind(L'\\')) + L"\\editor_probe.exe";
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(probe.c_str()));
    std::wstring folder = m_dir + L"\\with blanks";
    CreateDirectoryW(folder.c_str(), nullptr);
    // The probe's output from an earlier run would satisfy the wait below before the new process
    // had written anything.
    DeleteFileW((folder + L"\\editor_probe.txt").c_str());
    std::wstring track = folder + L"\\my song.mp3";
    WriteTestFile(track, "data");
    WriteTestFile(track + L".tags", "title=my song\nartist=Tester\nlength=30\n");
    WriteTestFile(folder + L"\\my song.lrc", kLrc);
    Run("add " + fb_utf8(track) + "\nplay 1\nadvance 100");
    ASSERT_TRUE(WaitFor([&] { return Panel() && !Panel()->Sheet().lines.empty(); }));
    // The program's path is quoted because it may hold blanks. The %f is left bare, since the
    // launch code puts its own quotes around the path.
    Panel()->Settings().editor_command = L"\"" + probe + L"\" --open %f";
    Panel()->OnCommand(lyric_command_external_editor);
    std::string written;
    // The text is assigned inside the condition, so the checks below see the very read that ended
    // the wait. A real process has to start first, hence the long limit of 15 seconds.
    EXPECT_TRUE(WaitFor([&] { return !(written = ReadAll(folder + L"\\editor_probe.txt")).empty(); }, 15000));
    EXPECT_NE(std::string::npos, written.find("folder=" + fb_utf8(folder) + "\n")) << written;
    // The path must arrive as a single argument right after "--open"; lost quotes would split it
    // at "my song" and at the folder's blank.
    EXPECT_NE(std::string::npos, written.find("arg=--open\narg=" + fb_utf8(folder + L"\\my song.lrc") + "\n")) << written;
}

// Gives "" both when the clipboard cannot be opened and when it holds no text. The handle belongs
// to the clipboard, so the text is copied while it is locked and the handle is not freed.
std::wstring Clipboard() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* p = static_cast<const wchar_t*>(GlobalLock(data))) text = p;
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

TEST_F(Commands, CopyReloadAlignmentAndColours) {
    PlayLyric(L"copy", kLrc);
    Panel()->OnCommand(lyric_command_copy_with_stamp);
    EXPECT_NE(std::wstring::npos, Clipboard().find(L"[00:05.00]two"));
    Panel()->OnCommand(lyric_command_copy_without_stamp);
    // An empty clipboard would pass this check as well, so the next line also asks for the text of
    // the second line.
    EXPECT_EQ(std::wstring::npos, Clipboard().find(L"[00:"));
    EXPECT_NE(std::wstring::npos, Clipboard().find(L"two"));

    // The new file differs in line count and in text, so neither the old sheet nor an empty one
    // can end the wait.
    WriteTestFile(m_dir + L"\\copy.lrc", "[00:01.00]edited\n");
    Panel()->OnCommand(lyric_command_reload);
    EXPECT_TRUE(WaitFor([&] { return Panel()->Sheet().lines.size() == 1 && Panel()->Sheet().lines[0].text == L"edited"; }));

    Panel()->OnCommand(lyric_command_align_center_right);
    EXPECT_EQ(3, Panel()->Settings().alignment);
    int asked = 0;
    // Fills in a colour for every request but accepts only the colour chooser, so the font command
    // is answered as if the user had cancelled. The counter ends at 2, one colour and one font,
    // which shows that the colour reset asks nothing.
    SetChooserAnswerer([&](chooser_request& r) {
        asked++;
        r.colour = 0x010203;
        return r.kind == chooser_kind::colour;
    });
    Panel()->OnCommand(lyric_command_color_background);
    EXPECT_EQ(0x010203u, Panel()->Settings().background_colour);
    Panel()->OnCommand(lyric_command_font);  // refused: nothing changes
    Panel()->OnCommand(lyric_command_color_reset);
    // Reset brings back white and, as a COLORREF keeps blue in the high byte and red in the low
    // one, a green of 0x73 for the normal text.
    EXPECT_EQ(0xFFFFFFu, Panel()->Settings().background_colour);
    EXPECT_EQ(0x007300u, Panel()->Settings().normal_colour);
    EXPECT_EQ(2, asked);

    // The flag is set by hand to stand for an open sheet. The command must leave it alone, and the
    // test clears it itself because no sheet will do so on closing.
    Panel()->Settings().settings_sheet_open = true;
    Panel()->OnCommand(lyric_command_settings);  // one sheet at a time: returns at once
    EXPECT_TRUE(Panel()->Settings().settings_sheet_open);
    Panel()->Settings().settings_sheet_open = false;
}

// Binary mode keeps CR LF as it is in the file, which the byte comparisons rely on. A file that is
// missing gives "", the same as an empty one, and the save tests use that to show that nothing was
// written.
std::string ReadAll(const std::wstring& path) {
    std::ifstream f(path.c_str(), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST_F(Commands, AssociateDisableAndEnable) {
    PlayLyric(L"assoc", kLrc);
    std::wstring other = m_dir + L"\\other.lrc";
    WriteTestFile(other, "[00:01.00]associated\n");
    SetChooserAnswerer([&](chooser_request& r) {
        r.path = other;
        return r.kind == chooser_kind::open_file;
    });
    // The number must already differ when the command returns, so it is compared without waiting
    // for a result of the new search.
    uint32_t before = Panel()->RequestNumber();
    Panel()->OnCommand(lyric_command_associate);
    EXPECT_NE(before, Panel()->RequestNumber()) << "a new search";
    std::wstring xml = m_dir + L"\\profile\\brisquel.xml";
    // The XML is read straight after each command without a wait, so the commands must have stored
    // the association by the time they return. Disabling and enabling change only the attribute's
    // value.
    EXPECT_NE(std::string::npos, ReadAll(xml).find("other.lrc"));
    Panel()->OnCommand(lyric_command_disable_association);
    EXPECT_NE(std::string::npos, ReadAll(xml).find("disabled=\"true\""));
    Panel()->OnCommand(lyric_command_enable_association);
    EXPECT_NE(std::string::npos, ReadAll(xml).find("disabled=\"false\""));
}

// This thread's "Online search" windows (other test programs run beside this one).
TEST_F(Commands, MainMenuGroupHoldsElevenCommandsThatReachTheFirstPanelWhilePlaying) {
    // The menu comes back as one text line per item, with depth shown by leading blanks. The
    // group's line is searched for by name, since its place depends on the player's other entries.
    std::vector<string8> menu = Run("mainmenu");
    size_t group = 0;
    while (group < menu.size() && menu[group].find("Brisquel 2") == string8::npos) group++;
    ASSERT_LT(group, menu.size());
    EXPECT_NE(string8::npos, menu[group].find(">")) << "a popup";
    EXPECT_NE(0u, menu[group].find_first_not_of(' ')) << "under the player's own group";
    const char* names[] = {"Next Lyrics", "Save", "Save to tag", "Refresh", "Online search", "Adjust offset",
                           "Adjust codepage", "Copy lyric with stamp", "Copy lyric without stamp",
                           "Open lyric with external editor", "Open lyric location"};
    // Makes sure that eleven lines follow the group's own. With the group at index 5, the items
    // are 6 to 16 and the list needs at least 17 lines.
    ASSERT_LE(group + 11, menu.size() - 1);
    for (size_t i = 0; i < 11; i++) {
        EXPECT_NE(string8::npos, menu[group + 1 + i].find(names[i])) << menu[group + 1 + i];
        // Nothing plays yet and still no item is disabled, so the command itself has to cope with
        // having no track, as the next step checks.
        EXPECT_EQ(string8::npos, menu[group + 1 + i].find("[disabled]"));
    }

    // Nothing plays: nothing happens.
    Run("mainmenu-run Brisquel 2/Open lyric location\nadvance 50");
    EXPECT_TRUE(shell.empty());
    // A second panel: the command goes to the first only.
    Run("panel-add element");
    PlayLyric(L"menu_run", kLrc);
    Run("mainmenu-run Brisquel 2/Open lyric location\nadvance 50");
    // Both panels get the same track, so a command that went to each of them would leave two
    // requests.
    EXPECT_TRUE(WaitFor([&] { return shell.size() == 1; }));
    EXPECT_EQ(1u, shell.size());
}

// The lyric lives in the track's tag and has no file of its own to edit. The editor command
// therefore opens the player's properties for the track, seen as one console line, and sends
// nothing to the shell.
TEST_F(Commands, ATagLyricOpensThePlayersProperties) {
    std::wstring p = m_dir + L"\\tagged.mp3";
    WriteTestFile(p, "data");
    WriteTestFile(p + L".tags", "title=tagged\nartist=Tester\nlength=30\nLYRICS=[00:01.00]from the tag\n");
    Run("add " + fb_utf8(p) + "\nplay 1\nadvance 100");
    ASSERT_TRUE(WaitFor([&] { return Panel() && Panel()->CurrentLyric().kind == lyric_kind_tag; }));
    // The console already holds earlier output; the count taken here limits the check to what the
    // command adds.
    size_t from = h->console_out().lines().size();
    Panel()->OnCommand(lyric_command_external_editor);
    auto lines = h->console_out().lines_since(from);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("player: properties of 1 track(s)", lines[0]);
    EXPECT_TRUE(shell.empty());
}

int OnlineSearchWindows() {
    int n = 0;
    // A callback for the system cannot capture anything, so the counter travels as the LPARAM.
    // Returning TRUE keeps the enumeration going to the thread's last window.
    EnumThreadWindows(GetCurrentThreadId(), [](HWND w, LPARAM count) WINAPI -> BOOL {
        wchar_t caption[64] = L"";
        GetWindowTextW(w, caption, 64);
        if (wcscmp(caption, L"Online search") == 0) ++*reinterpret_cast<int*>(count);
        return TRUE;
    }, reinterpret_cast<LPARAM>(&n));
    return n;
}

TEST_F(Commands, OnlineSearchOpenedTwiceGivesOneDialogAndNoTrackNone) {
    PlayLyric(L"online", kLrc);
    Panel()->OnCommand(lyric_command_online_search);
    auto* first = Panel()->OnlineSearch();
    ASSERT_TRUE(first && first->IsOpen());
    Panel()->OnCommand(lyric_command_online_search);
    // The dialog is asked for again instead of through the first pointer, because the second
    // command may have replaced the object. The window count then shows that only one is left.
    ASSERT_TRUE(Panel()->OnlineSearch() && Panel()->OnlineSearch()->IsOpen());
    EXPECT_EQ(1, OnlineSearchWindows());
    Run("stop\nadvance 100");
    Panel()->OnCommand(lyric_command_online_search);  // nothing plays: it only closes the open one
    EXPECT_EQ(nullptr, Panel()->OnlineSearch());
    EXPECT_EQ(0, OnlineSearchWindows());
}

// The fake service's lyric for "Online Artist - Online Song", as the job holds it (lines end in CR LF).
const char kOnlineLrc[] = "[ar:Online Artist]\r\n[ti:Online Song]\r\n[00:00.50]Found online, first line\r\n"
                          "[00:06.00]Second line from the lyric service\r\n[00:15.00]Third line\r\n[00:25.00]Last line\r\n";

// A tag value as the stand-in player's sidecar holds it: one line, CR and LF written as "\r" and "\n".
std::string SidecarLine(const std::string& field, const std::string& value) {
    // For the field LYRICS and the value "a", CR, LF, "b" the result is the single line
    // LYRICS=a\r\nb with the breaks spelled out, ended by a real LF.
    std::string line = field + "=";
    for (char c : value) line += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    return line + "\n";
}

class SaveCommands : public Commands {
protected:
    // Plays a track the fake service has a synced lyric for, with no lyric file beside it and automatic
    // saving off, so that whatever is written is the command's doing.
    void PlayOnlineLyric() {
        std::wstring track = m_dir + L"\\online.mp3";
        WriteTestFile(track, "data");
        WriteTestFile(track + L".tags", "title=Online Song\nartist=Online Artist\nlength=40\n");
        // Switched off before the track plays, because the search job works with the settings it
        // finds at its start.
        Panel()->Settings().save_scheme = lyric_save_none;
        Run(kEnableFields);
        Run("add " + fb_utf8(track) + "\nplay 1\nadvance 100");
        // Waits until the fields show the service's own first line, so the online lyric has
        // reached the panel before any command runs.
        ASSERT_TRUE(WaitFor([&] { return Fields() == "1|1|Found online, first line"; }, 10000)) << Fields();
    }
    // As a member it exists before SetUp and until after TearDown, so the service outlives the
    // player that asks it.
    fake_lyric_service online;
};

// One loaded lyric is saved three times with only the scheme changed in between, which shows that
// the command reads the scheme when it runs and not when the lyric came in.
TEST_F(SaveCommands, SaveWritesTheOnlineLyricWhereTheSaveSchemeSays) {
    struct row {
        int scheme;
        std::wstring folder;
    } rows[] = {
        {lyric_save_profile_folder, m_dir + L"\\profile\\lyrics"},
        {lyric_save_track_folder, m_dir},
        {lyric_save_user_folder, m_dir + L"\\mine"},
    };
    // A file left beside the track by an earlier run would be found before the service is asked.
    for (const row& r : rows) DeleteFileW((r.folder + L"\\Online Artist -Online Song.lrc").c_str());
    Panel()->Settings().user_folder = m_dir + L"\\mine";  // the search job takes the settings as they are now
    PlayOnlineLyric();
    for (const row& r : rows) {
        // The name is the artist, a blank, a hyphen and the title, with no blank after the hyphen.
        std::wstring file = r.folder + L"\\Online Artist -Online Song.lrc";
        EXPECT_EQ("", ReadAll(file)) << r.scheme;  // automatic saving wrote nothing
        Panel()->Settings().save_scheme = r.scheme;
        Panel()->OnCommand(lyric_command_save);
        // Read without a wait, so the file must be complete when the command returns, CR LF
        // included.
        EXPECT_EQ(kOnlineLrc, ReadAll(file)) << r.scheme;
    }
    // "Don't save" writes nothing anywhere.
    std::wstring profile_file = m_dir + L"\\profile\\lyrics\\Online Artist -Online Song.lrc";
    // The loop above has left this file behind; it has to go first, or it would look like a new
    // save.
    DeleteFileW(profile_file.c_str());
    Panel()->Settings().save_scheme = lyric_save_none;
    Panel()->OnCommand(lyric_command_save);
    EXPECT_EQ("", ReadAll(profile_file));
}

TEST_F(SaveCommands, SaveToTagWritesTheTracksTag) {
    PlayOnlineLyric();
    std::wstring sidecar = m_dir + L"\\online.mp3.tags";
    EXPECT_EQ(std::string::npos, ReadAll(sidecar).find("LYRICS="));
    Panel()->OnCommand(lyric_command_save_to_tag);
    std::string tags;
    // Unlike the file save, the tag may be written after the command has returned, so the sidecar
    // is polled.
    EXPECT_TRUE(WaitFor([&] { return (tags = ReadAll(sidecar)).find("LYRICS=") != std::string::npos; })) << tags;
    EXPECT_NE(std::string::npos, tags.find(SidecarLine("LYRICS", kOnlineLrc))) << tags;
    // The write must add the lyric without dropping the tags that were there.
    EXPECT_NE(std::string::npos, tags.find("title=Online Song\n")) << tags;
}

// A lyric read from the file beside the track: "Save" copies it into the profile's folder, "Save to tag"
// puts it into the tag; the file itself stays as it was.
TEST_F(SaveCommands, ALocalFileLyricIsSavedToTheProfileFolderAndTheTag) {
    PlayLyric(L"local", kLrc);
    Panel()->Settings().save_scheme = lyric_save_profile_folder;
    Panel()->OnCommand(lyric_command_save);
    // The LF endings of the source come through unchanged; no CR may be added on the way.
    EXPECT_EQ(kLrc, ReadAll(m_dir + L"\\profile\\lyrics\\Tester -local.lrc"));
    Panel()->OnCommand(lyric_command_save_to_tag);
    std::string tags;
    EXPECT_TRUE(WaitFor([&] { return (tags = ReadAll(m_dir + L"\\local.mp3.tags")).find("LYRICS=") != std::string::npos; }));
    EXPECT_NE(std::string::npos, tags.find(SidecarLine("LYRICS", kLrc))) << tags;
    EXPECT_EQ(kLrc, ReadAll(m_dir + L"\\local.lrc"));
}

}  // namespace
