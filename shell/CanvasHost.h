// The editor's side of the canvas host: a document window's child frame
// comes from the application object, its canvas from the main frame, and
// the unit property dialog is the shell's. The application installs it in
// OnInit and removes it in OnExit.
#ifndef KELVANOR_SHELL_CANVASHOST_H
#define KELVANOR_SHELL_CANVASHOST_H

#include "canvas/ICanvasHost.h"

class CanvasHost : public ICanvasHost
{
public:
    // Null when the running application is not the editor's.
    wxDocMDIChildFrame* CreateChildFrame(wxDocument* doc, wxView* view, bool canvasView) override;
    Canvas* CreateCanvas(DrawingView* view, wxDocMDIChildFrame* parent) override;
    void ShowUnitProperties(wxWindow* parent, KVR_HANDLE engine, QEL_HANDLE unit) override;
};

#endif
