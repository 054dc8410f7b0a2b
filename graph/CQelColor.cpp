#include "CQelColor.h"

#include <cmath>
#include <wx/pen.h>

namespace
{

// Indexes into the palette: seven type colours, then four state bands.
enum
{
    TYPE_COLOUR_FIRST = 0,
    TYPE_COLOUR_OTHER = 6,  // "Free user" and every type outside 1..7
    STATE_COLOUR_RUNNING = 7,
    STATE_COLOUR_PAUSED = 8,
    STATE_COLOUR_STOPPED = 9,
    STATE_COLOUR_ERROR = 10
};

const unsigned char kPalette[CQelColor::COLOUR_COUNT][3] = {
    {255, 158, 0},   // 1 Source
    {206, 207, 255}, // 2 Renderer
    {255, 199, 148}, // 3 Analyser
    {0, 199, 255},   // 4 Process
    {156, 207, 0},   // 5 Splitter
    {49, 207, 206},  // 6 Mixer
    {255, 255, 255}, // 7 Free user, and any other type
    {124, 194, 66},  // state < 100
    {254, 190, 16},  // state 100..199
    {238, 58, 66},   // state 200..299
    {0, 0, 0},       // state >= 300
};

// Shared by every unit: a graph of many units makes and frees no colours
// of its own.
const wxColour& PaletteColour(int index)
{
    static const struct Palette
    {
        Palette()
        {
            for (int i = 0; i < CQelColor::COLOUR_COUNT; ++i)
                colours[i] = wxColour(kPalette[i][0], kPalette[i][1], kPalette[i][2], wxALPHA_OPAQUE);
        }
        wxColour colours[CQelColor::COLOUR_COUNT];
    } palette;
    return palette.colours[index];
}

}  // namespace

CQelColor::CQelColor() {}

CQelColor::~CQelColor() {}

wxColour CQelColor::GetStateColor(const int32_t& state) const
{
    if (state < 100)
        return PaletteColour(STATE_COLOUR_RUNNING);
    if (state < 200)
        return PaletteColour(STATE_COLOUR_PAUSED);
    if (state < 300)
        return PaletteColour(STATE_COLOUR_STOPPED);
    return PaletteColour(STATE_COLOUR_ERROR);
}

wxColour CQelColor::GetTypeColor(const int32_t& type) const
{
    if (type >= 1 && type <= 7)
        return PaletteColour(TYPE_COLOUR_FIRST + type - 1);
    return PaletteColour(TYPE_COLOUR_OTHER);
}

bool CQelColor::s_onPaper = false;

bool CQelColor::IsTooLightForPaper(const wxColour& colour)
{
    // sRGB components back to linear light, weighted as the eye sees them.
    auto linear = [](unsigned char component) {
        const double v = component / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double luminance =
        0.2126 * linear(colour.Red()) + 0.7152 * linear(colour.Green()) + 0.0722 * linear(colour.Blue());
    const double contrastWithWhite = (1.0 + 0.05) / (luminance + 0.05);
    return contrastWithWhite < 3.0;
}

wxColour CQelColor::OnCanvasColour(const wxColour& screen)
{
    return s_onPaper && IsTooLightForPaper(screen) ? *wxBLACK : screen;
}

const wxPen& CQelColor::OnCanvasPen()
{
    // Stock pens: a window's drawing strokes runs of links that share one
    // pen object as one path.
    return OnCanvasColour(*wxWHITE) == *wxWHITE ? *wxWHITE_PEN : *wxBLACK_PEN;
}

wxColour CQelColor::OnCanvasTextColour()
{
    return OnCanvasColour(*wxWHITE);
}

CQelColor::PaperDrawing::PaperDrawing() : m_previous(s_onPaper)
{
    s_onPaper = true;
}

CQelColor::PaperDrawing::~PaperDrawing()
{
    s_onPaper = m_previous;
}
