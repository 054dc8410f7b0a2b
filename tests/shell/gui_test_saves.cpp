// Saves that do not go as planned, through the real save paths: a document
// saved by a child process that is killed at random moments, documents and
// the settings file whose write fails once the file is open (a full disk) or
// whose folder cannot be written. The file is always the old or the new
// complete content, no temporary outlives the next save, and the user is
// told of every failure with a box.
#include "graph/document_fixture.h"
#include "graph/save_support.h"
#include "graph/AtomicFile.h"
#include "shell/CXMLRoot.h"
#include "shell/Frame.h"
#include "support/kvtest.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <cerrno>
#include <gtk/gtk.h>
#include <wx/display.h>
#include <wx/docview.h>
#include <wx/log.h>

using doctest::DocumentFixture;
using kvsavetest::FullDisk;
using kvsavetest::InUnprivilegedChild;
using kvsavetest::ReadFile;
using kvsavetest::SavedBytes;
using kvsavetest::TempFolder;
using kvsavetest::WriteFile;

namespace
{

// Routes the log to the GUI log target, which shows errors as message boxes
// (the modal hook records them) when it is flushed, as the idle loop does.
class LogToBoxes
{
public:
    LogToBoxes() : m_previous(wxLog::SetActiveTarget(&m_gui)) {}
    ~LogToBoxes() { wxLog::SetActiveTarget(m_previous); }
    void Flush() { m_gui.Flush(); }

private:
    wxLogGui m_gui;
    wxLog* m_previous;
};

// Collects what is logged (in a child process, which must not show a box).
class LogCapture : public wxLog
{
public:
    std::string Text() const { return m_text; }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo&) override
    {
        m_text += (level == wxLOG_Error ? "error: " : "other: ") + message.utf8_string();
    }

private:
    std::string m_text;
};

// A box's text as one line: the box wraps its lines to fit the screen.
std::vector<std::string> Unwrapped(std::vector<std::string> texts)
{
    for (std::string& text : texts)
        std::replace(text.begin(), text.end(), '\n', ' ');
    return texts;
}

bool HasMessage(const std::string& part)
{
    for (const std::string& message : kvtest::Dialogs().Messages())
        if (message.find(part) != std::string::npos)
            return true;
    return false;
}

// Where the toolkit's message box and its OK button are on the screen,
// taken once the box is shown; the box is then answered OK.
struct BoxOnScreen
{
    wxRect box;
    wxRect ok;
    int ticks = 0;

    static gboolean Measure(gpointer data)
    {
        BoxOnScreen* self = static_cast<BoxOnScreen*>(data);
        GtkWidget* shown = nullptr;
        GList* windows = gtk_window_list_toplevels();
        for (GList* item = windows; item != nullptr; item = item->next)
            if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data)))
                shown = GTK_WIDGET(item->data);
        g_list_free(windows);
        // Given up after ten seconds: the test then fails on the size.
        if (shown == nullptr)
            return ++self->ticks < 500 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        int x = 0, y = 0, width = 0, height = 0;
        gtk_window_get_position(GTK_WINDOW(shown), &x, &y);
        gtk_window_get_size(GTK_WINDOW(shown), &width, &height);
        self->box = wxRect(x, y, width, height);
        if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(shown), GTK_RESPONSE_OK))
        {
            GtkAllocation place;
            gtk_widget_get_allocation(button, &place);
            int bx = 0, by = 0;
            gtk_widget_translate_coordinates(button, shown, 0, 0, &bx, &by);
            self->ok = wxRect(x + bx, y + by, place.width, place.height);
        }
        gtk_dialog_response(GTK_DIALOG(shown), GTK_RESPONSE_OK);
        return G_SOURCE_REMOVE;
    }
};

class Saves : public DocumentFixture
{
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        chmod(m_dir.c_str(), 0777);
    }

    std::string PathOf(const std::string& name) const { return m_folder.File(name); }
    std::vector<std::string> Entries() const { return m_folder.Entries(); }

    TempFolder m_folder;
    const std::string m_dir = m_folder.Path();
};

}  // namespace

// A child process saves a large document over its older version and is
// killed at random moments of its save: the file is then the old or the new
// document, byte for byte, any temporary it left is as private as the file,
// and the next save leaves no temporary at all.
TEST_F(Saves, AKilledSaveLeavesTheOldOrTheNewDocumentAndNoTemporaryAfterTheNextSave)
{
    CQel* source = AddUnit("1:out:1/10", 100, 100);
    CQel* sink = AddUnit("0:in:1/10", 400, 100);
    Draw(source, 0, sink, 0);
    const std::string path = PathOf("graph.kvn");
    ASSERT_TRUE(m_doc->OnSaveDocument(path));
    chmod(path.c_str(), 0600);
    const std::string older = ReadFile(path);

    // Several megabytes, so that kills land in every part of the save.
    IQelParam* param = nullptr;
    ASSERT_GE(KVR_QueryQelParamInterface(Engine(), sink->GetUnit(), &param), 0);
    param->SetStringParam("fail", std::string(4 << 20, 'k'));
    param->Release();
    const std::string newer = SavedBytes(*m_doc);
    ASSERT_NE(newer, older);

    const mode_t umaskBefore = umask(022);
    auto saveInChild = [&] {
        const pid_t child = fork();
        if (child == 0)
        {
            // A child that cannot finish ends (and fails the test) on its own.
            alarm(60);
            _exit(m_doc->OnSaveDocument(path) ? 0 : 1);
        }
        return child;
    };
    // How long one save takes, to spread the kills over it.
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    waitpid(saveInChild(), &status, 0);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(ReadFile(path), newer);

    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Spread over the save and a little after it, within a bound for a
    // slow machine.
    std::uniform_int_distribution<long> moment(0, std::min<long>(span.count() + span.count() / 4, 2000000));
    for (int kill = 0; kill < 20; ++kill)
    {
        SCOPED_TRACE("kill " + std::to_string(kill));
        WriteFile(path, older);
        const pid_t child = saveInChild();
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child, SIGKILL);
        waitpid(child, &status, 0);

        const std::string now = ReadFile(path);
        ASSERT_TRUE(now == older || now == newer) << "the file holds " << now.size() << " bytes";
        for (const std::string& name : Entries())
        {
            struct stat info;
            ASSERT_EQ(lstat(PathOf(name).c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0600u) << name << " is readable by others";
        }

        ASSERT_TRUE(m_doc->OnSaveDocument(path));
        EXPECT_EQ(Entries(), std::vector<std::string>{"graph.kvn"}) << "a temporary outlived the next save";
        EXPECT_EQ(ReadFile(path), newer);
    }
    umask(umaskBefore);
}

// A document whose write fails once the file is open (a full disk) or whose
// folder takes no new file (the old file itself could be written): the old
// file stays byte for byte, no temporary is left and the failure is logged
// as an error, which the GUI shows as a box.
TEST_F(Saves, ADocumentThatCannotBeWrittenKeepsTheOldFileAndTellsTheUser)
{
    const std::string path = PathOf("kept.kvn");
    for (const bool fullDisk : {true, false})
    {
        SCOPED_TRACE(fullDisk ? "full disk" : "read-only folder");
        kvtest::Dialogs().Clear();
        WriteFile(path, "the previous document");
        chmod(path.c_str(), 0666);
        std::string reported;
        if (fullDisk)
        {
            AddUnit("0:in:1/10;1:out:1/10", 100, 100);
            LogToBoxes log;
            bool saved = true;
            {
                FullDisk full(100);
                saved = m_doc->OnSaveDocument(path);
            }
            EXPECT_FALSE(saved);
            kvtest::Dialogs().AcceptAll();
            log.Flush();
            EXPECT_TRUE(HasMessage("Failed to save document to the file \"" + path + "\".\nFile too large"))
                << "no box told the user why";
        }
        else
        {
            chmod(m_dir.c_str(), 0555);
            // An empty document: the child makes no engine call.
            DrawingDocument empty;
            reported = InUnprivilegedChild([&] {
                LogCapture capture;
                wxLog::SetActiveTarget(&capture);
                const bool saved = empty.OnSaveDocument(path);
                wxLog::SetActiveTarget(nullptr);
                return (saved ? "saved: " : "failed: ") + capture.Text();
            });
            chmod(m_dir.c_str(), 0777);
            EXPECT_EQ(reported,
                      "failed: error: Failed to save document to the file \"" + path + "\".\nPermission denied");
        }
        EXPECT_EQ(ReadFile(path), "the previous document");
        EXPECT_EQ(Entries(), std::vector<std::string>{"kept.kvn"}) << "a temporary was left";
    }
}

// The settings file written at a close request on a full disk: the old file
// stays byte for byte and the user is told which file could not be saved.
TEST_F(Saves, SettingsThatCannotBeWrittenKeepTheOldFileAndTellTheUser)
{
    const std::string settings = PathOf("KelvanorEditor.conf");
    ASSERT_EQ(0, CXMLRoot(settings).Save({"/units/old"}, false));
    const std::string before = ReadFile(settings);
    Frame::UseSettingsPathForTesting(settings);
    wxDocManager manager(0, false);
    Frame* frame = new Frame(&manager, nullptr, "Kelvanor Editor", wxPoint(0, 0), wxSize(800, 600),
                             wxDEFAULT_FRAME_STYLE);
    frame->AddUnitDir("/units/a/longer/folder/name/than/the/disk/takes");
    kvtest::Dialogs().PushResult(wxID_OK);
    {
        FullDisk full(40);
        EXPECT_TRUE(frame->Close(false));
    }
    kvtest::PumpEvents();
    Frame::UseSettingsPathForTesting("");

    // The system's reason for a write past the file-size limit.
    ASSERT_EQ(kvtest::Dialogs().Messages(), std::vector<std::string>{"Cannot save: " + settings + "\nFile too large"});
    EXPECT_EQ(kvtest::Dialogs().Records()[0].caption, "KelvanorEditor Error");
    EXPECT_EQ(ReadFile(settings), before);
    EXPECT_EQ(Entries(), std::vector<std::string>{"KelvanorEditor.conf"});
}

// A folder whose flush fails once the new file is renamed into place: the
// file is replaced, so the save is no failure. The user is warned that it
// is not yet known to be on the disk, and the document counts as saved.
TEST_F(Saves, AFolderThatFailsToFlushAfterTheRenameGivesAWarningNotAFailure)
{
    struct FlushFails
    {
        FlushFails() { kvfile::FailFolderFlushForTesting(EIO); }
        ~FlushFails() { kvfile::FailFolderFlushForTesting(0); }
    };
    const std::string expectedReason = " Input/output error";

    // A document, through the framework's save.
    const std::string path = PathOf("graph.kvn");
    WriteFile(path, "the previous document");
    AddUnit("0:in:1/10;1:out:1/10", 100, 100);
    m_doc->Modify(true);
    bool saved = false;
    {
        LogToBoxes log;
        {
            FlushFails fails;
            saved = m_doc->OnSaveDocument(path);
        }
        kvtest::Dialogs().PushResult(wxID_OK);
        log.Flush();
    }
    EXPECT_TRUE(saved);
    EXPECT_FALSE(m_doc->IsModified());
    EXPECT_EQ(ReadFile(path), SavedBytes(*m_doc));
    ASSERT_EQ(Unwrapped(kvtest::Dialogs().Messages()),
              std::vector<std::string>{"Saved, but not yet known to be on disk: " + path + expectedReason});
    EXPECT_NE(0, kvtest::Dialogs().Records()[0].style & wxICON_WARNING);

    // The settings file, at a close request.
    kvtest::Dialogs().Clear();
    const std::string settings = PathOf("KelvanorEditor.conf");
    Frame::UseSettingsPathForTesting(settings);
    wxDocManager manager(0, false);
    Frame* frame = new Frame(&manager, nullptr, "Kelvanor Editor", wxPoint(0, 0), wxSize(800, 600),
                             wxDEFAULT_FRAME_STYLE);
    frame->AddUnitDir("/units/new");
    kvtest::Dialogs().PushResult(wxID_OK);
    {
        FlushFails fails;
        EXPECT_TRUE(frame->Close(false));
    }
    kvtest::PumpEvents();
    Frame::UseSettingsPathForTesting("");
    ASSERT_EQ(Unwrapped(kvtest::Dialogs().Messages()),
              std::vector<std::string>{"Saved, but not yet known to be on disk: " + settings + expectedReason});
    EXPECT_EQ(kvtest::Dialogs().Records()[0].caption, "KelvanorEditor Warning");
    EXPECT_NE(0, kvtest::Dialogs().Records()[0].style & wxICON_WARNING);
    EXPECT_NE(std::string::npos, ReadFile(settings).find("<Path id=\"/units/new\"/>"));
}

// The box for a settings file that cannot be saved, with a path far longer
// than a screen is wide, as the user gets it on the screen: whole on the
// display, its OK button too.
TEST_F(Saves, ABoxForAVeryLongPathFitsTheScreen)
{
    struct Case
    {
        const char* what;
        std::string name;
    };
    const Case cases[] = {
        {"one unbroken name", std::string(10000, 'w')},
        {"words with blanks", [] {
             std::string words;
             while (words.size() < 10000)
                 words += "word ";
             return words;
         }()},
    };
    const wxRect display = wxDisplay(0u).GetGeometry();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kvtest::Dialogs().Clear();
        const std::string settings = m_dir + "/" + c.name;
        Frame::UseSettingsPathForTesting(wxString::FromUTF8(settings));
        wxDocManager manager(0, false);
        Frame* frame = new Frame(&manager, nullptr, "Kelvanor Editor", wxPoint(0, 0), wxSize(800, 600),
                                 wxDEFAULT_FRAME_STYLE);
        frame->AddUnitDir("/units");
        BoxOnScreen measured;
        kvtest::Dialogs().Push([&measured](wxDialog*) {
            // The toolkit's own box, shown for real: measured once it is
            // on the screen, then answered.
            g_timeout_add(20, &BoxOnScreen::Measure, &measured);
            return static_cast<int>(wxID_NONE);
        });
        EXPECT_TRUE(frame->Close(false));
        kvtest::PumpEvents();
        Frame::UseSettingsPathForTesting("");

        ASSERT_EQ(1u, kvtest::Dialogs().Count());
        const wxString text = kvtest::Dialogs().Records()[0].message;
        EXPECT_TRUE(text.StartsWith("Cannot save:")) << text.substr(0, 200);
        EXPECT_NE(wxNOT_FOUND, text.Find(m_dir + "/")) << text.substr(0, 200);
        EXPECT_TRUE(text.EndsWith("\nFile name too long")) << text.Right(200);
        const wxRect& shown = measured.box;
        EXPECT_FALSE(shown.IsEmpty()) << "the box was not shown";
        EXPECT_TRUE(display.Contains(shown)) << "the box is at " << shown.x << "," << shown.y << " size "
                                             << shown.width << "x" << shown.height;
        EXPECT_FALSE(measured.ok.IsEmpty()) << "no OK button";
        EXPECT_TRUE(display.Contains(measured.ok)) << "the OK button is off the screen";
    }
}
