// The process-wide print setup. The main frame makes both objects when it is
// built, keeps the print and page setup dialogs' choices in them and deletes
// them with itself; the printout fits each page to the page setup's margins.
// Null while there is no main frame.
#ifndef KELVANOR_CANVAS_PRINTSETUP_H
#define KELVANOR_CANVAS_PRINTSETUP_H

class wxPageSetupDialogData;
class wxPrintData;

extern wxPrintData* g_printData;
extern wxPageSetupDialogData* g_pageSetupData;

#endif
