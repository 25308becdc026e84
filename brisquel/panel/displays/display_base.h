// What every display of a lyrics window shares: fonts and metrics, the background (brush, a copy of the
// parent's pixels, an image file or the track's cover art), word wrap, alignment, text output and the fade
// strips. A display paints into the window's off-screen DC; the window copies that DC to the screen.
#pragma once
#include <windows.h>
#include <string_view>
#include <vector>
#include "fb/services.h"
#include "panel/displays/display_gdi.h"
#include "panel/displays/text_measure.h"
#include "config/lyric_config.h"

namespace Gdiplus {
class Bitmap;
}

// One wrapped row of a text line.
struct display_row {
    unsigned count;  // characters
    unsigned width;  // pixels
};
typedef std::vector<display_row> display_rows;

// The values of lyric_config::alignment.
enum text_alignment : int {
    align_left = 0,
    align_center = 1,
    align_center_left = 2,
    align_center_right = 3,
    align_right = 4,
};

// The second argument of Scroll.
enum scroll_kind : int {
    scroll_wheel = 0,      // delta in wheel units (120 a notch), positive upward; also the arrow keys
    scroll_drag = 1,       // delta: the pointer's vertical distance from where the button went down
    scroll_drag_end = 2,   // delta 0
    scroll_page_up = 3,    // delta 0
    scroll_page_down = 4,  // delta 0
};

// Draw's answers: nothing drawn (no room, nothing to show) or a frame drawn. The window copies its DC for
// either.
enum : int { draw_nothing = 1, draw_frame = 2 };

// The text shadow's colour.
constexpr COLORREF kShadowColour = 0x002E1A12;
// The rectangle a repaint tick invalidates; a paint of exactly this rectangle is a tick.
constexpr RECT kTickRect = {3, 3, 7, 7};
// Asks window for a tick repaint; any thread.
void RequestRepaint(HWND window);

class CDisplayBase {
public:
    // The rectangles stay the window's and are read at every use.
    CDisplayBase(HWND window, HDC memory_dc, const RECT* client, const RECT* text, lyric_config* settings);
    virtual ~CDisplayBase();
    CDisplayBase(const CDisplayBase&) = delete;
    CDisplayBase& operator=(const CDisplayBase&) = delete;

    // One frame into the memory DC: draw_nothing or draw_frame. tick: a timer tick rather than a repaint.
    virtual int Draw(bool tick) = 0;
    // Brings the state up to the playback position; true when a new frame must be drawn.
    virtual bool Update() { return true; }
    virtual void Scroll(int delta, int kind) {}
    // Takes the font again from the settings (or the host) and recomputes the metrics.
    virtual void UpdateFont();
    // A new background brush of the background colour.
    virtual void UpdateBrush();
    // Appends the rows of one line to rows, measured with measure.
    virtual void WrapLine(std::wstring_view text, display_rows& rows, prefix_measure measure);
    // ExtTextOutW clipped to the text rectangle.
    virtual void OutputText(int x, int y, const wchar_t* chars, int count);

    // Marks the display dirty and asks the window for a tick repaint.
    void Invalidate();
    // Room for "AA" across and one line down.
    bool HasRoom();
    // Left x of a row of the given width in alignment mode.
    int AlignX(int mode, int width) const;
    // Refreshes the copy of the parent's pixels under the window: all of it, or the bounding box of
    // region. force makes a new buffer (after a resize).
    void CopyParentBackground(bool force, HRGN region);
    // (Re)loads the background image from the settings' file or the track's cover art.
    void LoadBackgroundImage(const metadb_handle_ptr& track);

    int LineHeight() const { return m_line_height; }
    int FontHeight() const { return m_font_height; }
    int ShadowOffset() const { return m_shadow_offset; }
    int FadeHeight() const { return m_fade_height; }
    bool ImageReady() const { return m_image_ready; }
    // The drag in progress: the pointer's distance from the press that the display saw last (0 when none).
    // The window hands it on to a display that replaces this one mid-drag.
    int DragSeen() const { return m_drag_seen; }
    void ContinueDrag(int seen) { m_drag_seen = seen; }
    bool IsDirty() const { return m_dirty; }
    HFONT CurrentFont() const { return m_font_in_use; }

    // Host colours are in force: the Default UI host gave its font and colours, and the user wants them.
    bool HostColours() const;
    COLORREF HighlightColour() const;
    COLORREF NormalColour() const;
    COLORREF BackgroundColour() const;

    // A new bitmap of target size: image (may be null) fitted or stretched over the background colour, at
    // half strength when half_opacity. An image without size is no image. Needs GDI+ running.
    Gdiplus::Bitmap* FitImage(Gdiplus::Bitmap* image, int target_width, int target_height, bool half_opacity);

protected:
    // Fills the client rectangle with the frame's background: the image, else the parent copy, else the brush.
    void DrawBackground();
    // A frame without text (no room for a row, or nothing to show): the background alone, so the window
    // never copies an unpainted buffer.
    int DrawEmpty() {
        DrawBackground();
        return draw_nothing;
    }
    // The source of the frame's background for the fades (null: the brush).
    HDC BackgroundSource() const;
    // Top and bottom fade strips over the text rectangle, released before returning.
    void DrawFades();
    // A row at (x, y), its shadow first when the settings ask for one; colour is the row's text colour.
    void OutputRow(int x, int y, const wchar_t* chars, int count, COLORREF colour);
    // Selects font (own: the display created it) and gives back the font it replaces when that was the
    // display's own. A null font selects the stock font a fresh memory DC holds.
    void SelectFont(HFONT font, bool own, bool host);
    // The metrics of the selected font: font height and line height.
    void MeasureFont();
    // The rows of line i of the lines, of count lines, on show, kept from frame to frame: wrapped again only
    // when the line's text, the text width or the alignment changed; a new font drops them all.
    const display_rows& LineRows(size_t i, size_t count, const std::wstring& text);
    // A drag move to delta pixels from the press: the change since the move before.
    int DragStep(int delta);
    void EndDrag() { m_drag_seen = 0; }

    int TextWidth() const { return m_text->right - m_text->left; }
    int TextHeight() const { return m_text->bottom - m_text->top; }
    int ClientWidth() const { return m_client->right - m_client->left; }
    int ClientHeight() const { return m_client->bottom - m_client->top; }

    HDC m_dc;
    display_brush m_brush;
    display_surface m_parent_copy;
    display_surface m_image;
    int m_font_height = 1;
    int m_line_height = 1;
    const RECT* m_client;
    const RECT* m_text;
    int m_fade_height = 1;
    int m_shadow_offset = 1;
    HWND m_window;
    bool m_image_ready = false;
    bool m_dirty = false;
    bool m_host_font = false;
    lyric_config* m_settings;

private:
    // A new image DC holding fitted (null: the background colour only).
    bool DrawImageInto(Gdiplus::Bitmap* fitted);

    display_font m_own_font;       // the font the display created, while it is selected or about to be
    HFONT m_font_in_use = nullptr;  // the selected font: m_own_font, the host's or a stock font
    std::vector<int> m_widths;     // scratch of WrapLine
    std::vector<char> m_glued;
    struct wrapped_line {
        std::wstring text;
        int width = -1;
        int alignment = -1;
        display_rows rows;
    };
    std::vector<wrapped_line> m_wrapped;
    int m_drag_seen = 0;
};
