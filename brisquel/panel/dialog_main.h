// The lyrics window: the one window every lyrics panel shows. It owns what a panel needs at run time: the
// playing track, the search job and the mailbox it fills, the lyric on show and its parsed sheet, the panel's
// settings, the display that renders into an off-screen bitmap, and a repaint timer ticking every 40 ms on
// a timer-queue thread. It is driven by messages only: playback events and job answers are posted to it,
// dialogs and pages send to it, all on the main thread.
#pragma once
#include "wpf/dialog.h"
#include "res/resource.h"
#include "config/lyric_config.h"
#include "search/lyric_data.h"
#include "search/lyric_loader.h"
#include "search/lyric_sheet.h"
#include "fb/services.h"

class CDisplayBase;
class dialog_online_search;

// What the window shows; each is one display class.
enum class panel_display {
    none,        // no window, or between its destruction and a new window
    background,  // CDisplayName: no track, or playback stopped
    fallback,    // CDisplayFormatString: searching, nothing found, or a lyric without lines
    synced,      // CDisplayLyrics
    plain,       // CDisplayText
};

class dialog_main : public wpf::CDialogSimple<IDD_LYRICS> {
public:
    static constexpr int kTimerPeriod = 40;

    dialog_main();
    ~dialog_main() override;

    INT_PTR HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

    // From the playback dispatch (main thread); each posts the window a message.
    void OnNewTrack(const metadb_handle_ptr& track);
    void OnPlaybackStop();
    void OnDynamicTrack();

    void StartSearch(bool skip_cache);
    void OnSearchDone(size_t count, uint32_t request);
    void OnResultReady(uint32_t request);
    bool StartTimer();
    void StopTimer();
    void RestartTimer();
    void ApplyStyle();
    void RefreshDisplay();
    void SetDisplay(CDisplayBase* display, panel_display kind);
    // True when one of the player's shortcuts took the key.
    bool OnKeyDown(WPARAM key);
    // The window's commands (lyric_command numbers) and its context menu.
    void OnCommand(int command);
    void ShowContextMenu(int x, int y);
    // The context menu for the window's state now (the caller destroys it).
    HMENU BuildContextMenu();
    // The online search dialog this window opened; null when none was opened.
    dialog_online_search* OnlineSearch() const { return m_online_search; }

    // The window while it exists; null before creation and after WM_DESTROY.
    HWND Window() const { return m_alive ? hwnd : nullptr; }
    lyric_config& Settings() { return m_settings; }
    lyric_sheet& Sheet() { return m_sheet; }
    const metadb_handle_ptr& PlayingTrack() const { return m_track; }
    const lyric_data& CurrentLyric() const { return m_lyric; }
    CDisplayBase* Display() const { return m_display; }
    panel_display DisplayKind() const { return m_display_kind; }
    bool TimerRunning() const { return m_timer_running; }
    uint32_t RequestNumber() const { return m_request; }
    DWORD LastBlitTick() const { return m_last_blit; }
    // Frames copied to the window since it was created.
    unsigned FramesDrawn() const { return m_frames; }

private:
    BOOL OnInitDialog();
    void OnSize();
    void OnDestroy();
    void OnPaint();
    void OnStop();
    void OnNewText(const wchar_t* text);
    void OnSetCodePage(UINT code_page, const wchar_t* text);
    void ShowHolderResult(bool auto_save);
    void ChooseDisplay();
    void ComputeRects();
    void MakeBuffer();
    void FreeBuffer();
    bool DisplayNeedsTimer() const;
    // The sheet changed (or a frame was drawn): the registry's copy for the display fields follows.
    void Publish();
    // Destroys the online search dialog's window, and with remove the object too.
    void CloseOnlineSearch(bool remove);
    static void CALLBACK TimerCallback(void* context, BOOLEAN fired);

    bool m_alive = false;  // the window exists (hwnd stays stale after WM_DESTROY)
    metadb_handle_ptr m_track;
    service_ptr_t<playback_control> m_playback;  // asked on every tick
    bool m_timer_running = false;
    HDC m_window_dc = nullptr;
    HDC m_memory_dc = nullptr;
    RECT m_text_rect{};
    RECT m_client_rect{};
    CDisplayBase* m_display = nullptr;
    panel_display m_display_kind = panel_display::none;
    HBITMAP m_buffer = nullptr;
    HGDIOBJ m_stock_bitmap = nullptr;
    DWORD m_last_blit = 0;
    unsigned m_frames = 0;
    HANDLE m_timer = nullptr;
    POINTS m_press{};
    POINTS m_last_drag{};
    lyric_loader* m_job = nullptr;
    lyric_config m_settings;
    lyric_data m_lyric;
    lyric_result_holder m_holder{&m_settings};  // after m_settings, which its copies point at
    lyric_sheet m_sheet;
    uint32_t m_request = 0;
    bool m_stream = false;
    double m_stream_start = 0;
    dialog_online_search* m_online_search = nullptr;  // owned; its window is destroyed before it
};
