// Linked into the GUI test programs of the editor's own layers: documents
// made there ask the user in the editor's boxes and dialog, as they do in
// the editor, and the dialog recorder of the test main answers them.
#include "canvas/ModalPrompts.h"

namespace
{

// Before main: every document a test makes starts with these prompts.
const bool g_modalPromptsInstalled = (InstallModalPrompts(), true);

}  // namespace
