/*
 * Runs the component's dialogs inside a test program, against a player host that lives from the
 * environment's SetUp to its TearDown; the helpers for tracks and playback work just between those
 * two. Drive feeds a list of steps from a timer, so a test can operate a dialog while the dialog
 * runs its own message loop. The steps find the dialog by caption, work its controls through
 * window messages and read back the results. A recording window takes the place of the lyrics
 * window and notes which messages reach it.
 */
#include "dialog_harness.h"
#include "host.h"
#include "host_playback.h"
#include "host_tracks.h"
#include "screen_capture.h"
#include "search/lyric_messages.h"
#include "test_files.h"
#include "test_paths.h"
#include "../wpf/wpf_test_util.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <algorithm>

extern "C" foobar2000_client* foobar2000_get_interface(foobar2000_api* api, HINSTANCE module);

namespace {
host::player_host* g_player = nullptr;

// A scratch folder of this program alone: dialogs_test and online_search_test share this harness and
// run at the same time, so neither may see the other's profile or tracks.
std::wstring ProgramScratchPath(const std::wstring& what) {
    // The array is filled while the constructor's arguments are evaluated, before the text is
    // copied from it. For dialogs_test.exe and "profile" the folder name becomes
    // dialogs_test_profile.
    wchar_t module[MAX_PATH] = L"";
    std::wstring name(module, GetModuleFileNameW(nullptr, module, MAX_PATH));
    name.erase(0, name.find_last_of(L"\\/") + 1);
    // Without a dot rfind gives npos, and the minimum turns that into the length, so nothing is
    // erased instead of an exception being thrown.
    name.erase(std::min(name.rfind(L'.'), name.size()));
    return test_scratch_path(name + L"_" + what);
}

class PlayerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_WIN95_CLASSES | ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&classes);
        host::player_host::settings s;
        s.profile_dir = ProgramScratchPath(L"profile");
        g_player = new host::player_host(s);
        // The entry point is linked into this program, so the module handle is that of the
        // executable and no DLL is loaded.
        g_player->add_component(&foobar2000_get_interface, GetModuleHandleW(nullptr), "brisquel.dll");
        g_player->start();
    }
    void TearDown() override {
        delete g_player;
        g_player = nullptr;
    }
};
// Registered during static initialization, before the tests run. Googletest takes ownership, so
// the object must not be deleted here.
const auto* g_environment = ::testing::AddGlobalTestEnvironment(new PlayerEnvironment);

std::vector<std::function<bool()>> g_steps;
// Index of the step to run next; equal to the number of steps when all are done, which is also the
// state before the first Drive.
size_t g_step = 0;
}  // namespace

host::player_host& TestPlayer() { return *g_player; }

recording_window::recording_window() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"recording_lyrics_window";
    wc.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
    // Fails harmlessly for a second window, as the class is then registered already and creation
    // uses it.
    RegisterClassW(&wc);
    hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"lyrics", WS_POPUP | WS_VISIBLE, 0, 0, 160, 90, nullptr,
                           nullptr, wc.hInstance, this);
    // Does the first paint now and then forgets what creation recorded, so the first Take reports
    // nothing but what the test caused.
    UpdateWindow(hwnd);
    messages.clear();
}

recording_window::~recording_window() { DestroyWindow(hwnd); }

// Gives the names since the last call, joined by blanks, and starts afresh. A waiting repaint of
// exactly the tick rectangle counts as "paint" although WM_PAINT has not come yet; validating the
// window afterwards keeps it from being reported twice.
std::string recording_window::Take() {
    std::string out;
    for (const recorded_message& m : messages) out += (out.empty() ? "" : " ") + m.name;
    messages.clear();
    RECT pending, tick = {3, 3, 7, 7};
    if (GetUpdateRect(hwnd, &pending, FALSE) && EqualRect(&pending, &tick)) out += out.empty() ? "paint" : " paint";
    ValidateRect(hwnd, nullptr);
    return out;
}

LRESULT CALLBACK recording_window::Proc(HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(w, GWLP_USERDATA, (LONG_PTR)reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    auto* self = reinterpret_cast<recording_window*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    auto add = [&](const char* name, const wchar_t* text = nullptr) {
        // Messages sent before WM_NCCREATE find no object yet, hence the check.
        if (self) self->messages.push_back({name, wparam, text ? text : L""});
    };
    switch (message) {
    case WM_LYRIC_APPLY_STYLE: add("style"); return 0;
    // A real resize carries the client size in lparam, so just the message with both values zero
    // is recorded.
    case WM_SIZE: if (wparam == 0 && lparam == 0) add("size"); return 0;
    case WM_LYRIC_RESTART_TIMER: add("timer"); return 0;
    case WM_LYRIC_SET_TEXT: add("text", reinterpret_cast<const wchar_t*>(lparam)); return 0;
    case WM_LYRIC_SET_CODEPAGE: add("codepage", reinterpret_cast<const wchar_t*>(lparam)); return 0;
    case WM_LYRIC_DISPLAY_RESULT: add("display"); return 0;
    case WM_PAINT: {
        // BeginPaint clears the update region for any rectangle; without it Windows would keep
        // sending WM_PAINT.
        PAINTSTRUCT ps;
        BeginPaint(w, &ps);
        RECT tick = {3, 3, 7, 7};
        if (EqualRect(&ps.rcPaint, &tick)) add("paint");
        EndPaint(w, &ps);
        return 0;
    }
    }
    return DefWindowProcW(w, message, wparam, lparam);
}

// A step returns true when it is done and false to be called again at the next tick, so it can
// wait for a dialog by polling. An empty list finishes at the first tick.
void Drive(std::vector<std::function<bool()>> steps) {
    g_steps = std::move(steps);
    g_step = 0;
    test_run_from_timer([] {
        // A step that pumps messages (as the dialogs do) may see the next tick: it waits for the step.
        static bool running = false;
        if (running) return false;
        if (g_step >= g_steps.size()) return true;
        running = true;
        bool done = g_steps[g_step]();
        running = false;
        if (done) g_step++;
        return g_step == g_steps.size();
    });
}

bool DriveFinished() { return g_step == g_steps.size(); }

// Only this thread's windows: other test programs run beside this one.
HWND FindDialog(const wchar_t* caption) {
    // Caption and result travel through the LPARAM, because a lambda used as a Windows callback
    // cannot capture.
    struct search {
        const wchar_t* caption;
        HWND found;
    } s = {caption, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), [](HWND w, LPARAM data) WINAPI -> BOOL {
        auto* s = reinterpret_cast<search*>(data);
        wchar_t cls[16] = L"", text[256] = L"";
        GetClassNameW(w, cls, 16);
        GetWindowTextW(w, text, 256);
        // #32770 is the window class of standard dialogs. TRUE goes on to the next window; with no
        // match the result stays null, which a step can take as "not yet".
        if (wcscmp(cls, L"#32770") || wcscmp(text, s->caption) || !IsWindowVisible(w)) return TRUE;
        s->found = w;
        return FALSE;
    }, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// Sent, so it returns after the click has been handled. For a button that opens a modal dialog use
// PressButton, which posts and returns at once.
void ClickItem(HWND dialog, int id) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

void SetItemText(HWND dialog, int id, const wchar_t* text) { SetDlgItemTextW(dialog, id, text); }

void SelectCombo(HWND dialog, int id, int index) {
    SendDlgItemMessageW(dialog, id, CB_SETCURSEL, index, 0);
    // CB_SETCURSEL does not notify the parent, so the message a user's choice would cause is sent
    // by hand.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)GetDlgItem(dialog, id));
}

std::wstring ItemText(HWND dialog, int id) {
    wchar_t text[2048] = L"";
    GetDlgItemTextW(dialog, id, text, 2048);
    return text;
}

bool ItemChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
bool ItemEnabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

void PressButton(HWND dialog, int id) { PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id)); }

std::wstring ListCell(HWND dialog, int id, int row, int column) {
    wchar_t text[1024] = L"";
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 1024;
    SendDlgItemMessageW(dialog, id, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    return text;
}

void SaveScreen(HWND window, const wchar_t* name) {
    // The picture is read from the screen: nothing may lie over the window meanwhile.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The screen shows a new window a little later than it exists: let it be painted (the driver's own
    // timer is left for later, so that its steps do not run inside one another).
    for (DWORD end = GetTickCount() + 800; (LONG)(GetTickCount() - end) < 0; Sleep(20)) {
        MSG msg;
        // The two ranges leave out WM_TIMER alone, which stays queued for later.
        while (PeekMessageW(&msg, nullptr, 0, WM_TIMER - 1, PM_REMOVE) ||
               PeekMessageW(&msg, nullptr, WM_TIMER + 1, 0xFFFF, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
    }
    test_save_window_bmp(window, test_scratch_path(L"screens") + L"\\" + name + L".bmp");
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

metadb_handle_ptr MakeTrack(const std::wstring& name, const std::string& tags, bool play) {
    std::wstring dir = ProgramScratchPath(L"tracks");
    std::wstring path = dir + L"\\" + name;
    WriteTestFile(path, "audio");
    // The length line is appended directly, so non-empty tags must end in a newline: "artist=A\n"
    // gives two lines, while "artist=A" would run into the length.
    WriteTestFile(path + L".tags", tags + "length=200\n");
    metadb_handle_ptr track = g_player->tracks().handle(fb_utf8(path).c_str());
    // Comes after the tags are written and before playing, so that a name used by an earlier test
    // does not bring back its old info.
    g_player->tracks().forget_cached_info(track);
    if (play) {
        g_player->playback().play(track);
        g_player->pump_messages();
    }
    return track;
}

void StopPlayback() {
    g_player->playback().stop();
    g_player->pump_messages();
}
