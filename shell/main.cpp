// The editor's entry point. The command line is converted here, not by the
// toolkit, which would use the locale's encoding and drop or garble the
// names of files that it cannot convert.
#include "KelvanorEditor.h"

wxIMPLEMENT_APP_NO_MAIN(KelvanorEditor);

int main(int argc, char** argv)
{
    return KelvanorEditor::Run(argc, argv);
}
