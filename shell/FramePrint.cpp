// The main frame's print commands: print, preview and page setup of the
// active document window's graph, on the process-wide print settings.
#include "Frame.h"

#include "canvas/CPrintout.h"
#include "canvas/Canvas.h"
#include "canvas/MessageBox.h"

#include <wx/cmndata.h>
#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/print.h>
#include <wx/printdlg.h>

namespace
{

Frame::PrintRunner s_printRunnerForTesting;

// The preview window as large as its control bar and its page at the
// preview's zoom need, never smaller than `least` nor larger than the screen
// it opens on. Sized before it is shown: a control bar laid out narrower than
// its buttons makes the toolkit squeeze them below their own minimum.
void FitPreviewFrame(wxPreviewFrame* frame, wxPrintPreviewBase* preview, const wxSize& least)
{
    wxSize size = frame->GetBestSize();
    if (wxScrolledWindow* canvas = preview->GetCanvas())
        size.IncTo(frame->GetSize() - canvas->GetClientSize() + canvas->GetVirtualSize());
    size.IncTo(least);
    const int display = wxDisplay::GetFromWindow(frame->GetParent());
    size.DecTo(wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea().GetSize());
    frame->SetSize(size);
}

Frame::PrintOutcome RunPrinter(wxPrinter& printer, wxWindow* parent, wxPrintout& printout)
{
    if (printer.Print(parent, &printout, true))
        return Frame::PRINT_DONE;
    return wxPrinter::GetLastError() == wxPRINTER_ERROR ? Frame::PRINT_FAILED : Frame::PRINT_CANCELLED;
}

}  // namespace

void Frame::UsePrintRunnerForTesting(const PrintRunner& runner)
{
    s_printRunnerForTesting = runner;
}

void Frame::OnPrint(wxCommandEvent&)
{
    Canvas* canvas = GetActiveCanvas();
    if (canvas == nullptr || g_printData == nullptr)
        return;
    wxPrintDialogData dialogData(*g_printData);
    wxPrinter printer(&dialogData);
    CPrintout printout(canvas, "Kelvanor Editor");

    const PrintOutcome outcome =
        s_printRunnerForTesting ? s_printRunnerForTesting(printer, this, printout) : RunPrinter(printer, this, printout);
    switch (outcome)
    {
    case PRINT_DONE:
        // The choices made in the dialog hold for the later runs.
        *g_printData = printer.GetPrintDialogData().GetPrintData();
        break;
    case PRINT_FAILED:
        ShowMessageBox("There was a problem printing.\nPerhaps your current printer is not set correctly?", "Printing",
                     wxOK, nullptr);
        break;
    case PRINT_CANCELLED:
        ShowMessageBox("You canceled printing", "Printing", wxOK, nullptr);
        break;
    }
}

void Frame::OnPrintPreview(wxCommandEvent&)
{
    Canvas* canvas = GetActiveCanvas();
    if (canvas == nullptr || g_printData == nullptr)
        return;
    wxPrintDialogData dialogData(*g_printData);
    // The preview owns both printouts: the first draws the preview, the
    // second prints from the preview window.
    wxPrintPreview* preview =
        new wxPrintPreview(new CPrintout(canvas, "Kelvanor Print"), new CPrintout(canvas, "Kelvanor Print"), &dialogData);
    if (!preview->IsOk())
    {
        delete preview;
        ShowMessageBox("There was a problem previewing.\nPerhaps your current printer is not set correctly?",
                     "Previewing", wxOK, nullptr);
        return;
    }
    // The window owns the preview, and closes when the canvas goes.
    const wxSize size(600, 650);
    CPreviewFrame* frame = new CPreviewFrame(preview, canvas, this, "Print Preview", wxPoint(100, 100), size,
                                             wxDEFAULT_FRAME_STYLE, "frame");
    frame->Initialize();
    FitPreviewFrame(frame, preview, size);
    frame->Centre(wxBOTH);
    frame->Show(true);
}

void Frame::OnPageSetup(wxCommandEvent&)
{
    if (g_printData == nullptr || g_pageSetupData == nullptr)
        return;
    g_pageSetupData->SetPrintData(*g_printData);
    wxPageSetupDialog dialog(this, g_pageSetupData);
    dialog.ShowModal();
    // Kept whatever the answer, a cancel included.
    *g_printData = dialog.GetPageSetupDialogData().GetPrintData();
    *g_pageSetupData = dialog.GetPageSetupDialogData();
}
