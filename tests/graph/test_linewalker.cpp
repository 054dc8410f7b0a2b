// The digital line walk that link hit tests use.
#include "graph/LineWalker.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace
{

std::vector<wxPoint> Walk(int x0, int y0, int x1, int y1)
{
    std::vector<wxPoint> pixels;
    WalkLine(x0, y0, x1, y1, [&pixels](int x, int y) {
        pixels.push_back(wxPoint(x, y));
        return false;
    });
    return pixels;
}

// What every walk must be: max(|dx|,|dy|) pixels from the start, one unit
// step along the longer axis each, at most one along the shorter, never
// more than half a pixel off the ideal line, and ending one step short of
// the end point.
void ExpectDigitalLine(int x0, int y0, int x1, int y1)
{
    SCOPED_TRACE(::testing::Message() << "(" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ")");
    const std::vector<wxPoint> pixels = Walk(x0, y0, x1, y1);
    const long dx = x1 - x0, dy = y1 - y0;
    const long n = std::max(std::labs(dx), std::labs(dy));
    ASSERT_EQ(static_cast<long>(pixels.size()), n);
    if (n == 0)
        return;
    EXPECT_EQ(pixels.front(), wxPoint(x0, y0));
    const bool xMajor = std::labs(dx) >= std::labs(dy);
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        const wxPoint& p = pixels[i];
        const wxPoint next = i + 1 < pixels.size() ? pixels[i + 1] : wxPoint(x1, y1);
        const int majorStep = xMajor ? next.x - p.x : next.y - p.y;
        const int minorStep = xMajor ? next.y - p.y : next.x - p.x;
        EXPECT_EQ(std::abs(majorStep), 1) << "pixel " << i;
        EXPECT_LE(std::abs(minorStep), 1) << "pixel " << i;
        // Distance along the shorter axis from the ideal line, times n.
        const long offMajor = xMajor ? p.x - x0 : p.y - y0;
        const long offMinor = xMajor ? p.y - y0 : p.x - x0;
        const long ideal = (xMajor ? dy : dx) * std::labs(offMajor);
        EXPECT_LE(std::labs(offMinor * n - ideal) * 2, n) << "pixel " << i;
    }
}

TEST(LineWalker, OctantsAxesAndDiagonals)
{
    const int lines[][4] = {
        {0, 0, 10, 0},  {0, 0, -10, 0}, {0, 0, 0, 7},   {0, 0, 0, -7},  {0, 0, 5, 5},    {0, 0, -5, 5},
        {0, 0, 9, 4},   {0, 0, 4, 9},   {0, 0, -9, 4},  {0, 0, -4, -9}, {3, -2, 13, 1},  {10, 10, 20, 10},
        {0, 0, 1, 0},   {0, 0, 1, 1},   {7, 7, 7, 7},   {-100, 50, 3000, -20},
    };
    for (const auto& l : lines)
        ExpectDigitalLine(l[0], l[1], l[2], l[3]);
}

TEST(LineWalker, RandomLines)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coord(-300, 300);
    for (int i = 0; i < 500; ++i)
        ExpectDigitalLine(coord(random), coord(random), coord(random), coord(random));
}

TEST(LineWalker, ExcludesTheEndPixelAndStopsWhenAsked)
{
    const std::vector<wxPoint> pixels = Walk(10, 10, 20, 10);
    ASSERT_EQ(pixels.size(), 10u);
    EXPECT_EQ(pixels.back(), wxPoint(19, 10));

    int visited = 0;
    EXPECT_TRUE(WalkLine(0, 0, 100, 0, [&visited](int x, int) {
        ++visited;
        return x == 3;
    }));
    EXPECT_EQ(visited, 4);
    EXPECT_FALSE(WalkLine(0, 0, 0, 0, [](int, int) { return true; }));
}

TEST(LineWalker, ExtremeCoordinatesDoNotOverflow)
{
    int count = 0;
    wxPoint last;
    WalkLine(2147483600, -2147483600, 2147483640, -2147483630, [&](int x, int y) {
        ++count;
        last = wxPoint(x, y);
        return false;
    });
    EXPECT_EQ(count, 40);
    EXPECT_EQ(last.x, 2147483639);
}

}  // namespace
