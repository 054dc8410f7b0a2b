// What the view and the canvas need of the application around them: the
// frames a document window is made of and the unit property dialog. The
// application installs its host at start-up and removes it at exit; a
// program without one opens no document windows.
#ifndef KELVANOR_CANVAS_ICANVASHOST_H
#define KELVANOR_CANVAS_ICANVASHOST_H

#include "engine/kvr.h"

class Canvas;
class DrawingView;
class wxDocMDIChildFrame;
class wxDocument;
class wxView;
class wxWindow;

class ICanvasHost
{
public:
    virtual ~ICanvasHost() {}

    // The child frame of a new document window, with the document menus
    // (the print items when `canvasView`).
    virtual wxDocMDIChildFrame* CreateChildFrame(wxDocument* doc, wxView* view, bool canvasView) = 0;
    // The drawing window of a new document window, inside its child frame.
    virtual Canvas* CreateCanvas(DrawingView* view, wxDocMDIChildFrame* parent) = 0;
    // Shows the unit property dialog of `unit` modally; returns when it
    // has closed.
    virtual void ShowUnitProperties(wxWindow* parent, KVR_HANDLE engine, QEL_HANDLE unit) = 0;
};

// The installed host, or null. Installing replaces the one before; null
// removes it. The host is not owned.
void SetCanvasHost(ICanvasHost* host);
ICanvasHost* GetCanvasHost();

#endif
