// Both panel hosts in the stand-in player's layout: column panels moved between containers and made again,
// layout elements with edit mode, visibility and bump, the registration, the stored layout across a restart
// and a lifetime stress with a formatting thread.
#include "panel_harness.h"
#include "panel/dialog_main.h"
#include "panel/hosts/element_host.h"
#include "panel/panel_registry.h"
#include "config/lyric_config.h"
#include <atomic>
#include <set>
#include <thread>

namespace {

// Stamps at 1, 5, 10 and 14 s: a track advanced by 2000 ms stands on "one", and after 4000 ms
// more, at 6 s, on "two".
const char kLrc[] = "[00:01.00]one\n[00:05.00]two\n[00:10.00]three\n[00:14.00]four\n";

// Gives each test a running host with the fields enabled and a 400 by 300 window. Panels are then
// driven by text commands, several to a call when split by line breaks.
class PanelHosts : public panel_harness {
protected:
    void SetUp() override {
        panel_harness::SetUp();
        Run(string8(kEnableFields) + "\nwindow-size 400 300");
    }
    // Null when no panel is open, so tests that use the result directly must add a panel first.
    dialog_main* First() {
        auto p = CopyPanels();
        return p.empty() ? nullptr : p.front();
    }
};

TEST_F(PanelHosts, ColumnPanelMovesToAnotherContainerKeepingItsWindowAndLyric) {
    Run("panel-add column 0\nadd " + Track(L"song", 30, kLrc) + "\nplay\nadvance 2000");
    // The lyric does not have to be there as soon as the commands return, so the fields are
    // polled. The test stops here on failure because the later checks need a lyric on show.
    ASSERT_TRUE(WaitFor([&] { return Fields() == "1|1|one"; })) << Fields();
    HWND before = h->panels().window_of(1);
    // The window handle and the object address are both kept, since a move could preserve one and
    // replace the other.
    dialog_main* object = First();
    Run("panel-transfer 1 1");
    EXPECT_EQ(h->panels().window_of(1), before);
    EXPECT_EQ(GetParent(before), h->panels().container_window(1));
    EXPECT_TRUE(IsWindowVisible(before));
    EXPECT_EQ(First(), object);
    EXPECT_EQ(CopyPanels().size(), 1u);
    EXPECT_EQ(h->panels().relinquished(), std::vector<string8>{"container 0: relinquished"});
    EXPECT_EQ(object->DisplayKind(), panel_display::synced);
    EXPECT_EQ(Fields(), "1|1|one");

    // Destroyed and made again on the same object: the lyric is searched and drawn again.
    Run("panel-recreate 1\nadvance 100");
    EXPECT_EQ(First(), object);
    // The display kind alone would not show that the new window painted, so at least one drawn
    // frame is awaited as well.
    EXPECT_TRUE(WaitFor([&] { return object->DisplayKind() == panel_display::synced && object->FramesDrawn() > 0; }));
    // The second track starts with no panel open, so nothing is left to fill the fields and all
    // three parts are empty.
    Run("panel-remove 1\nadd " + Track(L"other", 30, kLrc) + "\nplay 2\nadvance 500");
    EXPECT_TRUE(CopyPanels().empty());
    EXPECT_EQ(Fields(), "||");
}

TEST_F(PanelHosts, ColumnPanelSizeLimits) {
    Run("panel-add column");
    auto limits = h->panels().find(1).column->get_size_limits();
    EXPECT_EQ(limits.min_width, 0);
    EXPECT_EQ(limits.min_height, 0);
    // The largest signed 32-bit value, so with the minimum of 0 the host may give the column any
    // size.
    EXPECT_EQ(limits.max_width, 0x7FFFFFFF);
    EXPECT_EQ(limits.max_height, 0x7FFFFFFF);
}

TEST_F(PanelHosts, ElementFollowsEditModeAndVisibility) {
    Run("panel-add element\nadd " + Track(L"song", 30, kLrc) + "\nplay\nadvance 2000");
    ASSERT_TRUE(WaitFor([&] { return First()->DisplayKind() == panel_display::synced; }));
    HWND w = h->panels().window_of(1);
    Run("edit-mode 1");
    EXPECT_FALSE(IsWindowEnabled(w));
    Run("edit-mode 0");
    EXPECT_TRUE(IsWindowEnabled(w));
    EXPECT_TRUE(First()->TimerRunning());
    Run("panel-visible 1 0");
    EXPECT_FALSE(First()->TimerRunning());
    // The frame count is taken while the panel is hidden. A further 1000 ms of playback must not
    // add to it, which shows that drawing stops along with the timer.
    unsigned frames = First()->FramesDrawn();
    Run("advance 1000");
    EXPECT_EQ(First()->FramesDrawn(), frames);
    Run("panel-visible 1 1");
    EXPECT_TRUE(First()->TimerRunning());
    auto limits = h->panels().find(1).element->get_min_max_info();
    EXPECT_EQ(limits.min_width, 0);
    // 0x100000 is 1048576; the element reports a smaller maximum than the column panel's
    // 0x7FFFFFFF.
    EXPECT_EQ(limits.max_width, 0x100000);
    EXPECT_EQ(limits.max_height, 0x100000);
}

TEST_F(PanelHosts, HostColoursReachTheSettingsOrAreSwitchedOff) {
    Run("element-colours #102030 #405060 #708090\nelement-font Tahoma 14\npanel-add element");
    // A reference, not a copy, so the check after the colours are switched off reads the live
    // settings.
    lyric_config& s = First()->Settings();
    EXPECT_EQ(s.dui_background_colour, RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(s.dui_highlight_colour, RGB(0x70, 0x80, 0x90));
    EXPECT_NE(s.dui_font, nullptr);
    // Only the colours are switched off by name, yet the font handed over earlier has to go as
    // well.
    Run("element-colours none");
    EXPECT_EQ(s.dui_font, nullptr);
}

TEST_F(PanelHosts, BumpFlashesTheFirstElementTheHostActivates) {
    Run("panel-add element 0\npanel-add element 1");
    // Has to name the same template instance that the panels are made from, because the set of
    // instances belongs to that type.
    typedef my_ImplementBumpableElem<uie_lyrics_dui> element_t;
    ASSERT_EQ(element_t::Instances().size(), 2u);
    // Refuse the first in the set's order, so the other one flashes.
    auto* first = *element_t::Instances().begin();
    auto* second = *std::next(element_t::Instances().begin());
    // The set's order need not be the order of adding, so the id of its first member is looked up.
    // The cast gives the address of the interface part, which can differ from that of the whole
    // object.
    int first_id = h->panels().find(1).element.get_ptr() == static_cast<ui_element_instance*>(first) ? 1 : 2;
    Run("panel-activation " + std::to_string(first_id) + " refuse");
    EXPECT_EQ(Last("bump"), "bump: activated");
    EXPECT_EQ(first->Flash(), nullptr);
    ASSERT_NE(second->Flash(), nullptr);
    HWND flash = second->Flash()->hwnd();
    // Masking and comparing with the same value demands all four of its bits while letting other
    // style bits be set.
    EXPECT_EQ(GetWindowLongW(flash, GWL_EXSTYLE) & 0x800A8, 0x800A8);
    EXPECT_EQ(GetWindowLongW(flash, GWL_STYLE) & WS_POPUP, (LONG)WS_POPUP);
    BYTE alpha = 0;
    DWORD flags = 0;
    EXPECT_TRUE(GetLayeredWindowAttributes(flash, nullptr, &alpha, &flags));
    // 128 of 255 is about half opaque, so the element below shows through the flash.
    EXPECT_EQ(alpha, 128);
    RECT a, b;
    GetWindowRect(flash, &a);
    GetWindowRect(second->get_wnd(), &b);
    EXPECT_TRUE(EqualRect(&a, &b));
    EXPECT_TRUE(IsWindowVisible(flash));
    // Visible, hidden, visible, gone: three expiries of 500 ms.
    EXPECT_TRUE(WaitFor([&] { return second->Flash()->Expiries() >= 1; }));
    EXPECT_TRUE(WaitFor([&] { return second->Flash()->Expiries() >= 3; }));
    EXPECT_FALSE(IsWindowVisible(flash));
    // With both elements refusing there is none left to flash, and the command has to report that.
    Run("panel-activation 1 refuse\npanel-activation 2 refuse");
    EXPECT_EQ(Last("bump"), "bump: none");
}

TEST_F(PanelHosts, RegistersItsServices) {
    auto out = Run("services brisquel.dll");
    std::set<string8> classes;
    // Cuts out the word after the colon and blank. In "x: initquit y" the colon is at 1 and the
    // next blank at 11, so 11 - 1 - 2 = 8 characters are taken from position 3.
    for (auto& l : out) classes.insert(l.substr(l.find(':') + 2, l.find(' ', l.find(':') + 2) - l.find(':') - 2));
    for (const char* c : {"metadb_display_field_provider", "componentversion", "initquit", "ui_extension::window",
                          "ui_element", "play_callback_static"})
        EXPECT_TRUE(classes.count(c)) << c;
    EXPECT_EQ(Last("cfg-get brisquel.dll {9A0F6667-0772-4C00-AD30-751E07FF79BF}"),
              "{9A0F6667-0772-4C00-AD30-751E07FF79BF}: 00 00 00 00 (int 0)");
    EXPECT_EQ(Last("cfg-get brisquel.dll {BD6D31D4-DF03-4C82-B07C-4CF0C65E7B53}"),
              "{BD6D31D4-DF03-4C82-B07C-4CF0C65E7B53}: 00 00 00 00 (int 0)");
}

TEST_F(PanelHosts, PanelsAndTheirSettingsComeBackAfterARestart) {
    Run("panel-add element 0\npanel-add column 1");
    auto panels = CopyPanels();
    ASSERT_EQ(panels.size(), 2u);
    // Each panel gets a different changed setting, so settings lost or given to the wrong panel
    // would show after the restart.
    panels[0]->Settings().alignment = 4;
    panels[1]->Settings().line_padding = 9;
    Restart();
    // The pointers taken before the restart belong to the earlier panels, so the list has to be
    // fetched again.
    panels = CopyPanels();
    ASSERT_EQ(panels.size(), 2u);
    auto& p = h->panels().placements();
    EXPECT_EQ(p[0]->type, host::panel_layout::kind::element);
    EXPECT_EQ(p[1]->type, host::panel_layout::kind::column);
    EXPECT_EQ(p[1]->container, 1);
    EXPECT_EQ(panels[0]->Settings().alignment, 4);
    EXPECT_EQ(panels[1]->Settings().line_padding, 9);
    // The bytes are shown lowest first, so 01 00 00 00 reads as 1.
    EXPECT_EQ(Last("cfg-get brisquel.dll {8052FFB7-F01A-49A8-A3B1-653437CAE6DB}"),
              "{8052FFB7-F01A-49A8-A3B1-653437CAE6DB}: 01 00 00 00 (int 1)");
}

TEST_F(PanelHosts, DamagedStoredLayoutOpensWithoutPanels) {
    Run("panel-add element");
    // The path is asked for while the host is running. The file is then replaced between quitting
    // and making the new host, so that the new one is what reads it.
    std::wstring file = h->panels().layout_file();
    Quit();
    WriteTestFile(file, "FBLAYOUT\x01\0\0\0\xff\xff\xff\x7f");
    MakeHost();
    EXPECT_TRUE(h->panels().placements().empty());
}

TEST_F(PanelHosts, AddingAndRemovingPanelsWhileLyricsScrollAndFieldsAreRead) {
    Run("panel-add element 0\nadd " + Track(L"song", 60, kLrc) + "\nplay");
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    // Without a lock of its own: only the formatting thread touches it until the join, and this
    // thread reads it afterwards.
    std::set<string8> seen;
    std::thread formatter([&] {
        metadb_handle_ptr track = h->tracks().list().front();
        service_ptr_t<titleformat_compiler> tf = h->get_service<titleformat_compiler>();
        titleformat_object_ptr script;
        // Square brackets make the section vanish when its field has no value, which is why an
        // empty text is among the accepted results.
        tf->compile(script, "[%lyric_currentline%]");
        while (!done) {
            string8 out;
            track->format_title(nullptr, out, script, nullptr);
            seen.insert(out);
            reads++;
        }
    });
    // Even rounds add an element and odd ones a column, 100 of each. At 60 ms a round playback
    // moves 12 s, past the stamps at 1, 5 and 10 s.
    for (int i = 0; i < 200; i++) {
        Run(string8(i % 2 ? "panel-add column 1" : "panel-add element 1") + "\nadvance 60");
        // The newest placement is the last one, so each round removes the panel it has just added
        // and the first element stays open.
        int id = h->panels().placements().back()->id;
        Run("panel-remove " + std::to_string(id));
    }
    done = true;
    formatter.join();
    // Had the thread read nothing, the set would be empty and the loop over it would pass without
    // checking anything.
    EXPECT_GT(reads.load(), 0);
    std::set<string8> shown = {"", "one", "two", "three", "four"};
    for (auto& v : seen) EXPECT_TRUE(shown.count(v)) << v;
    EXPECT_EQ(CopyPanels().size(), 1u);
}

}  // namespace

namespace {

TEST_F(PanelHosts, FieldsFollowTheNextWindowWhenTheFirstCloses) {
    Run("panel-add element 0\npanel-add column 1\nadd " + Track(L"song", 30, kLrc) + "\nplay\nadvance 2000");
    ASSERT_TRUE(WaitFor([&] { return Fields() == "1|1|one"; })) << Fields();
    // Fails with an exception if fewer than two panels are open, instead of handing on a bad
    // pointer.
    dialog_main* second = CopyPanels().at(1);
    Run("panel-remove 1");
    EXPECT_EQ(CopyPanels(), std::vector<dialog_main*>{second});
    // Playback reaches 6 s, past the stamp at 5 s. The new line can only come from the remaining
    // panel, so the fields are live and not left over from the closed one.
    Run("advance 4000");
    EXPECT_TRUE(WaitFor([&] { return Fields() == "1|1|two"; })) << Fields();
}

TEST_F(PanelHosts, ElementServiceAnswers) {
    service_ptr_t<ui_element_v2> element;
    // If no service has this GUID, or the match lacks the newer interface, the pointer stays empty
    // and the next check ends the test.
    for (auto& e : h->all_services<ui_element>())
        if (e->get_guid() == uie_lyrics_dui::element_guid) e.query(element);
    ASSERT_TRUE(element.is_valid());
    string8 name, description, group;
    element->get_name(name);
    element->get_description(description);
    element->get_element_group(group);
    EXPECT_EQ(name, "Brisquel Panel v2");
    EXPECT_EQ(description, "Displays lyrics.");
    EXPECT_EQ(group, "Panels");
    EXPECT_EQ(element->get_flags(), 3u);
    GUID id;
    string8 command, about;
    ASSERT_TRUE(element->get_popup_command(id, command, about));
    EXPECT_EQ(id, uie_lyrics_dui::element_guid);
    EXPECT_EQ(about, "Activates Brisquel Panel v2 window.");
    // The default configuration is a settings record with its defaults, tagged with the element's GUID.
    auto config = element->get_default_configuration();
    EXPECT_EQ(config->get_guid(), uie_lyrics_dui::element_guid);
    lyric_config read;
    // A value that differs from the default, so finding the default afterwards proves that the
    // stream was really read.
    read.line_padding = 99;
    stream_reader_memblock in(config->get_data(), config->get_data_size());
    abort_callback_dummy abort;
    read.ReadFromStream(&in, config->get_data_size(), abort);
    EXPECT_EQ(read.line_padding, lyric_config().line_padding);
    // An element made while the layout is in edit mode starts disabled.
    Run("edit-mode 1\npanel-add element");
    EXPECT_FALSE(IsWindowEnabled(h->panels().window_of(1)));
}

}  // namespace
