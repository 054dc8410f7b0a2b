// The unit palette: type colours and state bands at their boundaries.
#include "graph/CQelColor.h"

#include <gtest/gtest.h>

namespace
{

struct Rgb
{
    int r, g, b;
};

// Compares a wxColour with the expected channels one by one and also requires full opacity, so a
// palette entry that is correct in RGB but translucent still fails; `what` names the failing case
// in the message.
void ExpectColour(const wxColour& colour, Rgb expected, const std::string& what)
{
    EXPECT_EQ(colour.Red(), expected.r) << what;
    EXPECT_EQ(colour.Green(), expected.g) << what;
    EXPECT_EQ(colour.Blue(), expected.b) << what;
    EXPECT_EQ(colour.Alpha(), wxALPHA_OPAQUE) << what;
}

// Expected palette entries, compared channel by channel; kFreeUser is also the result for every
// type outside 1 to 6.
const Rgb kSource{255, 158, 0}, kRenderer{206, 207, 255}, kAnalyser{255, 199, 148}, kProcess{0, 199, 255},
    kSplitter{156, 207, 0}, kMixer{49, 207, 206}, kFreeUser{255, 255, 255};
// State band colours: below 100 (negatives included) is kRunning, 100 to 199 kPaused, 200 to 299
// kStopped, 300 and above kError.
const Rgb kRunning{124, 194, 66}, kPaused{254, 190, 16}, kStopped{238, 58, 66}, kError{0, 0, 0};

// The extremes INT32_MIN and INT32_MAX check that the look-up holds at the ends of the range, and
// 0 and 7 sit on either side of the mapped types.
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

// Each band is tested on both sides of its edge: 99/100, 199/200 and 299/300.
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

TEST(QelColorTest, OnPaperEveryColourTooLightForWhiteIsBlackAndTheScreenKeepsItsOwn)
{
    // The 149 and 148 greys pin the too-light threshold from both sides; `tooLight` is what
    // IsTooLightForPaper must return for `screen`.
    const struct
    {
        const char* what;
        Rgb screen;
        bool tooLight;
    } cases[] = {
        {"white", {255, 255, 255}, true},
        {"the names' light grey", {192, 192, 192}, true},
        {"a paler grey", {224, 224, 224}, true},
        {"the darkest grey below 3 to 1", {149, 149, 149}, true},
        {"the lightest grey at 3 to 1", {148, 148, 148}, false},
        {"light cyan", {136, 242, 251}, true},
        {"pure green", {0, 255, 0}, true},
        {"amber", {254, 190, 16}, true},
        {"pure red", {255, 0, 0}, false},
        {"pure blue", {0, 0, 255}, false},
        {"the canvas colour", {101, 148, 201}, false},
        {"a dark blue", {0, 0, 128}, false},
        {"black", {0, 0, 0}, false},
    };
    for (const auto& c : cases)
    {
        const wxColour screen(c.screen.r, c.screen.g, c.screen.b);
        EXPECT_EQ(c.tooLight, CQelColor::IsTooLightForPaper(screen)) << c.what;
        // Outside a PaperDrawing scope, OnCanvasColour hands back the screen colour unchanged.
        ExpectColour(CQelColor::OnCanvasColour(screen), c.screen, std::string("screen: ") + c.what);
        {
            // While `paper` lives, colours are drawn for paper: a too-light colour becomes black
            // and pin labels turn black.
            CQelColor::PaperDrawing paper;
            ExpectColour(CQelColor::OnCanvasColour(screen), c.tooLight ? Rgb{0, 0, 0} : c.screen,
                         std::string("paper: ") + c.what);
            ExpectColour(CQelColor::OnCanvasTextColour(), {0, 0, 0}, "paper: pin label");
        }
        // Once the inner scope has ended, pin labels are white again, so PaperDrawing must undo
        // its effect when it is destroyed.
        ExpectColour(CQelColor::OnCanvasTextColour(), {255, 255, 255}, "screen: pin label");
    }
}

}  // namespace
