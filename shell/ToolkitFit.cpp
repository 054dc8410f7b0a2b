#include "ToolkitFit.h"

#include <algorithm>

#include <gtk/gtk.h>
#include <wx/bookctrl.h>
#include <wx/display.h>
#include <wx/listbox.h>
#include <wx/propdlg.h>
#include <wx/sizer.h>

namespace ToolkitFit
{

namespace
{

void RealizeWidget(GtkWidget* widget, gpointer)
{
    gtk_widget_realize(widget);
    // Internal children too: a list box's rows live in a tree view inside
    // its scrolled window, and only a realised tree view measures its rows.
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), RealizeWidget, nullptr);
}

// Until the widgets exist GTK measures a list box's rows as nothing and its
// scroll bars as smaller than they draw. The first allocation, when they are
// made, must not squeeze a list below its always-shown scroll bar: so many
// lines of text are plenty for it.
const int kProvisionalListLines = 8;

// Past these parts of the screen a list scrolls instead of growing.
const int kMostListWidthPercent = 75;
const int kMostListHeightPercent = 50;

wxSize MostListSize(wxWindow* window)
{
    const int display = wxDisplay::GetFromWindow(window);
    const wxSize screen =
        wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea().GetSize();
    return wxSize(screen.x * kMostListWidthPercent / 100, screen.y * kMostListHeightPercent / 100);
}

// Every page is laid out again around the new minimum sizes of its controls.
void RefitPages(wxBookCtrlBase* book)
{
    for (size_t i = 0; i < book->GetPageCount(); ++i)
    {
        wxWindow* page = book->GetPage(i);
        if (wxSizer* sizer = page->GetSizer())
            sizer->Fit(page);
    }
}

}  // namespace

void Realize(wxWindow* window)
{
    RealizeWidget(static_cast<GtkWidget*>(window->GetHandle()), nullptr);
}

wxSize ContentSize(wxWindow* control)
{
    GtkWidget* widget = static_cast<GtkWidget*>(control->GetHandle());
    // wx pins every widget to the size it set; unpinned, GTK says what the
    // widget itself asks for.
    int pinnedWidth = -1, pinnedHeight = -1;
    gtk_widget_get_size_request(widget, &pinnedWidth, &pinnedHeight);
    gtk_widget_set_size_request(widget, -1, -1);
    GtkScrolledWindow* scrolled = GTK_IS_SCROLLED_WINDOW(widget) ? GTK_SCROLLED_WINDOW(widget) : nullptr;
    gboolean propagateWidth = FALSE, propagateHeight = FALSE;
    if (scrolled != nullptr)
    {
        // A scrolled window asks only for its scroll bars unless told to ask
        // for what it scrolls.
        propagateWidth = gtk_scrolled_window_get_propagate_natural_width(scrolled);
        propagateHeight = gtk_scrolled_window_get_propagate_natural_height(scrolled);
        gtk_scrolled_window_set_propagate_natural_width(scrolled, TRUE);
        gtk_scrolled_window_set_propagate_natural_height(scrolled, TRUE);
    }
    // A notebook with scrolling tabs asks only for its widest tab and the
    // scroll arrows; without them, for the whole row.
    GtkNotebook* notebook = GTK_IS_NOTEBOOK(widget) ? GTK_NOTEBOOK(widget) : nullptr;
    const gboolean scrollable = notebook != nullptr && gtk_notebook_get_scrollable(notebook);
    if (scrollable)
        gtk_notebook_set_scrollable(notebook, FALSE);
    GtkRequisition minimum = {0, 0}, natural = {0, 0};
    gtk_widget_get_preferred_size(widget, &minimum, &natural);
    if (scrollable)
        gtk_notebook_set_scrollable(notebook, TRUE);
    if (scrolled != nullptr)
    {
        gtk_scrolled_window_set_propagate_natural_width(scrolled, propagateWidth);
        gtk_scrolled_window_set_propagate_natural_height(scrolled, propagateHeight);
    }
    gtk_widget_set_size_request(widget, pinnedWidth, pinnedHeight);
    return wxSize(std::max(minimum.width, natural.width), std::max(minimum.height, natural.height));
}

void FitPropertySheet(wxPropertySheetDialog* sheet, const std::vector<wxListBox*>& lists)
{
    wxBookCtrlBase* book = sheet->GetBookCtrl();
    for (wxListBox* list : lists)
    {
        wxSize least = list->GetBestSize();
        least.IncTo(wxSize(-1, kProvisionalListLines * list->GetCharHeight()));
        list->SetMinSize(least);
    }
    book->SetMinSize(wxSize(ContentSize(book).x, -1));
    RefitPages(book);
    sheet->LayoutDialog(0);

    Realize(sheet);
    const wxSize most = MostListSize(sheet->GetParent() != nullptr ? sheet->GetParent() : sheet);
    for (wxListBox* list : lists)
    {
        wxSize content = ContentSize(list);
        content.DecTo(most);
        list->SetMinSize(content);
    }
    // Measured again now that the widgets have their style, and the pages
    // hold their lists at their new sizes.
    RefitPages(book);
    book->SetMinSize(wxSize(ContentSize(book).x, -1));
    sheet->SetMinSize(wxDefaultSize);
    sheet->LayoutDialog(wxBOTH);
}

}  // namespace ToolkitFit
