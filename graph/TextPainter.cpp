#include "TextPainter.h"

#include <wx/graphics.h>

#if defined(__WXGTK3__)
#include <pango/pangocairo.h>
#include <unordered_map>
#include <vector>
#include <wx/dcmemory.h>
#include <wx/fontutil.h>
#include <wx/hashmap.h>

namespace
{

// Bounded: a graph renamed over and over does not grow it forever.
const size_t kMaxLayoutsPerFont = 8192;
const size_t kMaxFonts = 16;
// Measured both ways before a font's layouts are trusted.
const char* const kProbe = "Ag0 Wj_";

class LayoutCache
{
public:
    ~LayoutCache()
    {
        for (FontLayouts& font : m_fonts)
            Clear(font);
        if (m_options != nullptr)
            cairo_font_options_destroy(m_options);
    }

    // The layout of the text in the font on the context, or null when the
    // toolkit would not draw it as a plain layout of the font.
    PangoLayout* Find(cairo_t* cr, const wxFont& font, const wxString& text)
    {
        TakeUpContext(cr);
        FontLayouts* entry = EntryFor(font);
        if (entry == nullptr || !entry->plain)
            return nullptr;
        auto found = entry->layouts.find(text);
        if (found != entry->layouts.end())
            return found->second;
        if (entry->layouts.size() >= kMaxLayoutsPerFont)
            Clear(*entry);
        PangoLayout* layout = MakeLayout(cr, font, text);
        entry->layouts.emplace(text, layout);
        return layout;
    }

private:
    struct FontLayouts
    {
        wxFont font;
        bool plain = false;
        std::unordered_map<wxString, PangoLayout*, wxStringHash, wxStringEqual> layouts;
    };

    static PangoLayout* MakeLayout(cairo_t* cr, const wxFont& font, const wxString& text)
    {
        PangoLayout* layout = pango_cairo_create_layout(cr);
        pango_layout_set_font_description(layout, font.GetNativeFontInfo()->description);
        const wxScopedCharBuffer utf8 = text.utf8_str();
        pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.length()));
        // Underline and strike-through, as the toolkit adds them.
        font.GTKSetPangoAttrs(layout);
        return layout;
    }

    static void Clear(FontLayouts& entry)
    {
        for (auto& layout : entry.layouts)
            g_object_unref(layout.second);
        entry.layouts.clear();
    }

    FontLayouts* EntryFor(const wxFont& font)
    {
        for (FontLayouts& entry : m_fonts)
            if (entry.font.GetRefData() == font.GetRefData())
                return &entry;
        if (m_fonts.size() >= kMaxFonts)
        {
            for (FontLayouts& entry : m_fonts)
                Clear(entry);
            m_fonts.clear();
        }
        FontLayouts entry;
        entry.font = font;
        entry.plain = IsPlain(font);
        m_fonts.push_back(std::move(entry));
        return &m_fonts.back();
    }

    // The toolkit scales fonts by the screen's text scale where that is
    // not 1, and then draws text larger than a plain layout of the font:
    // measured both ways on a DC of our own at scale 1.
    static bool IsPlain(const wxFont& font)
    {
        wxBitmap bitmap(1, 1);
        wxMemoryDC dc(bitmap);
        dc.SetFont(font);
        wxGraphicsContext* gc = dc.GetGraphicsContext();
        cairo_t* cr = gc != nullptr ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
        if (cr == nullptr)
            return false;
        PangoLayout* probe = MakeLayout(cr, font, kProbe);
        int width = 0, height = 0;
        pango_layout_get_pixel_size(probe, &width, &height);
        g_object_unref(probe);
        wxCoord dcWidth = 0, dcHeight = 0;
        dc.GetTextExtent(kProbe, &dcWidth, &dcHeight);
        return dcWidth == width && dcHeight == height;
    }

    // A layout is made for the scale and the font options of the context
    // it was made on: when another context differs in either, every layout
    // is made again.
    void TakeUpContext(cairo_t* cr)
    {
        cairo_matrix_t matrix;
        cairo_get_matrix(cr, &matrix);
        bool same = m_haveContext && matrix.xx == m_matrix.xx && matrix.yx == m_matrix.yx &&
                    matrix.xy == m_matrix.xy && matrix.yy == m_matrix.yy;
        if (same && cr != m_lastContext)
        {
            cairo_font_options_t* options = cairo_font_options_create();
            cairo_surface_get_font_options(cairo_get_target(cr), options);
            same = m_options != nullptr && cairo_font_options_equal(options, m_options);
            if (m_options != nullptr)
                cairo_font_options_destroy(m_options);
            m_options = options;
        }
        else if (!same)
        {
            if (m_options == nullptr)
                m_options = cairo_font_options_create();
            cairo_surface_get_font_options(cairo_get_target(cr), m_options);
        }
        m_lastContext = cr;
        if (same)
            return;
        for (FontLayouts& entry : m_fonts)
            Clear(entry);
        m_matrix = matrix;
        m_haveContext = true;
    }

    std::vector<FontLayouts> m_fonts;
    bool m_haveContext = false;
    cairo_matrix_t m_matrix;
    cairo_font_options_t* m_options = nullptr;
    // Compared only: the context of the last call.
    const cairo_t* m_lastContext = nullptr;
};

LayoutCache& Cache()
{
    static LayoutCache cache;
    return cache;
}

bool DrawWithLayout(wxDC& dc, const wxString& text, wxCoord x, wxCoord y, const wxFont& font,
                    const wxColour& colour)
{
    // What DrawText does besides showing the layout: a multi-line string
    // goes through DrawLabel, an opaque background is filled, a mirrored
    // or non-copying DC transforms.
    if (dc.GetBackgroundMode() != wxBRUSHSTYLE_TRANSPARENT || dc.GetLogicalFunction() != wxCOPY ||
        dc.GetLayoutDirection() == wxLayout_RightToLeft || text.find('\n') != wxString::npos || !font.IsOk())
        return false;
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    cairo_t* cr = gc != nullptr ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    if (cr == nullptr)
        return false;
    PangoLayout* layout = Cache().Find(cr, font, text);
    if (layout == nullptr)
        return false;
    cairo_set_source_rgba(cr, colour.Red() / 255.0, colour.Green() / 255.0, colour.Blue() / 255.0,
                          colour.Alpha() / 255.0);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    return true;
}

}  // namespace
#endif

namespace TextPainter
{

void DrawText(wxDC& dc, const wxString& text, wxCoord x, wxCoord y, const wxFont& font, const wxColour& colour)
{
    // An invalid font leaves the DC's own, as SetFont would not take it.
    const wxFont& used = font.IsOk() ? font : dc.GetFont();
#if defined(__WXGTK3__)
    if (text.empty() || DrawWithLayout(dc, text, x, y, used, colour))
        return;
#endif
    if (font.IsOk() && dc.GetFont().GetRefData() != font.GetRefData())
        dc.SetFont(font);
    if (dc.GetTextForeground() != colour)
        dc.SetTextForeground(colour);
    dc.DrawText(text, x, y);
}

}  // namespace TextPainter
