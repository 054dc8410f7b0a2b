// The unit palette: type colours and state bands at their boundaries.
#include "graph/CQelColor.h"

#include <gtest/gtest.h>

namespace
{

struct Rgb
{
    int r, g, b;
};

void ExpectColour(const wxColour& colour, Rgb expected, const std::string& what)
{
    EXPECT_EQ(colour.Red(), expected.r) << what;
    EXPECT_EQ(colour.Green(), expected.g) << what;
    EXPECT_EQ(colour.Blue(), expected.b) << what;
    EXPECT_EQ(colour.Alpha(), wxALPHA_OPAQUE) << what;
}

const Rgb kSource{255, 158, 0}, kRenderer{206, 207, 255}, kAnalyser{255, 199, 148}, kProcess{0, 199, 255},
    kSplitter{156, 207, 0}, kMixer{49, 207, 206}, kFreeUser{255, 255, 255};
const Rgb kRunning{124, 194, 66}, kPaused{254, 190, 16}, kStopped{238, 58, 66}, kError{0, 0, 0};

TEST(QelColorTest, TypeColoursCoverOneToSevenAndFallBackToFreeUser)
{
    const struct
    {
        int32_t type;
        Rgb colour;
    } cases[] = {
        {INT32_MIN, kFreeUser}, {-1, kFreeUser}, {0, kFreeUser},  {1, kSource},  {2, kRenderer},
        {3, kAnalyser},         {4, kProcess},   {5, kSplitter},  {6, kMixer},   {7, kFreeUser},
        {8, kFreeUser},         {1000, kFreeUser}, {INT32_MAX, kFreeUser},
    };
    CQelColor palette;
    for (const auto& c : cases)
        ExpectColour(palette.GetTypeColor(c.type), c.colour, "type " + std::to_string(c.type));
}

TEST(QelColorTest, StateBandsSplitAtHundreds)
{
    const struct
    {
        int32_t state;
        Rgb colour;
    } cases[] = {
        {INT32_MIN, kRunning}, {-1, kRunning}, {0, kRunning},   {99, kRunning},  {100, kPaused},
        {199, kPaused},        {200, kStopped}, {299, kStopped}, {300, kError},   {INT32_MAX, kError},
    };
    CQelColor palette;
    for (const auto& c : cases)
        ExpectColour(palette.GetStateColor(c.state), c.colour, "state " + std::to_string(c.state));
}

}  // namespace
