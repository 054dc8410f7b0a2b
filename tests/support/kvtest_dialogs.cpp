// The modal dialog recorder, event pumping and pixel reading.
#include "support/kvtest.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/choicdlg.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <gtk/gtk.h>

namespace kvtest
{

// A function-local static: built on first use, one instance for the whole process.
DialogRecorder& Dialogs()
{
    static DialogRecorder recorder;
    return recorder;
}

namespace
{

// Walks the window tree depth first, children in order. Every static text label is appended with
// line feeds between them, and only the first list box found gives the choices.
void CollectTexts(wxWindow* window, wxString& texts, wxArrayString& choices)
{
    for (wxWindow* child : window->GetChildren())
    {
        if (wxStaticText* text = dynamic_cast<wxStaticText*>(child))
        {
            if (!texts.empty())
                texts += "\n";
            texts += text->GetLabel();
        }
        else if (wxListBox* list = dynamic_cast<wxListBox*>(child))
        {
            if (choices.empty())
                choices = list->GetStrings();
        }
        CollectTexts(child, texts, choices);
    }
}

// Message, file and directory dialogs return early with their own message text. Only other dialogs
// are searched for static texts and list items. Message dialogs also store their message style
// instead of the window style.
DialogRecord Describe(wxDialog* dialog)
{
    DialogRecord record;
    record.caption = dialog->GetTitle();
    record.style = dialog->GetWindowStyleFlag();
    if (wxMessageDialogBase* box = dynamic_cast<wxMessageDialogBase*>(dialog))
    {
        record.kind = "message";
        record.caption = box->GetCaption();
        record.message = box->GetMessage();
        record.style = box->GetMessageDialogStyle();
        return record;
    }
    if (wxFileDialogBase* file = dynamic_cast<wxFileDialogBase*>(dialog))
    {
        record.kind = "file";
        record.message = file->GetMessage();
        return record;
    }
    if (wxDirDialogBase* dir = dynamic_cast<wxDirDialogBase*>(dialog))
    {
        record.kind = "dir";
        record.message = dir->GetMessage();
        return record;
    }
    if (dynamic_cast<wxSingleChoiceDialog*>(dialog))
        record.kind = "choice";
    else if (dynamic_cast<wxTextEntryDialog*>(dialog))
        record.kind = "textentry";
    else
        record.kind = wxString(dialog->GetClassInfo()->GetClassName()).utf8_string();
    CollectTexts(dialog, record.message, record.choices);
    return record;
}

// GTK's directory dialog takes its result from the native chooser only when
// the user accepts it, so SetPath alone leaves GetPath empty: a scripted
// answer writes the result as an accepted chooser would.
struct ChosenDirectory : wxDirDialogBase
{
    // Deriving from wxDirDialogBase gives access to its protected m_path. The member pointer
    // formed here has wxDirDialogBase as its class, so it can be applied to any directory dialog.
    static void Set(wxDirDialogBase* dialog, const wxString& path)
    {
        dialog->SetPath(path);
        dialog->*(&ChosenDirectory::m_path) = path;
    }
};

void SetChosenDirectory(wxDirDialogBase* dialog, const wxString& path)
{
    ChosenDirectory::Set(dialog, path);
}

// Drives a dialog that runs its own modal loop: waits until the toolkit has
// put it on the screen, acts once, and ends it should it stay open.
class ShownDialogDriver : public wxTimer
{
public:
    // Polls every 20 ms. The driver owns itself and is deleted once the dialog is gone or no
    // longer modal.
    ShownDialogDriver(wxDialog* dialog, std::function<void(wxDialog*)> act) : m_dialog(dialog), m_act(act)
    {
        Start(20);
    }

    void Notify() override
    {
        if (!m_dialog || !m_dialog->IsModal())
        {
            Stop();
            // Deletion is deferred with CallAfter instead of deleting the timer from inside its
            // own Notify.
            wxTheApp->CallAfter([this] { delete this; });
            return;
        }
        if (!m_acted)
        {
            // Real input goes to the window with the keyboard focus.
            GtkWidget* widget = static_cast<GtkWidget*>(m_dialog->GetHandle());
            // Waits for the dialog to be mapped and active, but for at most kReadyMs; after that
            // it acts anyway.
            if (!gtk_widget_get_mapped(widget) && m_watch.Time() < kReadyMs)
                return;
            if (!gtk_window_is_active(GTK_WINDOW(widget)) && m_watch.Time() < kReadyMs)
            {
                // Without a window manager nobody else gives it the focus.
                m_dialog->Raise();
                return;
            }
            m_acted = true;
            m_act(m_dialog.get());
            // Restarts the clock so that the ten-second limit counts from the action.
            m_watch.Start();
            return;
        }
        // The timer keeps firing after this, until the dialog is no longer modal.
        if (m_watch.Time() > kGiveUpMs)
            m_dialog->EndModal(wxID_ABORT);
    }

private:
    static const long kReadyMs = 3000;
    static const long kGiveUpMs = 10000;
    wxWeakRef<wxDialog> m_dialog;
    std::function<void(wxDialog*)> m_act;
    bool m_acted = false;
    wxStopWatch m_watch;
};

}  // namespace

void DialogRecorder::PushShown(std::function<void(wxDialog*)> whileShown)
{
    // The answer only starts the driver. wxID_NONE is the result the record stores for this
    // dialog.
    Push([whileShown](wxDialog* dialog) {
        new ShownDialogDriver(dialog, whileShown);
        return static_cast<int>(wxID_NONE);
    });
}

void DialogRecorder::Push(Answer answer)
{
    m_answers.push_back(answer);
}

void DialogRecorder::PushResult(int result)
{
    Push([result](wxDialog*) { return result; });
}

void DialogRecorder::PushChoice(int index)
{
    // Returns wxID_OK even on the wrong kind of dialog, after recording a test failure.
    Push([index](wxDialog* dialog) {
        if (wxSingleChoiceDialog* choice = dynamic_cast<wxSingleChoiceDialog*>(dialog))
            choice->SetSelection(index);
        else
            ADD_FAILURE() << "expected a choice dialog";
        return wxID_OK;
    });
}

void DialogRecorder::PushText(const wxString& text)
{
    Push([text](wxDialog* dialog) {
        if (wxTextEntryDialog* entry = dynamic_cast<wxTextEntryDialog*>(dialog))
            entry->SetValue(text);
        else
            ADD_FAILURE() << "expected a text entry dialog";
        return wxID_OK;
    });
}

void DialogRecorder::PushPath(const wxString& path)
{
    Push([path](wxDialog* dialog) {
        if (wxFileDialogBase* file = dynamic_cast<wxFileDialogBase*>(dialog))
        {
            // GTK's chooser takes a path in only once it has read the
            // folder, which happens in the event loop.
            file->SetPath(path);
            wxStopWatch watch;
            // Yields for up to 3 s until the chooser reports the path; after that it answers OK
            // anyway.
            while (file->GetPath() != path && watch.Time() < 3000)
            {
                wxTheApp->Yield(true);
                wxMilliSleep(2);
            }
        }
        else if (wxDirDialogBase* dir = dynamic_cast<wxDirDialogBase*>(dialog))
            SetChosenDirectory(dir, path);
        else
            ADD_FAILURE() << "expected a file or directory dialog";
        return wxID_OK;
    });
}

void DialogRecorder::AcceptAll(int result)
{
    m_acceptAll = true;
    m_fallback = result;
}

void DialogRecorder::FailUnexpected()
{
    m_acceptAll = false;
}

void DialogRecorder::Clear()
{
    // m_fallback is left as it was, but it has no effect until AcceptAll sets it again.
    m_records.clear();
    m_answers.clear();
    m_acceptAll = false;
}

std::vector<std::string> DialogRecorder::Messages() const
{
    std::vector<std::string> texts;
    for (const DialogRecord& record : m_records)
        if (record.kind == "message")
            texts.push_back(record.message.utf8_string());
    return texts;
}

// Scripted answers are used first in, first out, then the fallback; otherwise the test fails and
// the dialog is cancelled. The record is built before the answer runs, so it describes the dialog
// as it was about to appear.
int DialogRecorder::OnDialog(wxDialog* dialog)
{
    DialogRecord record = Describe(dialog);
    int result;
    if (!m_answers.empty())
    {
        Answer answer = m_answers.front();
        // Removed before the answer runs, so a dialog that the answer itself opens gets the next
        // answer.
        m_answers.erase(m_answers.begin());
        result = answer(dialog);
    }
    else if (m_acceptAll)
    {
        result = m_fallback;
    }
    else
    {
        ADD_FAILURE() << "unexpected " << record.kind << " dialog \"" << record.caption.utf8_string()
                      << "\": " << record.message.utf8_string();
        result = wxID_CANCEL;
    }
    record.result = result;
    m_records.push_back(record);
    return result;
}

// The do-while runs one pass even for 0. With ms above 0 it keeps going, sleeping 5 ms between
// passes, and a final pass follows the loop. Without an application object it only waits.
void PumpEvents(int ms)
{
    wxStopWatch watch;
    do
    {
        if (wxTheApp)
        {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->Yield(true);
        }
        if (ms > 0)
            wxMilliSleep(5);
    } while (watch.Time() < ms);
    if (wxTheApp)
    {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
    }
}

wxColour PixelAt(const wxBitmap& bitmap, int x, int y)
{
    // Converts the whole bitmap on every call; x and y must lie inside it.
    wxImage image = bitmap.ConvertToImage();
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

}  // namespace kvtest
