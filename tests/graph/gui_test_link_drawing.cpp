// Drawing of links, their marks and handles and of pin nodes, read back as
// pixels from a memory bitmap (shapes only, never the glyphs of a text).
#include "graph_fakes.h"

#include "graph/CAdjustNode.h"
#include "graph/CNode.h"
#include "graph/CQelLine.h"
#include "graph/Globals.h"
#include "support/kvtest.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>

using kvgraph::FakePin;
using kvgraph::NodeSet;
using kvgraph::Registry;
using kvtest::PixelAt;

namespace
{

// Every bitmap starts in this colour, so a pixel that still shows it was left untouched by the
// drawing; the background checks and InkBox both rely on that.
const wxColour kBackground(10, 20, 30);
// The fill the tests expect inside a highlighted pin's label box, between its black border
// columns.
const wxColour kLabelBox(101, 148, 201);
// The colours the tests expect for the square marks at a selected link's two ends and at each
// handle it shows.
const wxColour kEndMark(0, 255, 0);
const wxColour kHandleMark(255, 255, 0);

// Renders `draw` on a fresh bitmap filled with the background colour.
wxBitmap Render(const std::function<void(wxDC&)>& draw, int width = 320, int height = 200)
{
    wxBitmap bitmap(width, height, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(kBackground));
    dc.Clear();
    draw(dc);
    // The bitmap is taken out of the DC before it is returned, as wxWidgets requires before a
    // bitmap selected into a memory DC is used or read elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// A loose link-end node with no pin; each test hands it to a CQelLine constructor and never
// deletes it itself.
CNode* NewEnd(wxPoint p)
{
    CNode* node = new CNode(p, NODE_TYPE_LINK, nullptr, "");
    node->SetLinkEnd();
    return node;
}

TEST(PinLabelFont, BuiltOnceAndValidFromTheFirstNode)
{
    CNode first(wxPoint(0, 0), NODE_TYPE_LINK, nullptr, "");
    ASSERT_TRUE(g_pinLabelFont.IsOk());
    EXPECT_EQ(g_pinLabelFont.GetFaceName(), "Courier New");
    EXPECT_EQ(g_pinLabelFont.GetWeight(), wxFONTWEIGHT_NORMAL);
    EXPECT_EQ(g_pinLabelFont.GetStyle(), wxFONTSTYLE_NORMAL);
    EXPECT_FALSE(g_pinLabelFont.GetUnderlined());
    // The font's shared data pointer: had the second node's construction rebuilt the font, this
    // pointer would differ.
    const wxObjectRefData* data = g_pinLabelFont.GetRefData();
    CNode second(wxPoint(0, 0), NODE_TYPE_LINK, nullptr, "");
    EXPECT_EQ(g_pinLabelFont.GetRefData(), data);
}

TEST(LinkDrawing, WhiteBetweenTwoPinsBlackWithALooseEnd)
{
    NodeSet pins;
    pins.Pin(20, 50, QEL_PIN_OUTPUT);
    CNode* in = pins.Pin(220, 50, QEL_PIN_INPUT);
    // Each end lies one or two pixels off its pin, (21,51) beside (20,50) and (218,49) beside
    // (220,50), close enough for RelinkAll to attach it.
    std::unique_ptr<CQelLine> link(new CQelLine(NewEnd(wxPoint(21, 51)), NewEnd(wxPoint(218, 49))));
    Registry().RelinkAll();
    ASSERT_NE(link->GetLastPin(), nullptr);

    wxBitmap attached = Render([&](wxDC& dc) { link->Draw(dc); });
    EXPECT_EQ(PixelAt(attached, 60, 50), *wxWHITE);
    EXPECT_EQ(PixelAt(attached, 180, 50), *wxWHITE);
    // Two pixels below the line at y 50 stays background, so the line is drawn no wider than that.
    EXPECT_EQ(PixelAt(attached, 60, 52), kBackground);

    // With its input pin deleted the far end is loose again, and the same link then draws black.
    pins.Delete(in);  // the far end's pin is gone
    wxBitmap loose = Render([&](wxDC& dc) { link->Draw(dc); });
    EXPECT_EQ(PixelAt(loose, 60, 50), *wxBLACK);
}

TEST(LinkDrawing, ReroutesAtDrawWhileMarked)
{
    std::unique_ptr<CQelLine> link(new CQelLine(NewEnd(wxPoint(20, 20)), NewEnd(wxPoint(220, 120))));
    // With the reroute mark off, Draw leaves the bends where the constructor put them.
    link->SetReroute(false);
    Render([&](wxDC& dc) { link->Draw(dc); });
    EXPECT_EQ(link->GetNode(2)->GetPosition(), wxPoint(45, 32));  // still the constructed bend

    link->SetReroute(true);
    wxBitmap routed = Render([&](wxDC& dc) { link->Draw(dc); });
    // The route bends at x 120, halfway between the ends' x values 20 and 220, at the start's y:
    // across to (120,20), down to (120,120), across to (220,120); (70,70), on the old diagonal,
    // stays background.
    EXPECT_EQ(link->GetNode(2)->GetPosition(), wxPoint(120, 20));
    EXPECT_EQ(PixelAt(routed, 70, 20), *wxBLACK);   // first horizontal run
    EXPECT_EQ(PixelAt(routed, 120, 70), *wxBLACK);  // the vertical one
    EXPECT_EQ(PixelAt(routed, 170, 120), *wxBLACK); // last horizontal run
    EXPECT_EQ(PixelAt(routed, 70, 70), kBackground);
}

TEST(LinkDrawing, MarksOfEndsAndShownHandlesOnlyWhenSelected)
{
    std::unique_ptr<CQelLine> link(new CQelLine(NewEnd(wxPoint(40, 40)), NewEnd(wxPoint(240, 140))));
    // Handle 3 is moved to a free spot, (60,150), so its square would show there if hidden handles
    // were drawn.
    link->Route();  // handle 2 shown at (140, 90); handles 1 and 3 hidden
    link->GetHandle(3)->SetPosition(60, 150);
    ASSERT_TRUE(link->GetHandle(2)->IsHighlighted());
    ASSERT_FALSE(link->GetHandle(3)->IsHighlighted());

    wxBitmap plain = Render([&](wxDC& dc) { link->Draw(dc); });
    // Unselected, neither Draw nor DrawSelection paints end or handle marks.
    EXPECT_EQ(PixelAt(plain, 37, 37), kBackground);
    EXPECT_EQ(PixelAt(plain, 137, 87), kBackground);
    wxBitmap unselectedMarks = Render([&](wxDC& dc) { link->DrawSelection(dc); });
    EXPECT_EQ(PixelAt(unselectedMarks, 37, 37), kBackground);

    link->SetSelected(true);
    wxBitmap selected = Render([&](wxDC& dc) { link->Draw(dc); });
    struct Probe
    {
        const char* what;
        wxPoint at;
        wxColour colour;
    };
    // Each mark runs from 3 pixels above and left of its point to 2 right and 3 below: for the
    // start at (40,40), (37,37) and (42,43) are inside and (35,35) outside; the shown handle at
    // (140,90) has the same span.
    const Probe probes[] = {
        {"start mark", {37, 37}, kEndMark},   {"start mark, far corner", {42, 43}, kEndMark},
        {"outside the start mark", {35, 35}, kBackground},
        {"far end mark", {237, 137}, kEndMark}, {"shown handle", {137, 87}, kHandleMark},
        {"shown handle, far corner", {142, 93}, kHandleMark}, {"hidden handle", {58, 148}, kBackground},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(PixelAt(selected, p.at.x, p.at.y), p.colour) << p.what;

    // DrawSelection alone paints the marks of a selected link, without the line.
    wxBitmap marksOnly = Render([&](wxDC& dc) { link->DrawSelection(dc); });
    EXPECT_EQ(PixelAt(marksOnly, 237, 137), kEndMark);
    EXPECT_EQ(PixelAt(marksOnly, 137, 87), kHandleMark);
}

TEST(PinDrawing, HandleSquareIsWhiteWithABlackOutline)
{
    FakePin pin(QEL_PIN_OUTPUT);
    CNode node(wxPoint(50, 50), 1, &pin, "p");
    wxBitmap bitmap = Render([&](wxDC& dc) { node.DrawHandle(dc); });
    // The handle square runs from 46 to 53 on each axis: its border pixels are black, its inside
    // white, and 45 and 54 stay background.
    EXPECT_EQ(PixelAt(bitmap, 50, 50), *wxWHITE);
    EXPECT_EQ(PixelAt(bitmap, 47, 52), *wxWHITE);
    EXPECT_EQ(PixelAt(bitmap, 46, 50), *wxBLACK);
    EXPECT_EQ(PixelAt(bitmap, 53, 50), *wxBLACK);
    EXPECT_EQ(PixelAt(bitmap, 50, 46), *wxBLACK);
    EXPECT_EQ(PixelAt(bitmap, 45, 50), kBackground);
    EXPECT_EQ(PixelAt(bitmap, 54, 50), kBackground);
}

// Measures a label with the same font the nodes draw with, so the expected box positions follow
// whatever size the platform gives that font.
wxSize LabelExtent(const std::string& label)
{
    wxBitmap scratch(10, 10, 24);
    wxMemoryDC dc(scratch);
    dc.SetFont(g_pinLabelFont);
    return dc.GetTextExtent(wxString::FromUTF8(label.c_str()));
}

// Lets each channel differ by up to tolerance, for pixels compared with the dash colour.
bool NearColour(const wxColour& a, const wxColour& b, int tolerance)
{
    return std::abs(a.Red() - b.Red()) <= tolerance && std::abs(a.Green() - b.Green()) <= tolerance &&
           std::abs(a.Blue() - b.Blue()) <= tolerance;
}

TEST(PinDrawing, HighlightSquareAndLabelBoxBesideThePin)
{
    const int x = 160, y = 100;
    for (int32_t direction : {QEL_PIN_INPUT, QEL_PIN_OUTPUT})
    {
        SCOPED_TRACE(direction == 0 ? "input" : "output");
        FakePin pin(direction);
        CNode node(wxPoint(x, y), direction, &pin, "name");
        const wxSize text = LabelExtent(node.GetLabel());
        // A label wider than 16 pixels keeps the probes 2 inside each border clear of the borders
        // and of each other.
        ASSERT_GT(text.GetWidth(), 16);
        // Inputs put the label box 6 pixels left of the pin, outputs 6 pixels right: with a
        // 40-pixel label an input's box spans x 114 to 153.
        const int left = direction == 0 ? x - 6 - text.GetWidth() : x + 6;
        const int right = left + text.GetWidth() - 1;
        // The checked row is the box's middle line, its top taken as 24 pixels above the pin.
        const int row = y - 24 + text.GetHeight() / 2;

        EXPECT_EQ(PixelAt(Render([&](wxDC& dc) { node.Draw(dc); }), left + 2, row), kBackground)
            << "nothing drawn while not highlighted";

        node.SetHighlight(true);
        wxBitmap bitmap = Render([&](wxDC& dc) { node.Draw(dc); });
        EXPECT_EQ(PixelAt(bitmap, left - 1, row), kBackground);
        EXPECT_EQ(PixelAt(bitmap, left, row), *wxBLACK);
        EXPECT_EQ(PixelAt(bitmap, left + 2, row), kLabelBox);   // the leading blank
        EXPECT_EQ(PixelAt(bitmap, right - 2, row), kLabelBox);  // the trailing blank
        EXPECT_EQ(PixelAt(bitmap, right, row), *wxBLACK);
        EXPECT_EQ(PixelAt(bitmap, right + 1, row), kBackground);

        // The dashed square around the pin, its inside left alone.
        int dashPixels = 0;
        // The row 7 above the pin, from x-8 through x+7, holds 16 pixels; between 3 and 15 of them
        // in the dash colour means that edge of the square is dashed, neither missing nor solid.
        for (int px = x - 8; px <= x + 7; ++px)
            dashPixels += NearColour(PixelAt(bitmap, px, y - 7), wxColour(136, 242, 251), 40);
        EXPECT_GT(dashPixels, 2);
        EXPECT_LT(dashPixels, 16);
        EXPECT_EQ(PixelAt(bitmap, x, y), kBackground);
    }
}

// The bounding box of every pixel that is not background.
wxRect InkBox(const wxBitmap& bitmap)
{
    wxImage image = bitmap.ConvertToImage();
    wxRect box;
    for (int py = 0; py < image.GetHeight(); ++py)
    {
        for (int px = 0; px < image.GetWidth(); ++px)
        {
            // The first ink pixel starts the box; each later one widens it by union.
            if (wxColour(image.GetRed(px, py), image.GetGreen(px, py), image.GetBlue(px, py)) != kBackground)
                box = box.IsEmpty() ? wxRect(px, py, 1, 1) : box.Union(wxRect(px, py, 1, 1));
        }
    }
    return box;
}

TEST(PinDrawing, CounterOnlyForAConnectedPin)
{
    const int x = 160, y = 100;
    const bool savedShowAll = g_showAllTxRx;
    // The global is saved and set so counters may show; the loop makes only EXPECT checks, so the
    // restore at the end is always reached.
    g_showAllTxRx = true;
    for (int32_t direction : {QEL_PIN_INPUT, QEL_PIN_OUTPUT})
    {
        SCOPED_TRACE(direction == 0 ? "input" : "output");
        FakePin pin(direction, 0, 123456);
        CNode node(wxPoint(x, y), direction, &pin, "name");
        // UpdateCounter copies the pin's count into the node; until the pin's state is set to
        // connected, drawing still puts nothing down.
        node.UpdateCounter();
        EXPECT_TRUE(InkBox(Render([&](wxDC& dc) { node.Draw(dc); })).IsEmpty()) << "state 0 draws nothing";

        pin.m_state = QEL_PIN_CONNECTED;
        const wxSize text = LabelExtent("123456");
        const int left = direction == 0 ? x - 6 - text.GetWidth() : x + 6;
        // The counter must fall inside a box as wide as its text, beside the pin where a label
        // goes, its top three quarters of the text height above the pin: a 16-pixel height puts
        // the top at y 88.
        const wxRect area(left, static_cast<int>(y - 0.75 * text.GetHeight()), text.GetWidth(), text.GetHeight());
        const wxRect ink = InkBox(Render([&](wxDC& dc) { node.Draw(dc); }));
        EXPECT_FALSE(ink.IsEmpty());
        EXPECT_TRUE(area.Contains(ink)) << "ink " << ink.x << "," << ink.y << " " << ink.width << "x" << ink.height;
    }
    g_showAllTxRx = savedShowAll;
}

}  // namespace
