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
    }

    // The layout of the text in the font on the context, or null when the
    // toolkit would not draw it as a plain layout of the font.
    PangoLayout* Find(cairo_t* cr, const wxFont& font, const wxString& text)
    {
        FontLayouts* entry = EntryFor(font);
        if (entry == nullptr || !entry->plain)
            return nullptr;
        auto found = entry->layouts.find(text);
        if (found != entry->layouts.end())
        {
            // Takes up a change of the context's scale or font options.
            pango_cairo_update_layout(cr, found->second);
            return found->second;
        }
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

    std::vector<FontLayouts> m_fonts;
};

LayoutCache& Cache()
{
    static LayoutCache cache;
    return cache;
}

bool DrawWithLayout(wxDC& dc, const wxString& text, wxCoord x, wxCoord y)
{
    // What DrawText does besides showing the layout: a multi-line string
    // goes through DrawLabel, an opaque background is filled, a mirrored
    // or non-copying DC transforms.
    if (dc.GetBackgroundMode() != wxBRUSHSTYLE_TRANSPARENT || dc.GetLogicalFunction() != wxCOPY ||
        dc.GetLayoutDirection() == wxLayout_RightToLeft || text.find('\n') != wxString::npos)
        return false;
    const wxFont& font = dc.GetFont();
    if (!font.IsOk())
        return false;
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    cairo_t* cr = gc != nullptr ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    if (cr == nullptr)
        return false;
    PangoLayout* layout = Cache().Find(cr, font, text);
    if (layout == nullptr)
        return false;
    const wxColour colour = dc.GetTextForeground();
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

void DrawText(wxDC& dc, const wxString& text, wxCoord x, wxCoord y)
{
    if (text.empty())
        return;
#if defined(__WXGTK3__)
    if (DrawWithLayout(dc, text, x, y))
        return;
#endif
    dc.DrawText(text, x, y);
}

}  // namespace TextPainter
