/*
 * Builds an undoable history entry that keeps its document pointer and edit code.
 */
#include "DrawingCommand.h"

DrawingCommand::DrawingCommand(const wxString& name, int32_t code, DrawingDocument* document)
    : wxCommand(true, name), m_document(document), m_code(code)
{
}

DrawingCommand::~DrawingCommand()
{
}

bool DrawingCommand::Do()
{
    // Returning true lets the command processor keep this entry in its history.
    return true;
}

bool DrawingCommand::Undo()
{
    return true;
}
