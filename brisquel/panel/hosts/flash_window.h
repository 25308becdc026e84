// The translucent popup a bumped layout element flashes over itself: visible 500 ms, hidden 500 ms, visible
// 500 ms, then gone. It lets mouse input through to what lies under it.
#pragma once
#include "win32/plain_window.h"

class CFlashWindow : public win32::plain_window<CFlashWindow> {
public:
    static constexpr UINT_PTR kTimerId = 0x47F42DD0;
    static constexpr UINT kPeriod = 500;

    // Creates the popup; false when it cannot be made.
    bool Create();
    // Places the popup over target and starts the sequence from its beginning.
    void Flash(HWND target);
    // Hides the popup and ends the sequence.
    void Stop();
    void DestroyNow() { destroy(); }
    unsigned Expiries() const { return m_count; }

private:
    friend class win32::plain_window<CFlashWindow>;
    LRESULT handle_message(UINT msg, WPARAM wp, LPARAM lp);
    void PlaceOver(bool show);

    HWND m_target = nullptr;
    unsigned m_count = 0;
};
