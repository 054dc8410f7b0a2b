// A start with a command line that cannot be parsed: the editor starts with
// no document, and the parser's usage text and error reach the user both in
// a message box and on standard error.
#include "shell/Frame.h"
#include "shell/KelvanorEditor.h"

#include "support/kvtest.h"
#include "support/kvtest_temp.h"

#include "recording_template.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

wxIMPLEMENT_APP_NO_MAIN(KelvanorEditor);

wxApp* kvtest::CreateTestApp()
{
    return new KelvanorEditor;
}

namespace fs = std::filesystem;

namespace
{

// What the process writes to its standard error while `run` runs.
std::string StandardErrorOf(const std::function<void()>& run, const std::string& file)
{
    fflush(stderr);
    const int saved = dup(fileno(stderr));
    FILE* capture = fopen(file.c_str(), "w");
    dup2(fileno(capture), fileno(stderr));
    run();
    fflush(stderr);
    dup2(saved, fileno(stderr));
    close(saved);
    fclose(capture);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(BadCommandLine, ShowsTheUsageInABoxAndOnStandardErrorAndOpensNothing)
{
    const std::string dir = kvtest::MakeTempFolder("kvbadline");
    ASSERT_FALSE(dir.empty());
    Frame::UseSettingsPathForTesting(dir + "/KelvanorEditor.conf");

    KelvanorEditor& app = wxGetApp();
    const char* args[] = {"kelvanor-editor", "/graphs/first.kvn", "-x", "/graphs/second.kvn"};
    app.argv.Init(4, const_cast<char**>(args));
    app.argc = 4;
    kvtest::Dialogs().PushResult(wxID_OK);
    const std::string errors = StandardErrorOf([&app] { EXPECT_TRUE(app.OnInit()); }, dir + "/stderr.txt");

    // Only the usage box: no other dialog came.
    ASSERT_EQ(1u, kvtest::Dialogs().Count());
    const kvtest::DialogRecord& box = kvtest::Dialogs().Records()[0];
    EXPECT_EQ("message", box.kind);
    for (const char* part : {"Usage: kelvanor-editor", "input files", "Unknown option 'x'"})
    {
        EXPECT_NE(wxNOT_FOUND, box.message.Find(part)) << "the box lacks \"" << part << "\": " << box.message;
        EXPECT_NE(std::string::npos, errors.find(part)) << "standard error lacks \"" << part << "\": " << errors;
    }

    // Nothing is queued: the files of the line are not opened.
    Frame* frame = GetMainFrame();
    ASSERT_NE(nullptr, frame);
    EXPECT_TRUE(frame->GetQueuedFiles().empty());
    RecordingTemplate* recording = RecordingTemplate::ReplaceTemplates(app.GetDocManager());
    kvtest::PumpEvents(100);
    EXPECT_TRUE(recording->m_opened.empty());

    EXPECT_TRUE(frame->Close(false));
    kvtest::PumpEvents();
    EXPECT_EQ(0, app.OnExit());
    Frame::UseSettingsPathForTesting("");
    fs::remove_all(dir);
}
