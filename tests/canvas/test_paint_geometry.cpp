// Without a display: the part of the graph a paint covers at each zoom and
// scroll offset (and nothing for an empty area), and the path a dropped text
// names.
#include "canvas/DropText.h"
#include "canvas/PaintGeometry.h"
#include "graph/StringConv.h"
#include "support/kvtest_temp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace
{

struct GeometryCase
{
    float zoom;
    wxSize drawSize;
    wxPoint scrollOffset;
    wxRect visible;
};

class PaintGeometryTest : public ::testing::TestWithParam<GeometryCase>
{
};

}  // namespace

TEST_P(PaintGeometryTest, BufferHoldsExactlyTheVisiblePartOfTheGraph)
{
    const GeometryCase& c = GetParam();
    const PaintGeometry geometry = ComputePaintGeometry(c.zoom, 1.0f, c.drawSize, c.scrollOffset);
    EXPECT_EQ(c.zoom, geometry.scale);
    EXPECT_EQ(c.visible, geometry.visible);
    EXPECT_FALSE(geometry.IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    ZoomsAndOffsets, PaintGeometryTest,
    ::testing::Values(GeometryCase{1.0f, {1280, 800}, {0, 0}, {0, 0, 1280, 800}},
                      GeometryCase{1.0f, {1280, 800}, {600, 400}, {600, 400, 1280, 800}},
                      // Zoom 2: half as many graph units; an odd width
                      // still covers its last pixel column.
                      GeometryCase{2.0f, {1281, 800}, {300, 200}, {150, 100, 641, 400}},
                      GeometryCase{0.5f, {640, 480}, {100, 60}, {200, 120, 1280, 960}},
                      GeometryCase{0.25f, {320, 200}, {20, 40}, {80, 160, 1280, 800}}));

TEST(PaintGeometry, AnEmptyDrawingAreaCoversNothing)
{
    for (const wxSize& size : {wxSize(0, 0), wxSize(0, 300), wxSize(400, 0), wxSize(-5, 10)})
        EXPECT_TRUE(ComputePaintGeometry(1.0f, 1.0f, size, wxPoint(0, 0)).IsEmpty()) << size.x << "x" << size.y;
}

TEST(PaintGeometry, PrintScaleMultipliesTheZoom)
{
    const PaintGeometry geometry = ComputePaintGeometry(0.5f, 4.0f, wxSize(400, 300), wxPoint(200, 100));
    EXPECT_EQ(2.0f, geometry.scale);
    EXPECT_EQ(wxRect(100, 50, 200, 150), geometry.visible);
}

TEST(DropText, ThePathADroppedTextNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/units/kvgain.dll", "/units/kvgain.dll"},
        {"  /units/kvgain.dll \r\n", "/units/kvgain.dll"},
        {"file:///units/my%20unit.dll\r\n", "/units/my unit.dll"},
        {"file://localhost/units/a.dll", "/units/a.dll"},
        {"file:/units/a.dll", "/units/a.dll"},
        {"file:///units/100%.dll", "/units/100%.dll"},
        // An encoded NUL would name a shorter path: left undecoded.
        {"file:///units/a.dll%00.txt", "file:///units/a.dll%00.txt"},
        // Another host is no local file.
        {"file://server/units/a.dll", "file://server/units/a.dll"},
        {"kvgain.dll", "kvgain.dll"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wxString::FromUTF8(c.second), DroppedUnitPath(wxString::FromUTF8(c.first))) << c.first;

    // Bytes that are not UTF-8 come out as the same bytes.
    EXPECT_EQ(std::string("/units/\xFFodd.dll"), StdFromWx(DroppedUnitPath("file:///units/%FFodd.dll")));
}

TEST(DropText, OnlyAnExistingRegularFileIsAUnitFile)
{
    const std::string dir = kvtest::MakeTempFolder("kvdrop");
    ASSERT_FALSE(dir.empty());
    const std::string file = dir + "/unit.dll";
    std::ofstream(file) << "x";
    const std::string link = dir + "/link.dll";
    ASSERT_EQ(0, symlink(file.c_str(), link.c_str()));

    EXPECT_TRUE(IsRegularFile(file));
    EXPECT_TRUE(IsRegularFile(link));
    EXPECT_FALSE(IsRegularFile(dir));
    EXPECT_FALSE(IsRegularFile(std::string(dir) + "/missing.dll"));
    EXPECT_FALSE(IsRegularFile(""));
    EXPECT_FALSE(IsRegularFile("/dev/null"));

    std::remove(link.c_str());
    std::remove(file.c_str());
    rmdir(dir.c_str());
}
