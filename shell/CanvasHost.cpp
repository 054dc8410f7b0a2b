#include "CanvasHost.h"

#include "CQelPropertySheet.h"
#include "Frame.h"
#include "KelvanorEditor.h"

wxDocMDIChildFrame* CanvasHost::CreateChildFrame(wxDocument* doc, wxView* view, bool canvasView)
{
    // The application object, as wxGetApp() gives it; reached through the
    // base pointer so that programs linking the shell need no app macro.
    KelvanorEditor* app = dynamic_cast<KelvanorEditor*>(wxTheApp);
    return app != nullptr ? app->CreateChildFrame(doc, view, canvasView) : nullptr;
}

Canvas* CanvasHost::CreateCanvas(DrawingView* view, wxDocMDIChildFrame* parent)
{
    return GetMainFrame()->CreateCanvas(view, parent);
}

void CanvasHost::ShowUnitProperties(wxWindow* parent, KVR_HANDLE engine, QEL_HANDLE unit)
{
    CQelPropertySheet sheet(parent, engine, unit);
    sheet.ShowModal();
}
