// Shared test helpers: the modal dialog recorder, event pumping and pixel
// reading. Every test program links one of the two mains of this folder.
#ifndef KELVANOR_TESTS_KVTEST_H
#define KELVANOR_TESTS_KVTEST_H

#include <functional>
#include <string>
#include <vector>

#include <wx/defs.h>
#include <wx/arrstr.h>
#include <wx/colour.h>
#include <wx/string.h>

class wxApp;
class wxDialog;
class wxBitmap;

namespace kvtest
{

// One modal dialog that was about to be shown.
struct DialogRecord
{
    std::string kind;      // "message", "choice", "textentry", "file", "dir", "progress" or the class name
    wxString caption;      // title / caption
    wxString message;      // message text (for generic dialogs: their static texts joined by '\n')
    long style = 0;        // the message dialog style, else the window style
    wxArrayString choices; // the list items of a choice dialog
    int result = 0;        // what the recorder answered
};

// Records every modal dialog instead of showing it and answers it. Each
// answer scripted with Push is used once, in order; when none is left the
// dialog is answered with the fallback (AcceptAll) or, without one, the test
// fails with the dialog's text and the dialog is cancelled.
class DialogRecorder
{
public:
    typedef std::function<int(wxDialog*)> Answer;

    void Push(Answer answer);
    void PushResult(int result);          // e.g. wxID_OK, wxID_CANCEL
    void PushChoice(int index);           // choice dialog: select index, OK
    void PushText(const wxString& text);  // text entry dialog: value, OK
    void PushPath(const wxString& path);  // file or dir dialog: path, OK
    // Lets the dialog really show and run its own modal loop; once it is on
    // the screen `whileShown` runs from that loop, to send it real input.
    // Should it still be open ten seconds later it is ended with wxID_ABORT,
    // so that a test waiting on it fails instead of hanging.
    void PushShown(std::function<void(wxDialog*)> whileShown);
    void AcceptAll(int result = wxID_OK);
    void FailUnexpected();                // back to the default policy
    void Clear();                         // forget records and answers

    const std::vector<DialogRecord>& Records() const { return m_records; }
    size_t Count() const { return m_records.size(); }
    // Texts of the recorded message boxes, in order.
    std::vector<std::string> Messages() const;

    // Called by the modal hook.
    int OnDialog(wxDialog* dialog);


private:
    std::vector<DialogRecord> m_records;
    std::vector<Answer> m_answers;
    bool m_acceptAll = false;
    int m_fallback = 0;
};

// The process-wide recorder (GUI test programs); cleared before every test.
DialogRecorder& Dialogs();

// Runs pending events and GTK iterations for at least `ms` milliseconds
// (0: until nothing is pending).
void PumpEvents(int ms = 0);

// Colour of one pixel of a bitmap.
wxColour PixelAt(const wxBitmap& bitmap, int x, int y);

// Application object factory for GUI test programs: a plain wxApp unless a
// test program defines its own (a strong definition replaces this one).
wxApp* CreateTestApp();

}  // namespace kvtest

#endif
