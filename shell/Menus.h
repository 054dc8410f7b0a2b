// The editor's menus: the main ones, shown while no document window is
// active, and the menu bar of each document window.
#ifndef KELVANOR_SHELL_MENUS_H
#define KELVANOR_SHELL_MENUS_H

class wxMenu;
class wxMenuBar;

wxMenu* CreateMainFileMenu();
wxMenu* CreateMainOptionsMenu();
wxMenu* CreateMainHelpMenu();

// File, Insert, Kelvanor, Options and About; the print items are on the
// File menu when the view is a canvas view. The check marks of the design
// lock and of the byte counters start as the two flags are now.
wxMenuBar* CreateDocumentMenuBar(bool canvasView);

#endif
