/*
 * Builds the menus of the main frame and of each document window. Every builder makes a new wxMenu
 * or wxMenuBar on each call and hands it to the caller, who appends or sets it and so owns it from
 * then on. The main and document menus share the New, Open, Exit and options items through small
 * helpers, so those items keep the same ids and labels in both. The document bar is put together
 * from five private builders, and its print items are added only when it is made for a canvas
 * view.
 */
#include "Menus.h"

#include "canvas/Ids.h"
#include "graph/Globals.h"

#include <wx/menu.h>

namespace
{

// Items shared by the main and the document File menus.
void AppendNewAndOpen(wxMenu* menu)
{
    // The text after the tab is the accelerator, so Ctrl-N works whether the main or a document
    // menu is showing.
    menu->Append(wxID_NEW, "&New Kelvanor\tCtrl-N", "Create a new Kelvanor");
    menu->Append(wxID_OPEN, "&Open", "Open Kelvanor file");
}

void AppendExit(wxMenu* menu)
{
    menu->Append(wxID_EXIT, "&Exit\tAlt-X", "Quit the program");
}

void AppendEditorOptions(wxMenu* menu)
{
    menu->Append(ID_EDITOR_OPTIONS, "&Kelvanor Options", "Configure Kelvanor Editor");
}

wxMenu* CreateDocumentFileMenu(bool canvasView)
{
    wxMenu* menu = new wxMenu;
    AppendNewAndOpen(menu);
    menu->Append(wxID_CLOSE, "&Close Kelvanor", "Close this window");
    menu->Append(wxID_SAVE, "&Save", "Save Kelvanor");
    menu->Append(wxID_SAVEAS, "&Save &As...", "Save Kelvanor As");
    menu->Append(ID_EXPORT, "&Export Kelvanor", "Export Kelvanor");
    // Only a canvas view gets the print items, so the frame's print handlers are reached only from
    // windows that have a canvas.
    if (canvasView)
    {
        menu->AppendSeparator();
        menu->Append(ID_PRINT, "&Print...", "Print");
        menu->Append(ID_PAGE_SETUP, "Page Set&up...", "Page setup");
        menu->Append(ID_PRINT_PREVIEW, "Print Pre&view", "Preview");
    }
    menu->AppendSeparator();
    AppendExit(menu);
    return menu;
}

wxMenu* CreateDocumentInsertMenu()
{
    wxMenu* menu = new wxMenu;
    menu->Append(ID_INSERT_QEL, "&Insert Qel", "Insert Qel");
    menu->Append(ID_INSERT_LINK, "&Insert Qel link", "Insert Link");
    return menu;
}

wxMenu* CreateDocumentEngineMenu()
{
    wxMenu* menu = new wxMenu;
    menu->Append(ID_ENGINE_START, "&Start", "Start Kelvanor");
    menu->Append(ID_ENGINE_STOP, "&Stop", "Stop Kelvanor");
    menu->Append(ID_ENGINE_PAUSE, "&Pause", "Pause Kelvanor");
    return menu;
}

wxMenu* CreateDocumentOptionsMenu()
{
    wxMenu* menu = new wxMenu;
    AppendEditorOptions(menu);
    menu->AppendCheckItem(ID_DESIGN_LOCK, "&Design lock", "Lock Kelvanor Editor design");
    menu->AppendCheckItem(ID_SHOW_ALL_TXRX, "&Show all TxRx bytes", "Show all TxRx Bytes");
    // The check marks read the two global flags once, at the moment the menu is built.
    menu->Check(ID_DESIGN_LOCK, g_designLock);
    menu->Check(ID_SHOW_ALL_TXRX, g_showAllTxRx);
    return menu;
}

wxMenu* CreateDocumentAboutMenu()
{
    wxMenu* menu = new wxMenu;
    menu->Append(ID_ENGINE_VERSION, "&Kelvanor Version", wxEmptyString);
    menu->Append(wxID_ABOUT, "&About Kelvanor Editor", wxEmptyString);
    return menu;
}

}  // namespace

wxMenu* CreateMainFileMenu()
{
    wxMenu* menu = new wxMenu;
    AppendNewAndOpen(menu);
    menu->AppendSeparator();
    AppendExit(menu);
    return menu;
}

wxMenu* CreateMainOptionsMenu()
{
    wxMenu* menu = new wxMenu;
    AppendEditorOptions(menu);
    return menu;
}

wxMenu* CreateMainHelpMenu()
{
    wxMenu* menu = new wxMenu;
    // F1 is bound here only; the document About menu has the same item without an accelerator.
    menu->Append(wxID_ABOUT, "&About\tF1", wxEmptyString);
    menu->Append(ID_ENGINE_VERSION, "&Kelvanor Version", wxEmptyString);
    return menu;
}

wxMenuBar* CreateDocumentMenuBar(bool canvasView)
{
    wxMenuBar* bar = new wxMenuBar;
    // The order of the Append calls is the left-to-right order of the menus on the bar.
    bar->Append(CreateDocumentFileMenu(canvasView), "&File");
    bar->Append(CreateDocumentInsertMenu(), "&Insert");
    bar->Append(CreateDocumentEngineMenu(), "&Kelvanor");
    bar->Append(CreateDocumentOptionsMenu(), "&Options");
    bar->Append(CreateDocumentAboutMenu(), "&About");
    return bar;
}
