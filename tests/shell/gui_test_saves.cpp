// Saves that do not go as planned, through the real save paths: a document
// saved by a child process that is killed at random moments, documents and
// the settings file whose write fails once the file is open (a full disk) or
// whose folder cannot be written. The file is always the old or the new
// complete content, no temporary outlives the next save, and the user is
// told of every failure with a box.
#include "graph/document_fixture.h"
#include "graph/save_support.h"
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

bool HasMessage(const std::string& part)
{
    for (const std::string& message : kvtest::Dialogs().Messages())
        if (message.find(part) != std::string::npos)
            return true;
    return false;
}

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
            EXPECT_TRUE(HasMessage("Failed to save document to the file \"" + path + "\""))
                << "no box told the user";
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
            EXPECT_EQ(reported, "failed: error: Failed to save document to the file \"" + path + "\".");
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

    ASSERT_EQ(kvtest::Dialogs().Messages(), std::vector<std::string>{"Cannot save: " + settings});
    EXPECT_EQ(kvtest::Dialogs().Records()[0].caption, "KelvanorEditor Error");
    EXPECT_EQ(ReadFile(settings), before);
    EXPECT_EQ(Entries(), std::vector<std::string>{"KelvanorEditor.conf"});
}
