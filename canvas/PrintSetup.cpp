/*
 * Defines the two process-wide print setup pointers, null until assigned.
 */
#include "PrintSetup.h"

wxPrintData* g_printData = nullptr;
wxPageSetupDialogData* g_pageSetupData = nullptr;
