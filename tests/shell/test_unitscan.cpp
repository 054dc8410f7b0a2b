// Finding unit modules in a directory: regular files named *.dll in any
// letter case, not recursive, no dot-files, in a stable order.
#include "shell/UnitScan.h"
#include "support/kvtest_temp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Each test gets its own empty temporary folder, which is removed with its contents afterwards.
class ScanDir : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = kvtest::MakeTempFolder("kvscan");
        // An empty path means the folder could not be made; an ASSERT in SetUp stops the test
        // before its body runs.
        ASSERT_FALSE(m_dir.empty());
    }
    void TearDown() override { fs::remove_all(m_dir); }
    // Writes one byte, so each name becomes a non-empty regular file.
    void Touch(const std::string& name) { std::ofstream(m_dir + "/" + name) << "x"; }

    std::string m_dir;
};

}  // namespace

TEST_F(ScanDir, ListsOnlyRegularUnitFilesSortedByName)
{
    // Of these, only zeta.dll, B.DLL, alpha.dll and c.Dll qualify. Names starting with a dot, such
    // as ".dll", are skipped, and so are names not ending in .dll.
    for (const char* name : {"zeta.dll", "B.DLL", "alpha.dll", "c.Dll", ".hidden.dll", "notes.txt", "dll",
                             ".dll", "archive.dll.bak", "plain.dl"})
        Touch(name);
    // Not listed: the directory x.dll, its contents (no recursion), the directory link linkdir.dll
    // and the FIFO pipe.dll. The link to a regular file, linked.dll, is listed.
    fs::create_directory(m_dir + "/x.dll");
    std::ofstream(m_dir + "/x.dll/inner.dll") << "x";
    fs::create_directory_symlink(m_dir + "/x.dll", m_dir + "/linkdir.dll");
    fs::create_symlink(m_dir + "/alpha.dll", m_dir + "/linked.dll");
    ASSERT_EQ(0, mkfifo((m_dir + "/pipe.dll").c_str(), 0600));

    // B.DLL comes before alpha.dll, so the order is byte-wise, with upper-case letters before
    // lower-case ones.
    const std::vector<std::string> expected = {m_dir + "/B.DLL", m_dir + "/alpha.dll", m_dir + "/c.Dll",
                                               m_dir + "/linked.dll", m_dir + "/zeta.dll"};
    EXPECT_EQ(expected, ListUnitFiles(m_dir));
    // A trailing separator gives the same paths, not doubled separators.
    EXPECT_EQ(expected, ListUnitFiles(m_dir + "/"));
}

TEST_F(ScanDir, KeepsNamesThatAreNotValidText)
{
    Touch("unit\xff.dll");
    EXPECT_EQ(std::vector<std::string>{m_dir + "/unit\xff.dll"}, ListUnitFiles(m_dir));
}

// A missing folder, an empty path and a path to a regular file all give an empty list instead of
// an error.
TEST_F(ScanDir, DirectoryThatCannotBeListedGivesNothing)
{
    EXPECT_TRUE(ListUnitFiles(m_dir + "/missing").empty());
    EXPECT_TRUE(ListUnitFiles("").empty());
    Touch("file.dll");
    EXPECT_TRUE(ListUnitFiles(m_dir + "/file.dll").empty());
}
