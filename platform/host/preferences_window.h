// The player's preferences window: a tree of the components' pages beside the page shown, with Reset,
// OK, Cancel and Apply. Owned by the main window but not modal, so it stays usable while a modal dialog
// of the main window runs. ui_control opens it; the prefs script commands drive it.
#pragma once
#include "host.h"
#include "host_script.h"
#include "fb/preferences.h"
#include "win32/plain_window.h"

namespace host {

class preferences_window : public win32::plain_window<preferences_window> {
public:
    enum { id_tree = 0x3000, id_apply = 0x3001, id_reset = 0x3002 };  // OK and Cancel are IDOK and IDCANCEL
    explicit preferences_window(player_host& h);
    ~preferences_window();
    // Opens the window when needed and shows the page (GUID_NULL: the page shown, else the first); false
    // for an unknown page.
    bool show(const GUID& page);
    void close();  // as Cancel: nothing is applied
    bool is_open() const { return hwnd() != nullptr; }

    struct page_state {
        string8 name;
        bool v3 = false;
        unsigned flags = 0;  // of a newer page
        bool apply_enabled = false, reset_enabled = false;
    };
    bool current_state(page_state& out);  // false when no page is shown
    HWND page_window() const { return m_page_wnd; }
    // A button, as a click does: Apply and Reset act on the shown page, OK applies a changed page and
    // closes, Cancel closes.
    void press(int id);
    // Pages as the tree lists them: "Tools/Skyreel Radio {GUID}".
    std::vector<string8> page_list();

private:
    friend class win32::plain_window<preferences_window>;
    class state_callback;
    LRESULT handle_message(UINT msg, WPARAM wp, LPARAM lp);
    void create_controls();
    void fill_tree();
    void select(size_t index);
    void open_page(size_t index);
    void close_page();
    void update_buttons();
    RECT page_rect();

    player_host& m_host;
    std::vector<service_ptr_t<preferences_page>> m_pages;
    std::vector<void*> m_items;  // tree items of m_pages
    size_t m_current = SIZE_MAX;
    preferences_page_instance_ptr m_instance;
    service_ptr_t<state_callback> m_callback;
    HWND m_page_wnd = nullptr;
    win32::unique_font m_font;
    bool m_selecting = false;
};

// The player's window (the one ui_control opens); null when the player has none.
preferences_window* find_preferences_window(player_host& h);

// Answers the next message box of the main thread (a page's question) with the button `answer` (IDYES,
// IDNO, ...), recording its caption and text, until disarmed. For tests and scripts, which have no person
// to answer.
class message_box_answer {
public:
    explicit message_box_answer(int answer);
    ~message_box_answer();
    bool asked() const { return !m_question.empty(); }
    const string8& question() const { return m_question; }  // "CAPTION: TEXT"

private:
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD);
    int m_answer;
    string8 m_question;
    UINT_PTR m_timer = 0;
    message_box_answer* m_outer;
    script_nested_pause m_pause;  // the script's next lines wait for the answer
};

}  // namespace host
