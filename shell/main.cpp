// The editor's entry point.
#include "KelvanorEditor.h"

wxIMPLEMENT_APP(KelvanorEditor);
