// The document's prompts as the editor shows them: modal message boxes
// fitted to the screen and the media-type dialog.
#ifndef KELVANOR_CANVAS_MODALPROMPTS_H
#define KELVANOR_CANVAS_MODALPROMPTS_H

#include "graph/IDocumentPrompts.h"

// The one instance, process-wide.
IDocumentPrompts& ModalPrompts();

// Makes ModalPrompts() every document's default (IDocumentPrompts::Default).
void InstallModalPrompts();

#endif
