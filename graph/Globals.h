// Process-wide flags and fonts shared by the drawing code and the shell.
#ifndef KELVANOR_GRAPH_GLOBALS_H
#define KELVANOR_GRAPH_GLOBALS_H

#include <wx/font.h>

// Design lock: a finished graph can run and be looked at without a stray
// click changing it; the canvas refuses every editing gesture while it is set.
extern bool g_designLock;
// Show the byte counters of every pin (not only the hovered one).
extern bool g_showAllTxRx;

// Fonts units are drawn with; empty until AssignUnitFonts (the main frame's
// constructor) gives them their values.
extern wxFont g_qelNameFont;   // pixel size 8 x 14, underlined
extern wxFont g_pinNumberFont; // pixel size 8 x 12

// Gives g_qelNameFont and g_pinNumberFont their values ("Courier New", which
// fontconfig maps to a metric-compatible monospace face).
void AssignUnitFonts();

#endif
