// The document commands a canvas carries out: adding units (file dialog and
// text drop), arming link insertion, renaming, the two property views,
// export, and starting, stopping and pausing the engine or the selected
// units; and the observer attachment of the document reader.
#include "Canvas.h"

#include "CanvasRelay.h"
#include "DropText.h"
#include "ICanvasHost.h"
#include "MessageBox.h"

#include "graph/CQel.h"
#include "graph/DrawingCommand.h"
#include "graph/DrawingDocument.h"
#include "graph/Globals.h"
#include "graph/GraphArea.h"
#include "graph/IDocumentPrompts.h"
#include "graph/StringConv.h"

#include <new>
#include <wx/cursor.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

namespace
{

// Where a unit added through the file dialog goes.
const wxPoint kDialogUnitPosition(100, 100);
// A dropped unit further right or down than the graph area is placed this
// far inside its edge.
const int kDropEdgeInset = 10;

// A drop point in graph units kept within the graph area.
wxPoint KeepInGraphArea(wxPoint point)
{
    if (point.x > GRAPH_AREA_WIDTH)
        point.x = GRAPH_AREA_WIDTH - kDropEdgeInset;
    if (point.y > GRAPH_AREA_HEIGHT)
        point.y = GRAPH_AREA_HEIGHT - kDropEdgeInset;
    point.x = std::max(point.x, 0);
    point.y = std::max(point.y, 0);
    return point;
}

}  // namespace

void Canvas::SubmitCanvasCommand(const wxString& name)
{
    DrawingDocument* doc = GetDocument();
    doc->GetCommandProcessor()->Submit(new DrawingCommand(name, DRAWING_COMMAND_CANVAS_EDIT, doc));
    doc->Modify(true);
}

bool Canvas::AddUnit(const std::string& path, wxPoint position, bool repaintBeforeCommand)
{
    DrawingDocument* doc = GetDocument();
    KVR_HANDLE engine = doc->GetEngine();
    QEL_HANDLE unit = 0;
    if (KVR_AddQel(engine, path, &unit) < 0)
    {
        doc->ShowError("Invalid Qel: " + WxFromStd(path));
        return false;
    }
    const int32_t observerId = AttachQelObserver(engine, unit);
    if (observerId == 0)
        return false;
    // From here on a notification for the unit may arrive; until the unit
    // is in the map it finds nothing and only repaints.
    CQel* qel = new (std::nothrow) CQel(engine, unit, observerId, path, position.x, position.y, "");
    if (qel == nullptr)
    {
        KVR_RemoveQel(engine, unit);
        doc->ShowError("Internal Qel Error!!");
        return false;
    }
    doc->InsertUnit(qel);
    if (repaintBeforeCommand)
        Refresh();
    SubmitCanvasCommand("Add Qel");
    return true;
}

void Canvas::OnInsertQel(wxCommandEvent& event)
{
    if (g_designLock)
    {
        event.Skip();
        return;
    }
    wxFileDialog dialog(this, "Choose Qel to add", "", "", "Qel Files (*.dll)|*", wxFD_OPEN | wxFD_FILE_MUST_EXIST,
                        wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() == wxID_OK && m_view != nullptr)
    {
        if (AddUnit(StdFromWx(dialog.GetPath()), kDialogUnitPosition, false))
            Refresh();
        return;
    }
    Refresh();
}

bool Canvas::OnDropText(wxCoord x, wxCoord y, const wxString& text)
{
    if (g_designLock)
        return false;
    DrawingDocument* doc = GetDocument();
    if (doc == nullptr)
        return true;
    KvLock docLock(doc->GetLock());
    KvLock lock(m_lock);
    ReadScrollState();
    const wxString path = DroppedUnitPath(text);
    const wxPoint point(static_cast<int>((m_viewStart.x * m_scrollUnit.x + x) / m_zoom),
                        static_cast<int>((m_viewStart.y * m_scrollUnit.y + y) / m_zoom));
    // Nothing but an existing regular file reaches the engine, which
    // would load it as code.
    if (!IsRegularFile(path))
    {
        doc->ShowError("Invalid Qel: " + path);
        return false;
    }
    return AddUnit(StdFromWx(path), KeepInGraphArea(point), true);
}

void Canvas::OnInsertLink(wxCommandEvent& event)
{
    if (g_designLock)
    {
        event.Skip();
        return;
    }
    if (m_view == nullptr)
        return;
    m_interaction.ArmLinkInsert();
    SetCursor(*m_crossCursor);
}

void Canvas::OnRenameQel(wxCommandEvent& event)
{
    event.Skip();
    DrawingDocument* doc = GetDocument();
    const QEL_HANDLE popupUnit = m_interaction.GetPopupUnit();
    if (g_designLock || doc == nullptr || popupUnit == 0)
        return;
    CQel* unit = doc->FindUnit(popupUnit);
    if (unit == nullptr)
        return;
    wxTextEntryDialog dialog(this, "Enter the new Qel name", "Qel name", WxFromStd(unit->GetName()),
                             wxOK | wxCANCEL, wxDefaultPosition);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // Looked up again: the unit may have gone while the dialog was open.
    {
        KvLock docLock(doc->GetLock());
        unit = doc->FindUnit(m_interaction.GetPopupUnit());
        if (unit != nullptr)
        {
            const std::string name = StdFromWx(dialog.GetValue());
            const bool renamed = name != unit->GetName();
            unit->SetName(name);
            // The name is saved with the document.
            if (renamed)
                doc->Modify(true);
        }
    }
    Refresh();
}

void Canvas::OnQelPropertyPage(wxCommandEvent& event)
{
    event.Skip();
    DrawingDocument* doc = GetDocument();
    if (doc == nullptr || m_interaction.GetPopupUnit() == 0)
        return;
    doc->DisplayUnitPropertyPage(m_interaction.GetPopupUnit(), this);
    doc->Modify(true);
}

void Canvas::OnQelProperties(wxCommandEvent& event)
{
    event.Skip();
    DrawingDocument* doc = GetDocument();
    ICanvasHost* host = GetCanvasHost();
    if (doc == nullptr || m_interaction.GetPopupUnit() == 0 || host == nullptr)
        return;
    host->ShowUnitProperties(this, doc->GetEngine(), m_interaction.GetPopupUnit());
}

void Canvas::OnExport(wxCommandEvent&)
{
    DrawingDocument* doc = GetDocument();
    if (doc == nullptr)
        return;
    wxFileDialog dialog(this, "Select a file to export", "", "", "Kelvanor Files (*.xml)|*", wxFD_SAVE,
                        wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK)
        return;
    const wxString path = dialog.GetPath();
    // The engine replaces whatever the name holds: ask first.
    if (wxFileName::Exists(path) &&
        ShowMessageBox("The file " + path + " already exists.\nDo you want to replace it?", "KelvanorEditor",
                     wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, nullptr) != wxYES)
        return;
    if (KVR_SaveKelvanor(doc->GetEngine(), StdFromWx(path)) < 0)
        doc->ShowError("KVR_SaveKelvanor failed !!");
}

void Canvas::RunOnEngine(EngineCall call, const char* failure)
{
    DrawingDocument* doc = GetDocument();
    if (doc == nullptr)
        return;
    if (call(doc->GetEngine()) < 0)
        doc->ShowError(failure);
    Refresh();
}

void Canvas::OnEngineStart(wxCommandEvent&)
{
    RunOnEngine(KVR_StartKelvanor, "Cannot start Kelvanor");
}

void Canvas::OnEngineStop(wxCommandEvent&)
{
    RunOnEngine(KVR_StopKelvanor, "Cannot stop Kelvanor");
}

void Canvas::OnEnginePause(wxCommandEvent&)
{
    RunOnEngine(KVR_PauseKelvanor, "Cannot pause Kelvanor");
}

void Canvas::RunOnSelectedUnits(UnitCall call, const char* failure)
{
    DrawingDocument* doc = GetDocument();
    if (doc != nullptr && m_interaction.GetPopupUnit() != 0)
    {
        // Earliest selected first; the first failure ends the walk.
        for (CDrawObject* object : m_interaction.GetSelection())
        {
            CQel* unit = object->GetKind() == DRAW_KIND_UNIT ? dynamic_cast<CQel*>(object) : nullptr;
            if (unit == nullptr)
                continue;
            if (call(doc->GetEngine(), unit->GetUnit()) < 0)
            {
                doc->ShowError(failure);
                break;
            }
        }
    }
    Refresh();
}

void Canvas::OnStartSelected(wxCommandEvent& event)
{
    event.Skip();
    RunOnSelectedUnits(KVR_StartQel, "KVR_StartQel failed !!");
}

void Canvas::OnStopSelected(wxCommandEvent& event)
{
    event.Skip();
    RunOnSelectedUnits(KVR_StopQel, "KVR_StopQel failed !!");
}

void Canvas::OnPauseSelected(wxCommandEvent& event)
{
    event.Skip();
    RunOnSelectedUnits(KVR_PauseQel, "KVR_PauseQel failed !!");
}

int32_t Canvas::AttachQelObserver(KVR_HANDLE engine, QEL_HANDLE unit)
{
    int32_t observerId = 0;
    if (KVR_AttachQelObserverEx(engine, unit, ObserverCallback, m_observerContext, &observerId) >= 0)
        return observerId;
    KVR_RemoveQel(engine, unit);
    DrawingDocument* doc = GetDocument();
    IDocumentPrompts& prompts = doc != nullptr ? doc->GetPrompts() : IDocumentPrompts::Default();
    prompts.ShowError("KVR_AttachQelObserverEx failed !!");
    return 0;
}
