/*
 * Gives the lyrics displays their common ground on a shared memory DC: font, colours, background,
 * wrapped rows, aligned and clipped text, and faded edges. The constructor sets up the DC, brush
 * and font, and copies the parent's pixels when the background is transparent. DrawBackground and
 * DrawFades both ask BackgroundSource what lies behind the text, so the fades blend into the same
 * picture. Wrapped rows are cached per line and dropped when the font changes. The settings and
 * both rectangles are kept as pointers, so they must outlive the display, and changes to them are
 * seen at the next use.
 */
#include "panel/displays/display_base.h"
#include <objidl.h>
#include <gdiplus.h>
#include <memory>
#include "base/gdiplus_lifetime.h"
#include "fb/album_art.h"
#include "panel/displays/fade_buffer.h"
#include "wpf/helpers/fonts.h"

// The window's paint code recognises a tick by comparing the update rectangle with kTickRect, so
// exactly that rectangle must be invalidated. If a larger area is already waiting, the two merge
// and the paint is done in full. The paint itself comes later, through the message queue.
void RequestRepaint(HWND window) {
    RECT tick = kTickRect;
    RedrawWindow(window, &tick, nullptr, RDW_INVALIDATE);
}

CDisplayBase::CDisplayBase(HWND window, HDC memory_dc, const RECT* client, const RECT* text, lyric_config* settings)
    : m_dc(memory_dc), m_client(client), m_text(text), m_window(window), m_settings(settings) {
    m_brush.reset(DisplayGdi().create_solid_brush(BackgroundColour()));
    // Text coordinates are the top-left corner of a row, which the row layout and AlignX count on.
    SetTextAlign(m_dc, TA_LEFT | TA_TOP);
    // Without this, each row would paint a box of the DC's background colour over the image behind
    // it.
    SetBkMode(m_dc, TRANSPARENT);
    CDisplayBase::UpdateFont();
    if (m_settings->transparent_background) CopyParentBackground(true, nullptr);
}

CDisplayBase::~CDisplayBase() {
    // The next display has selected its own font by now; when none did, the DC gets back the font a fresh
    // memory DC holds, so that ours is selected nowhere when it goes.
    if (m_own_font && GetCurrentObject(m_dc, OBJ_FONT) == m_own_font.get()) SelectObject(m_dc, GetStockObject(SYSTEM_FONT));
}

// Host colours and host font go together: without a host font the panel's own colours are used
// too.
bool CDisplayBase::HostColours() const { return m_settings->use_dui_colours && m_settings->dui_font != nullptr; }
COLORREF CDisplayBase::HighlightColour() const {
    return HostColours() ? m_settings->dui_highlight_colour : m_settings->highlight_colour;
}
COLORREF CDisplayBase::NormalColour() const { return HostColours() ? m_settings->dui_text_colour : m_settings->normal_colour; }
COLORREF CDisplayBase::BackgroundColour() const {
    return HostColours() ? m_settings->dui_background_colour : m_settings->background_colour;
}

// The new font is selected before the old one is deleted, since GDI must not delete a font that is
// still selected. With own set, the display takes over the handle and deletes it later. A null
// font becomes the stock system font, which is not taken over.
void CDisplayBase::SelectFont(HFONT font, bool own, bool host) {
    HFONT chosen = font ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    SelectObject(m_dc, chosen);
    // The cached rows were measured in the old font, and LineRows does not compare fonts.
    m_wrapped.clear();
    display_font replaced = std::move(m_own_font);  // deleted on return, no longer selected
    if (own && font) m_own_font.reset(font);
    m_font_in_use = chosen;
    m_host_font = host && font;
}

void CDisplayBase::MeasureFont() {
    m_font_height = GetFontPixelHeight(m_font_in_use);
    if (m_font_height < 1) m_font_height = 1;
    m_line_height = m_font_height + m_settings->line_padding;
}

// The order is fixed: MeasureFont reads the font just selected, and the shadow and fade sizes come
// from the height it finds. The host's font is passed as not owned, so it is not deleted here.
void CDisplayBase::UpdateFont() {
    if (HostColours()) SelectFont(m_settings->dui_font, false, true);
    else SelectFont(DisplayGdi().create_font(&m_settings->lyric_font), true, false);
    MeasureFont();
    // A tenth of the font height, but at least one pixel: height 24 gives 2, and height 8 gives 1
    // instead of 0.
    m_shadow_offset = m_settings->shadow_offset_manual ? m_settings->shadow_offset : std::max(1, m_font_height / 10);
    m_fade_height = m_settings->fade_height_manual ? m_settings->fade_height : m_font_height;
}

// The index must be below count. Rows are wrapped again only when the width, alignment or text
// differs from what the entry was made for, so comparing the text also catches lines that moved to
// another index. The reference holds until the cache is resized or cleared.
const display_rows& CDisplayBase::LineRows(size_t i, size_t count, const std::wstring& text) {
    if (m_wrapped.size() != count) m_wrapped.resize(count);
    wrapped_line& w = m_wrapped[i];
    if (w.width != TextWidth() || w.alignment != m_settings->alignment || w.text != text) {
        w.rows.clear();
        WrapLine(text, w.rows, &MeasureTextPrefixes);
        w.text = text;
        w.width = TextWidth();
        w.alignment = m_settings->alignment;
    }
    return w.rows;
}

// Turns a running total into steps: starting from 0, totals of 5, 12 and 9 give 5, 7 and -3.
int CDisplayBase::DragStep(int delta) {
    const int step = delta - m_drag_seen;
    m_drag_seen = delta;
    return step;
}

void CDisplayBase::UpdateBrush() { m_brush.reset(DisplayGdi().create_solid_brush(BackgroundColour())); }

void CDisplayBase::Invalidate() {
    m_dirty = true;
    RequestRepaint(m_window);
}

// Room means that two capital letters and one line fit with at least a pixel to spare each way.
bool CDisplayBase::HasRoom() {
    SIZE aa{};
    GetTextExtentPoint32W(m_dc, L"AA", 2, &aa);
    return aa.cx < TextWidth() && m_line_height < TextHeight();
}

// With a text area from 0 to 400 and a row 100 wide, centre gives 150, centre-left 100,
// centre-right 200 and right 300. A row too wide for its mode starts at the left edge instead of
// before it.
int CDisplayBase::AlignX(int mode, int width) const {
    const int l = m_text->left, r = m_text->right;
    switch (mode) {
    case align_center: return std::max(l, (l + r - width) / 2);
    case align_center_left: return l + (r - l) / 4;
    case align_center_right: return std::max(l, l + 3 * (r - l) / 4 - width);
    case align_right: return std::max(l, r - width);
    default: return l;
    }
}

// Clipping to the text rectangle cuts rows that are only partly inside it, as happens while
// scrolling.
void CDisplayBase::OutputText(int x, int y, const wchar_t* chars, int count) {
    ExtTextOutW(m_dc, x, y, ETO_CLIPPED, m_text, chars, count, nullptr);
}

void CDisplayBase::OutputRow(int x, int y, const wchar_t* chars, int count, COLORREF colour) {
    // The shadow is drawn first so that the text covers it where they overlap.
    if (m_settings->drop_shadow) {
        SetTextColor(m_dc, kShadowColour);
        OutputText(x + m_shadow_offset, y + m_shadow_offset, chars, count);
    }
    SetTextColor(m_dc, colour);
    OutputText(x, y, chars, count);
}

namespace {
// Widths kept between lines for reuse, at most (longer lines get a buffer of their own).
const size_t kKeptScratch = 1u << 16;

// The break character stays at the end of the row it closes, so punctuation does not start the
// next one.
bool IsBreakAfter(wchar_t c) {
    switch (c) {
    case L'\t': case L'\n': case L'\r': case L' ': case L'!': case L',': case L'.': case L':': case L';': case L'?':
        return true;
    default:
        return false;
    }
}
}  // namespace

// One pass over the line with one measuring call: the rows start from an estimate by the average width of
// what is left and adjust by single characters, as a row-by-row measure would, but without re-measuring or
// recursing for every row.
void CDisplayBase::WrapLine(std::wstring_view text, display_rows& rows, prefix_measure measure) {
    int wrap = TextWidth();
    // The two quarter alignments keep a quarter of the width free: 400 pixels wrap at 300, which
    // fits centre-left's start at 100.
    if (m_settings->alignment == align_center_left || m_settings->alignment == align_center_right) wrap = 3 * wrap / 4;
    if (wrap < 1) wrap = 1;
    // Fills m_widths with running widths, one more entry than there are characters, so the width
    // of any stretch is a difference of two entries. An empty m_glued means the line has no colour
    // codes.
    measure(m_dc, text, m_widths, m_glued);
    const size_t length = text.size();
    const int* widths = m_widths.data();
    const bool coded = !m_glued.empty();
    size_t start = 0;
    do {
        const size_t rest = length - start;
        const int total = widths[length] - widths[start];
        // An empty line also ends here and still gets one row, of no characters and no width.
        if (rest == 0 || total <= wrap) {
            rows.push_back({(unsigned)rest, (unsigned)std::max(0, total)});
            break;
        }
        // Clamped to what is left, so the index cannot pass the last running width.
        auto width = [&](size_t n) { return widths[start + std::min(n, rest)] - widths[start]; };
        // Colour codes and zero-width characters can make the average less than one pixel.
        const int average = std::max(1, total / (int)rest);
        // For 50 characters of 500 pixels in a 300 pixel row, the average is 10 and the estimate
        // 30.
        size_t estimate = std::min((size_t)(wrap / average), rest);
        size_t fit, fallback;
        if (estimate == 0 || width(estimate) > wrap) {  // a measure of no characters is the whole rest
            size_t n = estimate;
            while (n > 0 && width(n) > wrap) n--;
            fit = fallback = n;
        } else {
            // The whole rest is known to be too wide, so growing stops one character short of it.
            fit = estimate;
            while (fit + 1 < rest && width(fit + 1) <= wrap) fit++;
            // A stretch without a break is cut at the estimate, not at the grown fit: with
            // estimate 30 and fit 33, a break after character 28 gives 28, and no break gives 30.
            fallback = estimate;
        }
        size_t count = 0;
        for (size_t i = fit; i >= 1; i--)
            if (IsBreakAfter(text[start + i - 1])) {
                count = i;
                break;
            }
        if (count == 0) count = fallback;
        if (count == 0) count = 1;  // a character wider than the row stays whole on a row of its own
        if (count > rest) count = rest;
        while (coded && count < rest && m_glued[start + count]) count++;  // never inside a colour code
        rows.push_back({(unsigned)count, (unsigned)std::max(0, width(count))});
        // The count is at least 1 here, so the loop always advances, and the counts of all rows
        // add up to the line's length.
        start += count;
    } while (start < length);
    if (m_widths.capacity() > kKeptScratch) {  // one huge line does not keep its megabytes for the display's life
        // Swapping with an empty vector gives the memory back; clear would keep the capacity.
        std::vector<int>().swap(m_widths);
        std::vector<char>().swap(m_glued);
    }
}

// A loaded image wins over the parent's copy, and null tells the caller to use the brush. The DC
// stays the display's own and must not be released by the caller.
HDC CDisplayBase::BackgroundSource() const {
    if (m_settings->background_image && m_image_ready && m_image) return m_image.get();
    if (m_settings->transparent_background && m_parent_copy) return m_parent_copy.get();
    return nullptr;
}

void CDisplayBase::DrawBackground() {
    if (HDC source = BackgroundSource())
        BitBlt(m_dc, m_client->left, m_client->top, ClientWidth(), ClientHeight(), source, 0, 0, SRCCOPY);
    else
        FillRect(m_dc, m_client, m_brush.get());
}

// Has to run after the text, since it fades what is already in the DC. With text from 10 to 210
// and a fade of 20, the strips start at 10 and 190.
void CDisplayBase::DrawFades() {
    if (!m_settings->fading) return;
    HDC source = BackgroundSource();
    const int strips[2] = {m_text->top, m_text->bottom - m_fade_height};
    for (int i = 0; i < 2; i++) {
        CFadeBuffer strip;
        if (strip.Create(m_dc, m_dc, m_text->left, strips[i], TextWidth(), m_fade_height))
            strip.Fade(i == 0, source != nullptr, source, m_brush.get());
        strip.Release();
    }
}

// The region is in client coordinates; null means the whole client area. When the window is hidden
// or its root is minimised, the previous copy is kept.
void CDisplayBase::CopyParentBackground(bool force, HRGN region) {
    HWND parent = GetAncestor(m_window, GA_PARENT);
    if (!parent || IsIconic(GetAncestor(m_window, GA_ROOT)) || !IsWindowVisible(m_window)) return;
    const int width = ClientWidth(), height = ClientHeight();

    // While the parent is read, the window shows only what is outside the region (nothing without one),
    // so that the parent's DC holds the parent's own pixels there.
    display_region shape(DisplayGdi().create_rect_region(0, 0, 0, 0));
    if (shape && region) {
        display_region client(DisplayGdi().create_rect_region(m_client->left, m_client->top, m_client->right, m_client->bottom));
        if (client) CombineRgn(shape.get(), client.get(), region, RGN_DIFF);
    }
    // The system owns a region once it is set on a window, so release gives up our handle.
    if (shape) DisplayGdi().set_window_region(m_window, shape.release(), TRUE);

    {
        win32::window_dc parent_dc(parent);
        if (parent_dc) {
            // An existing copy keeps its size, so a changed client size needs force.
            if (force || !m_parent_copy) m_parent_copy.create(parent_dc.get(), width, height);
            RECT box = {0, 0, width, height};
            if (region) GetRgnBox(region, &box);
            POINT at = {box.left, box.top};
            // The box is the target in the copy as it stands, but the source has to be in parent
            // coordinates: for a window at 50, 30 in its parent, a box at 10, 5 is read from 60,
            // 35.
            ClientToScreen(m_window, &at);
            ScreenToClient(parent, &at);
            if (m_parent_copy)
                BitBlt(m_parent_copy.get(), box.left, box.top, box.right - box.left, box.bottom - box.top, parent_dc.get(),
                       at.x, at.y, SRCCOPY);
        }
    }
    // Takes the temporary shape off again, whether or not the parent's DC was available; otherwise
    // the window would stay cut.
    DisplayGdi().set_window_region(m_window, nullptr, FALSE);
}

// ---------------------------------------------------------------------------------------------------------
// Background images

namespace {

// The first picture the player has for the track: its covers in order, then the stub.
album_art_data_ptr QueryAlbumArt(const metadb_handle_ptr& track) {
    static const GUID kinds[] = {album_art_ids::cover_front, album_art_ids::disc, album_art_ids::icon,
                                 album_art_ids::cover_back};
    service_ptr_t<album_art_manager> manager;
    if (!try_api_create_t(manager)) return album_art_data_ptr();
    album_art_manager_instance_ptr art;
    try {
        art = manager->instantiate();
    } catch (const std::exception&) {
        return album_art_data_ptr();
    }
    if (!art) return album_art_data_ptr();
    abort_callback_impl abort;
    album_art_data_ptr data;
    bool opened = false;
    try {
        opened = art->open(track->get_path(), abort);
    } catch (const std::exception&) {
    }
    for (size_t i = 0; opened && !data && i < sizeof(kinds) / sizeof(kinds[0]); i++) {
        // The player reports a missing picture by throwing, so each kind has its own try and one
        // failure does not end the search.
        try {
            data = art->query(kinds[i], abort);
            // A picture of zero bytes counts as missing, so the next kind is tried.
            if (data && data->get_size() == 0) data.release();
        } catch (const std::exception&) {
        }
    }
    if (!data) {
        try {
            data = art->query_stub_image(abort);
            if (data && data->get_size() == 0) data.release();
        } catch (const std::exception&) {
        }
    }
    try {
        art->close();
    } catch (const std::exception&) {
    }
    return data;
}

// An IStream over a copy of the bytes, at its start; null when it cannot be had.
IStream* StreamOverBytes(const void* bytes, size_t size) {
    IStream* stream = nullptr;
    // TRUE makes the stream free its memory on the last Release, which is the caller's duty.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) || !stream) return nullptr;
    ULONG written = 0;
    LARGE_INTEGER zero{};
    // The size test comes first because Write takes a 32-bit count and the cast would cut a larger
    // one. Writing leaves the position at the end, hence the seek.
    if (size > 0xFFFFFFFFu || FAILED(stream->Write(bytes, (ULONG)size, &written)) || written != size ||
        FAILED(stream->Seek(zero, STREAM_SEEK_SET, nullptr))) {
        stream->Release();
        return nullptr;
    }
    return stream;
}

}  // namespace

// The caller owns the returned bitmap, which has the target size; areas the image does not cover
// show the background colour.
Gdiplus::Bitmap* CDisplayBase::FitImage(Gdiplus::Bitmap* image, int target_width, int target_height, bool half_opacity) {
    using namespace Gdiplus;
    UINT w = 0, h = 0;
    if (image && image->GetLastStatus() == Ok) {
        w = image->GetWidth();
        h = image->GetHeight();
    }
    auto* out = new Bitmap(std::max(1, target_width), std::max(1, target_height), PixelFormat24bppRGB);
    Graphics g(out);
    COLORREF bg = BackgroundColour();
    g.Clear(Color(255, GetRValue(bg), GetGValue(bg), GetBValue(bg)));
    if (w == 0 || h == 0 || target_width <= 0 || target_height <= 0) return out;  // no image: the background
    g.SetInterpolationMode(InterpolationModeHighQualityBicubic);
    Rect place(0, 0, target_width, target_height);
    if (m_settings->keep_aspect) {
        // The smaller ratio makes the whole image fit: 800 by 600 into 400 by 400 scales by 0.5 to
        // 400 by 300, placed 50 down.
        double s = std::min((double)target_width / w, (double)target_height / h);
        place.Width = (INT)(w * s);
        place.Height = (INT)(h * s);
        if (place.Width < target_width) place.X = (INT)((target_width - w * s) / 2);
        else place.Y = (INT)((target_height - h * s) / 2);
    }
    ImageAttributes attributes;
    attributes.SetWrapMode(WrapModeTileFlipXY);  // edges sampled from the image itself, not from outside it
    if (half_opacity) {
        // Halves the alpha only, so the image blends evenly with the background colour cleared
        // before.
        ColorMatrix m = {{{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 0.5f, 0}, {0, 0, 0, 0, 1}}};
        attributes.SetColorMatrix(&m);
    }
    g.DrawImage(image, place, 0, 0, (INT)w, (INT)h, UnitPixel, &attributes);
    return out;
}

// The brush is laid down first, so a null bitmap still succeeds and gives a plain background.
bool CDisplayBase::DrawImageInto(Gdiplus::Bitmap* fitted) {
    const int width = ClientWidth(), height = ClientHeight();
    if (!m_image.create(m_dc, width, height)) return false;
    RECT all = {0, 0, width, height};
    FillRect(m_image.get(), &all, m_brush.get());
    if (fitted) {
        Gdiplus::Graphics g(m_image.get());
        // Naming the size keeps GDI+ from scaling by the bitmap's resolution.
        g.DrawImage(fitted, 0, 0, width, height);
    }
    return true;
}

void CDisplayBase::LoadBackgroundImage(const metadb_handle_ptr& track) {
    if (!m_settings->background_image) return;
    if (m_settings->image_from_file) {
        // Cleared before loading, so BackgroundSource does not offer the image if a later step
        // fails.
        m_image_ready = false;
        std::unique_ptr<Gdiplus::Bitmap> fitted;
        if (EnsureGdiplus()) {
            std::unique_ptr<Gdiplus::Bitmap> file(new Gdiplus::Bitmap(m_settings->image_file.c_str(), TRUE));
            fitted.reset(FitImage(file.get(), ClientWidth(), ClientHeight(), false));
        }
        m_image_ready = DrawImageInto(fitted.get());
        return;
    }
    if (!track.is_valid()) return;
    album_art_data_ptr data = QueryAlbumArt(track);
    if (!data || !EnsureGdiplus()) return;
    m_image_ready = false;
    IStream* stream = StreamOverBytes(data->get_ptr(), data->get_size());
    if (!stream) return;
    {
        std::unique_ptr<Gdiplus::Bitmap> art(new Gdiplus::Bitmap(stream, FALSE));
        // Bytes that are no picture count as no art, so the frame falls back as for a track without any.
        if (art->GetLastStatus() == Gdiplus::Ok && art->GetWidth() > 0 && art->GetHeight() > 0) {
            // Track art is drawn at half opacity, while a chosen image file above is drawn in
            // full.
            std::unique_ptr<Gdiplus::Bitmap> fitted(FitImage(art.get(), ClientWidth(), ClientHeight(), true));
            m_image_ready = DrawImageInto(fitted.get());
        }
    }
    // GDI+ may read from the stream as long as the bitmap lives, so the block above ends the
    // bitmap first.
    stream->Release();
}
