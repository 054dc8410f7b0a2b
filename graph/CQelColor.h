// The eleven-colour palette a unit is drawn with, and the rules that pick a
// colour for a unit's type and for its engine state.
#ifndef KELVANOR_GRAPH_CQELCOLOR_H
#define KELVANOR_GRAPH_CQELCOLOR_H

#include <cstdint>
#include <wx/colour.h>

class wxPen;

class CQelColor
{
public:
    enum { COLOUR_COUNT = 11 };

    CQelColor();
    virtual ~CQelColor();

    // Index 7 below 100, 8 below 200, 9 below 300, else 10. The palette is
    // one for all units, made once: GUI thread only.
    wxColour GetStateColor(const int32_t& state) const;
    // Indexes 0..6 for types 1..7, index 6 for every other value.
    wxColour GetTypeColor(const int32_t& type) const;

    // What the screen draws in a light colour on the canvas colour
    // (connected links, unit names, pin labels) cannot be read on paper,
    // which is white: on a printer or a print preview every colour too
    // light for white paper is drawn black. Darker colours, and everything
    // on the screen, stay as they are.
    static wxColour OnCanvasColour(const wxColour& screen);
    // A connected link's pen: white on the screen.
    static const wxPen& OnCanvasPen();
    // A pin label's text: white on the screen.
    static wxColour OnCanvasTextColour();
    // Too faint to read on white: less than 3 to 1 in contrast with it
    // (by relative luminance, as the usual legibility guidance measures it
    // for large text and lines).
    static bool IsTooLightForPaper(const wxColour& colour);

    // While one lives, drawing goes to paper. GUI thread only.
    class PaperDrawing
    {
    public:
        PaperDrawing();
        ~PaperDrawing();
        PaperDrawing(const PaperDrawing&) = delete;
        PaperDrawing& operator=(const PaperDrawing&) = delete;

    private:
        bool m_previous;
    };

private:
    static bool s_onPaper;
};

#endif
