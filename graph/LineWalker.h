// Digital line walk: the pixels from a start point toward an end point, one
// per unit step along the longer axis, the end point itself excluded
// (n = max(|dx|, |dy|) pixels; none for a zero-length line).
#ifndef KELVANOR_GRAPH_LINEWALKER_H
#define KELVANOR_GRAPH_LINEWALKER_H

#include <functional>
#include <wx/gdicmn.h>

// Calls visit(x, y) for each pixel in order; stops early and returns true when
// visit returns true, else returns false after the last pixel.
bool WalkLine(int x0, int y0, int x1, int y1, const std::function<bool(int, int)>& visit);

#endif
