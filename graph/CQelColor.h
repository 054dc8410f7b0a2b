// The eleven-colour palette a unit is drawn with, and the rules that pick a
// colour for a unit's type and for its engine state.
#ifndef KELVANOR_GRAPH_CQELCOLOR_H
#define KELVANOR_GRAPH_CQELCOLOR_H

#include <cstdint>
#include <wx/colour.h>

class CQelColor
{
public:
    enum { COLOUR_COUNT = 11 };

    CQelColor();
    virtual ~CQelColor();

    // Index 7 below 100, 8 below 200, 9 below 300, else 10.
    wxColour GetStateColor(const int32_t& state) const;
    // Indexes 0..6 for types 1..7, index 6 for every other value.
    wxColour GetTypeColor(const int32_t& type) const;

protected:
    wxColour m_colours[COLOUR_COUNT];
};

#endif
