// An entry of a document's command history. Do and Undo change nothing and
// report success: submitting one only records the edit.
#ifndef KELVANOR_GRAPH_DRAWINGCOMMAND_H
#define KELVANOR_GRAPH_DRAWINGCOMMAND_H

#include <cstdint>
#include <wx/cmdproc.h>

class DrawingDocument;

enum
{
    DRAWING_COMMAND_CUT_SEGMENT = 1,  // the view's "Cut Last Segment"
    DRAWING_COMMAND_CANVAS_EDIT = 2   // every canvas edit
};

class DrawingCommand : public wxCommand
{
public:
    DrawingCommand(const wxString& name, int32_t code, DrawingDocument* document);
    ~DrawingCommand() override;

    bool Do() override;
    bool Undo() override;

    DrawingDocument* GetDocument() const { return m_document; }
    int32_t GetCode() const { return m_code; }

private:
    DrawingDocument* m_document;
    int32_t m_code;
};

#endif
