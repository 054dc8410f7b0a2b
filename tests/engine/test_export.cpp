// KVR_SaveKelvanor: a well-formed XML file holding the units and the
// connections, escaped, written through a temporary file.
#include "EngineFixture.h"
#include "XmlReader.h"
#include "support/kvtest_temp.h"

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using kvtest::EngineTest;
using kvtest::XmlElement;

namespace
{

// Returns the whole file as raw bytes, or empty text if the file cannot be opened.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes the text byte for byte, truncating any existing file.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Lists entry names in the folder, skipping every name that starts with a dot, "." and ".."
// included. An unopenable folder gives an empty list. The order is whatever readdir returns, so
// the tests here compare only one-entry lists.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

class Export : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Each test gets its own temporary folder; an empty name means it could not be made.
        m_folder = kvtest::MakeTempFolder("kvexport");
        ASSERT_FALSE(m_folder.empty());
    }

    void TearDown() override
    {
        // Cleans one level only. rmdir succeeds for an empty subfolder such as "taken"; any other
        // entry is unlinked as a file. The folder itself is removed last.
        for (const std::string& name : FilesIn(m_folder))
        {
            std::string path = m_folder + "/" + name;
            if (rmdir(path.c_str()) != 0)
                unlink(path.c_str());
        }
        rmdir(m_folder.c_str());
        EngineTest::TearDown();
    }

    // Saves into the test folder and parses the file. It uses EXPECT, not ASSERT, so a failure
    // still returns, with a null root, and each caller must ASSERT_TRUE on the result.
    std::unique_ptr<XmlElement> SaveAndParse(const std::string& name = "graph.xml")
    {
        std::string path = m_folder + "/" + name;
        EXPECT_EQ(KVR_OK, KVR_SaveKelvanor(m_engine, path));
        kvtest::XmlReader reader;
        std::unique_ptr<XmlElement> root = reader.Parse(ReadFile(path));
        EXPECT_TRUE(root) << reader.Error();
        return root;
    }

    std::string m_folder;
};

TEST_F(Export, HoldsTheUnitsTheirPinsAndParametersAndTheConnections)
{
    QEL_HANDLE source = AddSample("kvsource.dll");
    QEL_HANDLE gain = AddSample("kvgain.dll");
    QEL_HANDLE sink = AddSample("kvrenderer.dll");
    // The gain's input is given first, with media {1, 11}. The saved connection below must still
    // run from the source's output to the gain's input and record main 1, sub 11.
    ASSERT_EQ(KVR_OK, KVR_ConnectQelPinEx(m_engine, Pin(gain, 0), Pin(source, 0), {1, 11}));
    ASSERT_EQ(KVR_OK, KVR_ConnectQelPin(m_engine, Pin(gain, 1), Pin(sink, 0)));
    ASSERT_EQ(KVR_OK, KVR_UpdateQelParam(m_engine, gain, "gain", 6));

    std::unique_ptr<XmlElement> root = SaveAndParse();
    ASSERT_TRUE(root);
    EXPECT_EQ("kelvanor", root->name);
    std::vector<const XmlElement*> units = root->Children("unit");
    ASSERT_EQ(3u, units.size());
    // Units are expected in the order they were added, with their handle as the id.
    EXPECT_EQ(std::to_string(source), units[0]->Attr("id"));
    EXPECT_EQ("Tone Source", units[0]->Attr("name"));
    EXPECT_EQ(kvrt::SampleUnitPath("kvsource.dll"), units[0]->Attr("module"));
    EXPECT_EQ("1", units[0]->Attr("type"));
    EXPECT_EQ("1", units[0]->Attr("scope"));
    EXPECT_EQ("Gain", units[1]->Attr("name"));

    // The value 6 set above is saved as element text, with the parameter type as an attribute.
    std::vector<const XmlElement*> params = units[1]->Children("param");
    ASSERT_EQ(2u, params.size());
    EXPECT_EQ("gain", params[0]->Attr("name"));
    EXPECT_EQ("10", params[0]->Attr("type"));
    EXPECT_EQ("6", params[0]->text);
    std::vector<const XmlElement*> strings = units[0]->Children("string");
    ASSERT_EQ(1u, strings.size());
    EXPECT_EQ("waveform", strings[0]->Attr("name"));
    EXPECT_EQ("sine", strings[0]->text);

    std::vector<const XmlElement*> pins = units[1]->Children("pin");
    ASSERT_EQ(2u, pins.size());
    EXPECT_EQ("in", pins[0]->Attr("name"));
    EXPECT_EQ("0", pins[0]->Attr("direction"));
    ASSERT_EQ(2u, pins[0]->Children("media").size());
    EXPECT_EQ("11", pins[0]->Children("media")[1]->Attr("sub"));

    // Connections are expected in the order they were made.
    std::vector<const XmlElement*> connections = root->Children("connection");
    ASSERT_EQ(2u, connections.size());
    const XmlElement* first = connections[0];
    EXPECT_EQ(std::to_string(source), first->Attr("from-unit"));
    EXPECT_EQ("0", first->Attr("from-pin"));
    EXPECT_EQ(std::to_string(gain), first->Attr("to-unit"));
    EXPECT_EQ("0", first->Attr("to-pin"));
    EXPECT_EQ("1", first->Attr("main"));
    EXPECT_EQ("11", first->Attr("sub"));
    EXPECT_EQ(std::to_string(gain), connections[1]->Attr("from-unit"));
    EXPECT_EQ("1", connections[1]->Attr("from-pin"));
    EXPECT_EQ(std::to_string(sink), connections[1]->Attr("to-unit"));
}

TEST_F(Export, EscapesWhatXmlCannotHoldAsIs)
{
    // A module whose path holds markup characters and a byte that is not UTF-8.
    const std::string odd = m_folder + "/a&b<c>'\"\xff.dll";
    // Copies the test module to a path with markup characters and the byte 0xFF, which is not
    // valid UTF-8, so the module attribute needs escaping.
    WriteFile(odd, ReadFile(kvrt::FixturePath("testpins.dll")));
    QEL_HANDLE unit = Add(odd);
    IQelParam* param = nullptr;
    ASSERT_EQ(KVR_OK, KVR_QueryQelParamInterface(m_engine, unit, &param));
    // The string value mixes a newline, a tab, markup characters and the control byte 0x01.
    ASSERT_EQ(KVR_OK, param->SetStringParam("fail", "line\none\t<&>\x01"));
    ASSERT_EQ(KVR_OK, param->Release());
    Drive(unit, {{"pins", "0:<in>&\"quoted\""}});

    std::unique_ptr<XmlElement> root = SaveAndParse();
    ASSERT_TRUE(root);
    const XmlElement* saved = root->Children("unit").at(0);
    // After parsing, the markup characters come back unchanged, while the invalid byte comes back
    // as the UTF-8 encoding of U+FFFD.
    EXPECT_EQ(m_folder + "/a&b<c>'\"\xEF\xBF\xBD.dll", saved->Attr("module"));
    EXPECT_EQ("<in>&\"quoted\"", saved->Children("pin").at(0)->Attr("name"));
    std::string fail;
    for (const XmlElement* value : saved->Children("string"))
        if (value->Attr("name") == "fail")
            fail = value->text;
    // The newline and tab survive; the control byte 0x01 is also replaced by U+FFFD.
    EXPECT_EQ("line\none\t<&>\xEF\xBF\xBD", fail);
}

TEST_F(Export, AnEmptyEngineIsAnEmptyRoot)
{
    std::unique_ptr<XmlElement> root = SaveAndParse();
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->children.empty());
    // Even with no units or connections, the root carries the version attribute.
    EXPECT_EQ("1.2.0.3", root->Attr("version"));
}

TEST_F(Export, ReplacesTheTargetAndLeavesNoTemporaryFile)
{
    const std::string target = m_folder + "/graph.xml";
    // The existing file must be replaced, and afterwards the folder must hold only graph.xml, so
    // no temporary file is left.
    WriteFile(target, "old contents");
    AddTestPins();
    ASSERT_EQ(KVR_OK, KVR_SaveKelvanor(m_engine, target));
    EXPECT_NE(std::string::npos, ReadFile(target).find("Test Pins"));
    EXPECT_EQ(std::vector<std::string>{"graph.xml"}, FilesIn(m_folder));
}

TEST_F(Export, AFailedWriteLeavesWhatWasThere)
{
    AddTestPins();
    // An empty path and a path inside a missing folder both fail with KVR_E_IO.
    EXPECT_EQ(KVR_E_IO, KVR_SaveKelvanor(m_engine, ""));
    EXPECT_EQ(KVR_E_IO, KVR_SaveKelvanor(m_engine, m_folder + "/missing/graph.xml"));

    // A folder in the way: not replaced, and no temporary file stays.
    const std::string folder = m_folder + "/taken";
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    WriteFile(folder + "/inside", "x");
    // The target names an existing folder. The save must fail, the folder must keep its single
    // file, and the test folder must hold only "taken".
    EXPECT_EQ(KVR_E_IO, KVR_SaveKelvanor(m_engine, folder));
    EXPECT_EQ(std::vector<std::string>{"inside"}, FilesIn(folder));
    EXPECT_EQ(std::vector<std::string>{"taken"}, FilesIn(m_folder));
    // Emptied so that TearDown's rmdir can remove the folder.
    unlink((folder + "/inside").c_str());

    if (geteuid() != 0)  // permissions do not stop the superuser
    {
        const std::string target = m_folder + "/kept.xml";
        WriteFile(target, "old contents");
        // A read-only folder allows no new file in it, so the save fails and the old file must be
        // left as it was.
        ASSERT_EQ(0, chmod(m_folder.c_str(), 0555));
        EXPECT_EQ(KVR_E_IO, KVR_SaveKelvanor(m_engine, target));
        // Write permission is restored before the check, so TearDown can still delete the files.
        chmod(m_folder.c_str(), 0755);
        EXPECT_EQ("old contents", ReadFile(target));
    }
}

}  // namespace

namespace
{

// Checks the test's own XML reader, since the Export tests depend on it refusing malformed text.
// The cases are: a mismatched tag, a duplicate attribute, an unknown entity, an invalid byte, two
// roots, an unquoted value, a raw '<' in text or in an attribute, and an unclosed element.
TEST(XmlReaderCheck, RefusesWhatIsNotWellFormed)
{
    const char* bad[] = {
        "<a><b></a>", "<a x=\"1\" x=\"2\"/>", "<a>&bogus;</a>", "<a>\xff</a>", "<a/><b/>", "<a x=1/>",
        "<a>1 < 2</a>", "<a x=\"<\"/>", "<a>",
    };
    for (const char* text : bad)
        EXPECT_FALSE(kvtest::XmlReader().Parse(text)) << text;
    // A declaration, a named and a numeric character reference and a trailing newline must all be
    // accepted.
    EXPECT_TRUE(kvtest::XmlReader().Parse("<?xml version=\"1.0\"?>\n<a x=\"&amp;&#10;\"><b/>t</a>\n"));
}

}  // namespace
