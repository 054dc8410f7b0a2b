// Text drawn as wxDC::DrawText draws it, in the DC's font and text colour at
// a logical point, without laying the same string out again at every
// paint. On a GTK cairo DC, DrawText lays a string out twice (once only to
// measure it for the DC's bounding box) on each call; here the layout of
// each string is kept per font and shown again, the very calls the toolkit
// makes to show it, so the pixels are the same. Anywhere else (a printer,
// another toolkit, a font the toolkit scales), DrawText itself draws.
// GUI thread only.
#ifndef KELVANOR_GRAPH_TEXTPAINTER_H
#define KELVANOR_GRAPH_TEXTPAINTER_H

#include <wx/dc.h>
#include <wx/string.h>

namespace TextPainter
{

// Draws as SetFont (when the font is valid), SetTextForeground and DrawText
// would, but leaves the DC's font and text colour as they were where the
// text is drawn from a kept layout.
void DrawText(wxDC& dc, const wxString& text, wxCoord x, wxCoord y, const wxFont& font, const wxColour& colour);

}  // namespace TextPainter

#endif
