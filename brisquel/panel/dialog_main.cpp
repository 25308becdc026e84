// The lyrics window: creation and destruction, the road of a lyric request, the repaint timer and input.
#include "panel/dialog_main.h"
#include "panel/panel_registry.h"
#include "panel/displays/display_empty.h"
#include "panel/displays/display_format_string.h"
#include "panel/displays/display_lyrics.h"
#include "panel/displays/display_text.h"
#include "base/gdiplus_lifetime.h"
#include "config/verbose_log.h"
#include "store/association_store.h"
#include "fb/keyboard_shortcuts.h"
#include <windowsx.h>

namespace {

// Up to 101 calls, 5 ms apart, while the job answers busy.
template <class F>
void RetryWhileBusy(F call) {
    // The last failed call is not followed by a sleep, so a job that stays busy holds the calling
    // thread for 100 sleeps, about half a second or more, and the request is then dropped without
    // a report.
    for (int i = 0; i < 101; i++) {
        if (call()) return;
        if (i < 100) Sleep(5);
    }
}

// The result is empty when the service cannot be had, so callers test it before use.
service_ptr_t<playback_control> Playback() {
    service_ptr_t<playback_control> pc;
    try_api_create_t(pc);
    return pc;
}

}  // namespace

dialog_main::dialog_main() {
    // Points into this object. Code that replaces m_lyric as a whole has to set the pointer again,
    // as ShowHolderResult does.
    m_lyric.settings = &m_settings;
}

dialog_main::~dialog_main() {
    // The window goes first, while everything its WM_DESTROY reaches is still alive.
    if (m_alive) DestroyWindow(hwnd);
    CloseOnlineSearch(true);
    if (m_job) ReleaseLoader(m_job);
    m_track.release();
    // When OnDestroy has already run, these two calls find nothing left: the running flag is false
    // and the display is null.
    StopTimer();
    SetDisplay(nullptr, panel_display::none);
}

// ---------------------------------------------------------------------------------------------------------
// Messages

INT_PTR dialog_main::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_SIZE:
        OnSize();
        return FALSE;
    case WM_DESTROY:
        OnDestroy();
        return FALSE;
    case WM_PAINT:
        OnPaint();
        return FALSE;
    case WM_ERASEBKGND:
        // A dialog procedure hands its result over through DWLP_MSGRESULT; TRUE there says the
        // background is erased, so the system does not fill it before WM_PAINT.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of wparam itself, so they are masked off: 0xF122 still
        // compares equal to SC_RESTORE, 0xF120.
        if ((wparam & 0xFFF0) == SC_RESTORE) RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE);
        return FALSE;

    case WM_LYRIC_SEARCH_DONE:
        OnSearchDone(wparam, static_cast<uint32_t>(lparam));
        return TRUE;
    case WM_LYRIC_RESULT_READY:
        OnResultReady(static_cast<uint32_t>(lparam));
        return TRUE;
    case WM_LYRIC_COMMAND:
        OnCommand(static_cast<int>(lparam));
        return TRUE;
    case WM_LYRIC_APPLY_STYLE:
        ApplyStyle();
        return TRUE;
    case WM_LYRIC_SET_CODEPAGE:
        // lparam is a bare pointer, here and in WM_LYRIC_SET_TEXT, so the sender must keep the
        // text alive until the message has been handled.
        OnSetCodePage(static_cast<UINT>(wparam), reinterpret_cast<const wchar_t*>(lparam));
        return TRUE;
    case WM_LYRIC_SET_TEXT:
        OnNewText(reinterpret_cast<const wchar_t*>(lparam));
        return TRUE;
    case WM_LYRIC_NEW_TRACK:
    case WM_LYRIC_DYNAMIC_TRACK:
        // Both messages need the same work: whether the track is a stream was stored in m_stream
        // before the message was posted.
        StartSearch(false);
        return TRUE;
    case WM_LYRIC_STOP:
        OnStop();
        return TRUE;
    case WM_LYRIC_RESTART_TIMER:
        RestartTimer();
        return TRUE;
    case WM_LYRIC_START_TIMER:
        StartTimer();
        return TRUE;
    case WM_LYRIC_STOP_TIMER:
        StopTimer();
        return TRUE;
    case WM_LYRIC_DISPLAY_RESULT:
        ShowHolderResult(false);
        return TRUE;

    case WM_LBUTTONDOWN:
        // A click takes the keyboard too, so that the arrow keys scroll what was clicked.
        SetFocus(hwnd);
        SetCapture(hwnd);
        // MAKEPOINTS gives signed coordinates, which matters under capture: above the window y is
        // negative.
        m_press = m_last_drag = MAKEPOINTS(lparam);
        return TRUE;
    case WM_MOUSEMOVE:
        if (wparam & MK_LBUTTON) {
            m_last_drag = MAKEPOINTS(lparam);
            // The distance is the whole way from the press, not the step since the last move: a
            // press at 100 and moves to 110 and 130 pass 10, then 30.
            if (m_display) m_display->Scroll(m_last_drag.y - m_press.y, scroll_drag);
        }
        return TRUE;
    case WM_LBUTTONUP:
        if (m_display) m_display->Scroll(0, scroll_drag_end);
        ReleaseCapture();
        return TRUE;
    case WM_MOUSEWHEEL:
        if (m_display) m_display->Scroll(GET_WHEEL_DELTA_WPARAM(wparam), scroll_wheel);
        return TRUE;
    case WM_LBUTTONDBLCLK:
        SetFocus(hwnd);
        if (!m_sheet.lines.empty() && m_sheet.synced) SendMessageW(hwnd, WM_LYRIC_COMMAND, 0, lyric_command_reset_offset);
        return TRUE;
    case WM_CONTEXTMENU:
        ShowContextMenu(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
        return TRUE;
    case WM_KEYDOWN:
        OnKeyDown(wparam);
        return TRUE;
    case WM_SYSKEYDOWN:
        // A key no shortcut took goes on to the default handling, so that Alt+F4 reaches the player.
        return OnKeyDown(wparam) ? TRUE : FALSE;
    }
    return FALSE;
}

BOOL dialog_main::OnInitDialog() {
    // Set before anything else because ApplyStyle, StartSearch and StartTimer do nothing while it
    // is false.
    m_alive = true;
    GdiplusPanelCreated();
    m_playback = Playback();
    if (auto pc = m_playback) {
        metadb_handle_ptr now;
        if (pc->get_now_playing(now)) m_track = now;
        else m_track.release();
    }
    // The order matters from here on: the bitmap takes its size from the rectangles and is
    // selected into the memory DC, and the display is given the addresses of the rectangles and
    // that DC.
    ComputeRects();
    m_window_dc = GetDC(hwnd);
    m_memory_dc = CreateCompatibleDC(m_window_dc);
    MakeBuffer();
    SetDisplay(new CDisplayName(hwnd, m_memory_dc, &m_client_rect, &m_text_rect, m_track, &m_settings),
               panel_display::background);
    ApplyStyle();
    if (m_track.is_valid()) {
        m_sheet.Clear();
        StartSearch(false);
    }
    // FALSE keeps the dialog manager from setting the keyboard focus itself.
    return FALSE;
}

void dialog_main::ComputeRects() {
    GetClientRect(hwnd, &m_client_rect);
    m_text_rect = m_client_rect;
    // Negative amounts shrink the rectangle: a width of 0 to 300 with a padding of 10 becomes 10
    // to 290.
    InflateRect(&m_text_rect, -m_settings.horizontal_padding, -m_settings.vertical_padding);
}

void dialog_main::MakeBuffer() {
    // Made from the window's DC, because a new memory DC holds a monochrome bitmap and a bitmap
    // compatible with it would be monochrome too.
    m_buffer = CreateCompatibleBitmap(m_window_dc, m_client_rect.right - m_client_rect.left,
                                      m_client_rect.bottom - m_client_rect.top);
    // The bitmap the DC came with is kept, so that FreeBuffer can put it back.
    m_stock_bitmap = SelectObject(m_memory_dc, m_buffer);
}

void dialog_main::FreeBuffer() {
    // A bitmap cannot be deleted while it is selected into a DC, so the first one goes back in
    // before the delete.
    if (m_memory_dc && m_stock_bitmap) SelectObject(m_memory_dc, m_stock_bitmap);
    if (m_buffer) DeleteObject(m_buffer);
    m_buffer = nullptr;
    m_stock_bitmap = nullptr;
}

void dialog_main::OnSize() {
    // WM_SIZE can arrive before OnInitDialog has made the DC; the sizes are then computed there.
    if (!m_memory_dc) return;
    ComputeRects();
    FreeBuffer();
    MakeBuffer();
    if (!m_display) return;
    if (m_settings.transparent_background) m_display->CopyParentBackground(true, nullptr);
    // An image from a file needs no track; any other background image is looked up by the track,
    // so one must be present.
    if (m_settings.background_image && (m_settings.image_from_file || m_track.is_valid()))
        m_display->LoadBackgroundImage(m_track);
}

void dialog_main::OnDestroy() {
    CloseOnlineSearch(false);
    StopTimer();
    // The display was given the memory DC, so it goes before that DC is deleted.
    SetDisplay(nullptr, panel_display::none);
    ReleaseDC(hwnd, m_window_dc);
    m_window_dc = nullptr;
    // Has to come before DeleteDC, since it selects the first bitmap back into the memory DC.
    FreeBuffer();
    if (m_memory_dc) DeleteDC(m_memory_dc);
    m_memory_dc = nullptr;
    m_sheet.Clear();
    Publish();
    GdiplusPanelDestroyed();
    m_playback.release();
    // From now on late messages start no search, display or timer, and the destructor does not
    // destroy the window again.
    m_alive = false;
}

// ---------------------------------------------------------------------------------------------------------
// Playback events

void dialog_main::OnNewTrack(const metadb_handle_ptr& track) {
    // The track is stored at once and the work is posted. If two changes come close together, both
    // messages search for the track stored last.
    m_track = track;
    m_stream = false;
    PostMessageW(hwnd, WM_LYRIC_NEW_TRACK, 0, 0);
}

void dialog_main::OnPlaybackStop() {
    // Released here and not when the message arrives: a track change posts the stop before the new track,
    // and the new track stored meanwhile must survive the stop's handling.
    m_track.release();
    PostMessageW(hwnd, WM_LYRIC_STOP, 0, 0);
}

void dialog_main::OnDynamicTrack() {
    m_stream = true;
    if (auto pc = Playback()) {
        metadb_handle_ptr now;
        if (pc->get_now_playing(now)) m_track = now;
        // The playback position at the title change, which the synced and plain displays are given
        // along with the stream flag.
        m_stream_start = pc->playback_get_position();
    }
    PostMessageW(hwnd, WM_LYRIC_DYNAMIC_TRACK, 0, 0);
}

void dialog_main::OnStop() {
    // The job is left alone here; its search answers are dropped for as long as m_track is empty.
    m_sheet.Clear();
    Publish();
    StopTimer();
    if (!m_alive) return;
    SetDisplay(new CDisplayName(hwnd, m_memory_dc, &m_client_rect, &m_text_rect, metadb_handle_ptr(), &m_settings),
               panel_display::background);
    m_display->Invalidate();
}

// ---------------------------------------------------------------------------------------------------------
// The road of a lyric request

void dialog_main::StartSearch(bool skip_cache) {
    // Called for a track change and for a window opened while something plays. It resets lyric,
    // sheet and display before the new job starts, so the fallback display stands until an answer
    // comes, and stays when none does.
    if (m_track.is_empty() || !m_alive) return;
    m_lyric = lyric_data(&m_settings);
    m_sheet.Clear();
    Publish();
    StopTimer();
    SetDisplay(new CDisplayFormatString(hwnd, m_memory_dc, &m_client_rect, &m_text_rect, m_track, &m_settings),
               panel_display::fallback);
    StartTimer();
    ReleaseLoader(m_job);
    m_job = new lyric_loader(hwnd, m_settings, &m_request, &m_holder, m_stream);
    // The loader is handed the address of m_request, so the holder is told the number only after
    // the loader has been built.
    m_holder.SetRequest(m_request);
    metadb_handle_ptr track = m_track;
    RetryWhileBusy([&] { return m_job->SearchTrack(track, skip_cache, false); });
    if (m_display) m_display->Invalidate();
}

// An answer counts only if it carries the current request number: when m_request has gone from 7
// to 8, a message still queued for 7 is ignored. A count of 0 leaves the fallback display from
// StartSearch in place.
void dialog_main::OnSearchDone(size_t count, uint32_t request) {
    // Without a playing track (stopped meanwhile) there is nothing to show the answer for.
    if (!m_job || request != m_request || count == 0 || m_track.is_empty()) return;
    metadb_handle_ptr track = m_track;
    RetryWhileBusy([&] { return m_job->NextResult(track, true); });
}

void dialog_main::OnResultReady(uint32_t request) {
    if (!m_job || m_track.is_empty() || request != m_request) return;
    ShowHolderResult(true);
}

void dialog_main::ShowHolderResult(bool auto_save) {
    m_lyric = m_holder.GetResult();
    // The assignment above replaced the settings pointer too, so it is set back to this window's
    // settings.
    m_lyric.settings = &m_settings;
    // Only a result that arrives from the search is saved; WM_LYRIC_DISPLAY_RESULT shows the
    // holder's lyric with auto_save false.
    if (auto_save && m_job && m_track.is_valid()) m_job->AutoSave(m_track);
    m_sheet.Clear();
    m_sheet.Parse(m_lyric.text);
    Publish();
    // StartSearch left the fallback's timer running. ChooseDisplay starts one again only where it
    // is needed, so a lyric with scrolling off gets no repaint ticks.
    StopTimer();
    ChooseDisplay();
    if (m_display) m_display->Invalidate();
}

// Picks the display from the parsed sheet: synced lines, plain lines, or the fallback for a sheet
// without lines. DisplayNeedsTimer repeats the timer rules used here, so a change to one belongs
// in both.
void dialog_main::ChooseDisplay() {
    if (!m_alive) return;
    if (!m_sheet.lines.empty() && m_sheet.synced) {
        SetDisplay(new CDisplayLyrics(hwnd, m_memory_dc, &m_client_rect, &m_text_rect, &m_sheet, m_track, &m_settings,
                                      m_stream, m_stream_start),
                   panel_display::synced);
        if (m_settings.scroll_synced) StartTimer();
    } else if (!m_sheet.lines.empty()) {
        SetDisplay(new CDisplayText(hwnd, m_memory_dc, &m_client_rect, &m_text_rect, &m_sheet, m_track, &m_settings,
                                    m_stream, m_stream_start),
                   panel_display::plain);
        if (m_settings.scroll_unsynced) StartTimer();
    } else {
        SetDisplay(new CDisplayFormatString(hwnd, m_memory_dc, &m_client_rect, &m_text_rect, m_track, &m_settings),
                   panel_display::fallback);
        m_display->Invalidate();
        StartTimer();
    }
}

void dialog_main::OnNewText(const wchar_t* text) {
    if (!text || !m_job) return;
    m_lyric.text = text;
    // The job's result gets the same text, so that it and m_lyric do not drift apart.
    m_job->SetResultText(m_lyric.text);
    std::wstring copy = m_lyric.text;  // the text may be the sheet's own buffer
    m_sheet.Parse(copy);
    Publish();
}

void dialog_main::OnSetCodePage(UINT code_page, const wchar_t* text) {
    if (!text || !m_job) return;
    OnNewText(text);
    // The new code page is stored only for a lyric that came through an association, under the
    // track's display path; for other kinds just the text changes.
    if (m_lyric.kind == lyric_kind_association && m_track.is_valid()) {
        string8 display;
        filesystem::g_get_display_path(m_track->get_path(), display);
        SetAssociationCodePage(fb_utf16(display), static_cast<int>(code_page));
    }
    if (m_display) m_display->Invalidate();
}

// Runs after each change to the sheet, including when it is emptied.
void dialog_main::Publish() { PublishPanelLyric(this, m_sheet); }

// ---------------------------------------------------------------------------------------------------------
// Display, style and timer

void dialog_main::SetDisplay(CDisplayBase* display, panel_display kind) {
    // A drag goes on over the new display from where it is, not from the press.
    if (display && m_alive && GetCapture() == hwnd) display->ContinueDrag(m_last_drag.y - m_press.y);
    // Takes ownership of the new display and deletes the old one. The caller has already built the
    // new one, so both exist for a moment; null with kind none only removes.
    delete m_display;
    m_display = display;
    m_display_kind = display ? kind : panel_display::none;
}

void dialog_main::RefreshDisplay() {
    if (m_display) m_display->Invalidate();
}

void dialog_main::ApplyStyle() {
    if (!m_alive) return;
    int edge = m_settings.edge_style;
    // A value outside 0 to 2 falls back to 0 before it is used as an index.
    if (edge < 0 || edge > 2) edge = 0;
    SetWindowLongW(hwnd, GWL_EXSTYLE, static_cast<LONG>(kEdgeStyles[edge].ex_style));
    // The system keeps frame data cached, so a new extended style shows only after
    // SWP_FRAMECHANGED. The other flags make it ignore the position, the size and HWND_NOTOPMOST.
    SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    if (!m_display) return;
    m_display->UpdateBrush();
    m_display->UpdateFont();
    m_display->Invalidate();
}

void CALLBACK dialog_main::TimerCallback(void* context, BOOLEAN) {
    // The context is the window handle alone: the object may be gone, a stale handle is harmless.
    RequestRepaint(static_cast<HWND>(context));
}

bool dialog_main::StartTimer() {
    // At most one timer exists: creating a second would overwrite m_timer and leave the first with
    // no handle to stop it by.
    StopTimer();
    if (!m_alive) return false;
    if (CreateTimerQueueTimer(&m_timer, nullptr, TimerCallback, hwnd, kTimerPeriod, kTimerPeriod,
                              WT_EXECUTELONGFUNCTION)) {
        m_timer_running = true;
        return true;
    }
    m_timer = nullptr;
    VerboseLog("brisquel: dialog_main::StartTimer: set timer failed.");
    return false;
}

void dialog_main::StopTimer() {
    // Makes repeated calls harmless, which StartTimer and the teardown paths rely on.
    if (!m_timer_running) return;
    // Waits for a callback in progress; the callback never waits for this thread.
    DeleteTimerQueueTimer(nullptr, m_timer, INVALID_HANDLE_VALUE);
    m_timer = nullptr;
    m_timer_running = false;
}

bool dialog_main::DisplayNeedsTimer() const {
    switch (m_display_kind) {
    case panel_display::fallback: return true;
    case panel_display::synced: return m_settings.scroll_synced;
    case panel_display::plain: return m_settings.scroll_unsynced;
    // The background display, shown when nothing plays, does not move and needs no ticks.
    default: return false;
    }
}

void dialog_main::RestartTimer() {
    if (m_timer_running) {
        StopTimer();
        if (StartTimer()) return;
    }
    // Reached when no timer was running or the restart failed; the display then decides whether to
    // try once more.
    if (DisplayNeedsTimer()) StartTimer();
}

// ---------------------------------------------------------------------------------------------------------
// Keys

bool dialog_main::OnKeyDown(WPARAM key) {
    service_ptr_t<keyboard_shortcut_manager> keys;
    if (!try_api_create_t(keys)) return false;
    uint32_t code = shortcut_keys::from_keyboard(static_cast<uint32_t>(key));
    // Shortcuts come before scrolling, so a user's binding for an arrow key wins; those that act
    // on a track are tried only when there is one.
    if (keys->process_keydown_main(code)) return true;
    if (m_track.is_valid() && keys->process_keydown_context(metadb_handle_list{m_track}, code, caller_now_playing))
        return true;
    if (!m_display) return false;
    switch (key) {
    case VK_PRIOR: m_display->Scroll(0, scroll_page_up); break;
    case VK_NEXT: m_display->Scroll(0, scroll_page_down); break;
    // 240 is two notches of a mouse wheel (WHEEL_DELTA is 120), with the same sign as
    // WM_MOUSEWHEEL: positive scrolls up.
    case VK_UP: m_display->Scroll(240, scroll_wheel); break;
    case VK_DOWN: m_display->Scroll(-240, scroll_wheel); break;
    default: break;
    }
    // Scroll keys report false as well: true is kept for keys a shortcut took, and WM_SYSKEYDOWN
    // passes the rest on.
    return false;
}
