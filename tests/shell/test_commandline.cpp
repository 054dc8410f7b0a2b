// The command line: zero or more "input files"; anything read as an option
// makes the whole line malformed, queues nothing and gives the parser's usage
// text and error for the user to see.
#include "shell/KelvanorEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{

// One table row: the arguments after the program name, whether ParseCommandLine should succeed,
// the files it should queue in order, and a word that a failing parse's report must contain.
struct CommandLineCase
{
    const char* what;
    std::vector<const char*> args;  // after the program name
    bool parses;
    std::vector<const char*> files;
    // Only rows that are expected to fail set this.
    const char* offending = "";  // what the parser's error names
};

class CommandLine : public ::testing::TestWithParam<CommandLineCase>
{
};

}  // namespace

// Builds an argv the way main receives one: the program name first, then each argument converted
// from UTF-8 to wide characters, then a null pointer.
TEST_P(CommandLine, QueuesTheInputFilesInOrder)
{
    const CommandLineCase& c = GetParam();
    std::vector<wxString> storage = {"kelvanor-editor"};
    for (const char* arg : c.args)
        storage.push_back(wxString::FromUTF8(arg));
    std::vector<wxChar*> argv;
    // All wide strings are stored before any pointer into them is taken: a push_back after that
    // could reallocate the vector and leave the earlier argv entries dangling.
    std::vector<std::wstring> wide;
    for (const wxString& arg : storage)
        wide.push_back(arg.ToStdWstring());
    for (std::wstring& arg : wide)
        argv.push_back(&arg[0]);
    // argv ends with a null entry at index argc; the count passed below covers only the strings.
    argv.push_back(nullptr);

    wxArrayString files;
    wxString report;
    // ParseCommandLine returns 0 on success, and any other value counts as a failure.
    const int result = KelvanorEditor::ParseCommandLine(static_cast<int>(wide.size()), argv.data(), files, report);
    EXPECT_EQ(c.parses, result == 0) << "result " << result;
    if (c.parses)
    {
        EXPECT_EQ("", report);
    }
    else
    {
        EXPECT_NE(wxNOT_FOUND, report.Find("Usage:")) << report;
        EXPECT_NE(wxNOT_FOUND, report.Find("input files")) << report;
        EXPECT_NE(wxNOT_FOUND, report.Find(wxString::FromUTF8(c.offending))) << "names what it could not parse";
    }
    // A failed parse must queue nothing, so option_among_files expects neither a.kvn nor b.kvn
    // even though both come before or after the option.
    ASSERT_EQ(c.files.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(wxString::FromUTF8(c.files[i]), files[i]);
}

// In after_double_dash, "--" ends option parsing and is not itself queued, so "-x" and "--help"
// become files. Each instance is named after its `what`, so these names must be unique test
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        CommandLineCase{"none", {}, true, {}},
        CommandLineCase{"one", {"graph.kvn"}, true, {"graph.kvn"}},
        CommandLineCase{"several_in_order", {"b.kvn", "/tmp/a.kvn", "c d.kvn"}, true, {"b.kvn", "/tmp/a.kvn", "c d.kvn"}},
        CommandLineCase{"non_ascii", {"/home/j\xc3\xb6rg/graph.kvn"}, true, {"/home/j\xc3\xb6rg/graph.kvn"}},
        CommandLineCase{"lone_dash_is_a_file", {"-"}, true, {"-"}},
        CommandLineCase{"after_double_dash", {"a.kvn", "--", "-x", "--help"}, true, {"a.kvn", "-x", "--help"}},
        CommandLineCase{"unknown_option", {"-x"}, false, {}, "x"},
        CommandLineCase{"option_among_files", {"a.kvn", "--verbose", "b.kvn"}, false, {}, "verbose"},
        CommandLineCase{"help_is_not_declared", {"a.kvn", "-h"}, false, {}, "h"}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.what); });

// The toolkit is started without OpenGL, which the editor never uses, unless
// the user chose otherwise.
TEST(ToolkitEnvironment, TurnsOffOpenGlUnlessTheUserSetIt)
{
    // The rows: unset gives "disable", a value the user chose is kept, and a variable set to an
    // empty value still counts as set and stays as it is.
    const struct
    {
        const char* user;  // null: not set
        const char* started;
    } cases[] = {{nullptr, "disable"}, {"always", "always"}, {"", ""}};
    for (const auto& c : cases)
    {
        if (c.user == nullptr)
            unsetenv("GDK_GL");
        else
            setenv("GDK_GL", c.user, 1);
        KelvanorEditor::PrepareToolkit();
        const char* value = getenv("GDK_GL");
        ASSERT_NE(nullptr, value) << (c.user ? c.user : "(not set)");
        EXPECT_STREQ(c.started, value) << (c.user ? c.user : "(not set)");
    }
    // Leaves GDK_GL unset so that later tests in the same process start from the unset case.
    unsetenv("GDK_GL");
}
