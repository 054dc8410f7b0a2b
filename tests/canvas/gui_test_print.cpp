// Printing: the page grid of a graph's extent, the pages drawn onto memory
// device contexts as a printer's or a preview's, the page setup and print
// commands of the main frame, and the preview window that goes with its
// canvas.
#include "canvas_fixture.h"

#include "canvas/CPrintout.h"
#include "canvas/Ids.h"
#include "graph/GraphArea.h"

#include <cstring>
#include <memory>
#include <wx/cmndata.h>
#include <wx/printdlg.h>
#include <wx/statusbr.h>

KV_CANVAS_TEST_APP()

using namespace canvastest;

namespace
{

// A printout whose preview flag the test sets: outside a preview the
// framework has no other way to say so.
class ProbePrintout : public CPrintout
{
public:
    // The preview flag is fixed at construction, so each test that needs both modes makes one
    // printout per mode; "probe" is the title handed to CPrintout.
    ProbePrintout(Canvas* canvas, bool preview) : CPrintout(canvas, "probe"), m_preview(preview) {}
    bool IsPreview() const override { return m_preview; }

private:
    // Read only by IsPreview; CPrintout itself decides from it whether a page is scaled to printer
    // pixels or left at screen size.
    bool m_preview;
};

// What the framework tells a printout about its printer before a run.
struct Device
{
    // Dots per inch of the screen the graph was laid out on; the printer's value divided by this
    // gives the resolution ratio, 600 / 96 = 6.25 for kA4At600.
    int screenPpi;
    int printerPpi;
    // Page size in printer pixels; CPrintout divides it by the ratio to get a page in screen
    // pixels, e.g. 7016 / 6.25 = 1122 wide.
    wxSize pagePixels;
};

// A landscape A4 page at 600 dpi against a 96 dpi screen.
const Device kA4At600 = {96, 600, wxSize(7016, 4960)};
// Ratio 2 and a page of 1000 by 750 screen pixels: small enough to render.
const Device kSmall = {96, 192, wxSize(2000, 1500)};

// Sets what the framework sets before a run. Both axes get the same resolution, and the paper
// rectangle is the whole page at the origin. The page is always given as 297 by 210 mm, which
// InsideMargins relies on when it turns the margins into pixels.
void Prepare(CPrintout& printout, const Device& device)
{
    printout.SetPPIScreen(device.screenPpi, device.screenPpi);
    printout.SetPPIPrinter(device.printerPpi, device.printerPpi);
    printout.SetPageSizePixels(device.pagePixels.x, device.pagePixels.y);
    printout.SetPageSizeMM(297, 210);
    printout.SetPaperRectPixels(wxRect(wxPoint(0, 0), device.pagePixels));
}

// Zero defaults, so a value that GetPageInfo leaves unset reads as 0 in a failed expectation.
struct PageInfo
{
    int minPage = 0, maxPage = 0, fromPage = 0, toPage = 0;
};

// GetPageInfo is where the printout works out its page grid, and it also sets its scale back to
// 1.0 (see the test below), so Prepare must run first.
PageInfo AskPageInfo(CPrintout& printout)
{
    PageInfo info;
    printout.GetPageInfo(&info.minPage, &info.maxPage, &info.fromPage, &info.toPage);
    return info;
}

// Integer halves round down: a 5 by 5 rectangle at (10, 10) gives (12, 12).
wxPoint Centre(const wxRect& rect)
{
    return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
}

// One page drawn as the framework draws it: page info, HasPage, then
// OnPrintPage, onto a white bitmap of `size`.
struct RenderedPage
{
    wxImage image;
    // Graph point shown at the page's top-left, read from the device context after OnPrintPage.
    wxPoint logicalOrigin;
    // Device pixel where that point lands, which is the top-left margin when the page is fitted to
    // the page setup.
    wxPoint deviceOrigin;
    // X scale only; the printout uses the same resolution on both axes.
    double userScale = 0;
    bool printed = false;

    // The device pixel where the page shows the graph point.
    wxPoint PixelOf(wxPoint graph) const
    {
        // Applies the device context's own mapping: device = deviceOrigin + (graph -
        // logicalOrigin) * scale, truncated. For page 2 of kSmall printed at 2000 by 1500, the
        // origin is (1000, 0), the scale 2 and the margin about 101, so graph x 1700 comes out at
        // 101 + 700 * 2 = 1501.
        return wxPoint(deviceOrigin.x + static_cast<int>((graph.x - logicalOrigin.x) * userScale),
                       deviceOrigin.y + static_cast<int>((graph.y - logicalOrigin.y) * userScale));
    }
    // Guards EXPECT_PIXEL and similar reads from coordinates off the bitmap.
    bool Inside(wxPoint p) const { return p.x >= 0 && p.y >= 0 && p.x < image.GetWidth() && p.y < image.GetHeight(); }
};

// Follows the framework's order: Prepare, GetPageInfo, HasPage, then OnPrintPage. HasPage is what
// sets the printing scale, so skipping it would leave a printed page at screen scale. The bitmap
// is cleared white, so any pixel the page does not touch stays 255 in all three channels.
RenderedPage RenderPage(CPrintout& printout, const Device& device, int page, wxSize size)
{
    RenderedPage result;
    Prepare(printout, device);
    // The result is not needed; the call is made for the grid and the scale reset.
    AskPageInfo(printout);
    wxBitmap bitmap(size.x, size.y, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        printout.SetDC(&dc);
        // Its answer is ignored here; tests of page ranges call it themselves.
        printout.HasPage(page);
        result.printed = printout.OnPrintPage(page);
        // The mapping is read while the device context still exists, because it goes with the
        // context.
        result.logicalOrigin = dc.GetLogicalOrigin();
        result.deviceOrigin = dc.GetDeviceOrigin();
        // Receives the y scale, which equals the x scale on these devices.
        double sy = 0;
        dc.GetUserScale(&result.userScale, &sy);
        // Clears the printout's pointer before the device context is destroyed at the end of the
        // block.
        printout.SetDC(nullptr);
    }
    // Converted only after the memory device context has let go of the bitmap, so everything drawn
    // is in the image.
    result.image = bitmap.ConvertToImage();
    return result;
}

// Exact colour match anywhere in the area, clipped to the image; GetBottom and GetRight are
// inclusive, hence the + 1. An area wholly off the image gives false.
bool AnyPixelOf(const wxImage& image, const wxRect& area, const wxColour& colour)
{
    for (int y = std::max(0, area.y); y < std::min(image.GetHeight(), area.GetBottom() + 1); ++y)
        for (int x = std::max(0, area.x); x < std::min(image.GetWidth(), area.GetRight() + 1); ++x)
            if (PixelOf(image, x, y) == colour)
                return true;
    return false;
}

// Text is smoothed: its strokes are near its colour, seldom on it.
bool IsLight(const wxColour& c)
{
    // All three channels at 200 or above: light grey or white strokes count, and so does their
    // smoothed edge.
    return c.Red() >= 200 && c.Green() >= 200 && c.Blue() >= 200;
}

// Thin smoothed light text on the canvas colour, (101, 148, 201), comes out
// between the two: any of it is redder than the canvas.
bool IsLighterThanTheCanvas(const wxColour& c)
{
    // Red alone decides, against the canvas red of 101; a threshold of 140 leaves room for the
    // blending on thin strokes.
    return c.Red() >= 140;
}

bool IsDark(const wxColour& c)
{
    // All three channels at 60 or below: black and its smoothed edge count.
    return c.Red() <= 60 && c.Green() <= 60 && c.Blue() <= 60;
}

// Same clipping and inclusive bounds as AnyPixelOf, with a colour test in place of one exact
// colour.
template <class Predicate>
bool AnyPixelWhere(const wxImage& image, const wxRect& area, Predicate predicate)
{
    for (int y = std::max(0, area.y); y < std::min(image.GetHeight(), area.GetBottom() + 1); ++y)
        for (int x = std::max(0, area.x); x < std::min(image.GetWidth(), area.GetRight() + 1); ++x)
            if (predicate(PixelOf(image, x, y)))
                return true;
    return false;
}

// Reads the raw RGB buffer, three bytes a pixel with no alpha; the size_t cast keeps the product
// from overflowing int on large images.
bool AllWhite(const wxImage& image)
{
    const unsigned char* data = image.GetData();
    const size_t bytes = static_cast<size_t>(image.GetWidth()) * image.GetHeight() * 3;
    for (size_t i = 0; i < bytes; ++i)
        if (data[i] != 255)
            return false;
    return true;
}

// The page setup's margins of the 297 by 210 mm page, in pixels of an image
// of the whole page: the area left inside them.
wxRect InsideMargins(const wxImage& image)
{
    // Page setup margins are millimetres; each is scaled by the image's pixels per millimetre and
    // rounded to the nearest pixel by adding half the divisor. For a 15 mm margin on a 2000 by
    // 1500 image: left (30000 + 148) / 297 = 101, top (22500 + 105) / 210 = 107.
    const wxPoint topLeft = g_pageSetupData->GetMarginTopLeft();
    const wxPoint bottomRight = g_pageSetupData->GetMarginBottomRight();
    const int left = (topLeft.x * image.GetWidth() + 148) / 297, top = (topLeft.y * image.GetHeight() + 105) / 210;
    const int right = (bottomRight.x * image.GetWidth() + 148) / 297;
    const int bottom = (bottomRight.y * image.GetHeight() + 105) / 210;
    // Width and height lose both of their margins.
    return wxRect(left, top, image.GetWidth() - left - right, image.GetHeight() - top - bottom);
}

// "PAGE 1" is written before the page is fitted to the margins, in the
// device context's own font and scale, at the top left inside the margins;
// nothing else is on the page.
void ExpectOnlyTheHeading(const wxImage& image)
{
    // (Within a pixel or two of the margins: the toolkit rounds them.)
    const wxRect headingArea(InsideMargins(image).GetTopLeft() - wxPoint(2, 2), wxSize(100, 30));
    // Works on a copy so the heading area can be painted out without changing the caller's image.
    wxImage rest = image.Copy();
    bool dark = false;
    // The area is 100 by 30 pixels from just above and left of the margins, bounded at the image's
    // right and bottom edges.
    for (int y = headingArea.y; y <= headingArea.GetBottom() && y < rest.GetHeight(); ++y)
        for (int x = headingArea.x; x <= headingArea.GetRight() && x < rest.GetWidth(); ++x)
        {
            // A red channel under 128 counts as heading ink; one such pixel is enough.
            dark = dark || rest.GetRed(x, y) < 128;
            // Whitening the heading area leaves AllWhite to judge only what is drawn outside it.
            rest.SetRGB(x, y, 255, 255, 255);
        }
    EXPECT_TRUE(dark) << "no heading";
    EXPECT_TRUE(AllWhite(rest)) << "drawn outside the heading";
}

// Close(true) only schedules a frame's destruction, and it stays among the top-level windows until
// idle time; frames being deleted or scheduled are skipped, so a closed preview is no longer
// counted even before events are pumped.
std::vector<CPreviewFrame*> OpenPreviews()
{
    std::vector<CPreviewFrame*> frames;
    for (wxWindow* window : wxTopLevelWindows)
        if (CPreviewFrame* frame = dynamic_cast<CPreviewFrame*>(window))
            if (!frame->IsBeingDeleted() && !wxTheApp->IsScheduledForDestruction(frame))
                frames.push_back(frame);
    return frames;
}

// Sends a menu command through the main frame's handlers as a menu click would; the result says
// whether any handler processed it.
bool SendToMainFrame(int id)
{
    wxCommandEvent command(wxEVT_MENU, id);
    return GetMainFrame()->ProcessWindowEvent(command);
}

// Walks up from the canvas's frame to the first frame that has a status bar and reads its first
// field; the fallback text makes a failed comparison say why.
wxString StateText(Canvas* canvas)
{
    for (wxWindow* window = CanvasProbe(canvas).Frame(); window != nullptr; window = window->GetParent())
        if (wxFrame* frame = dynamic_cast<wxFrame*>(window))
            if (frame->GetStatusBar() != nullptr)
                return frame->GetStatusBar()->GetStatusText(0);
    return "(no status bar)";
}

class PrintTest : public CanvasFixture
{
protected:
    // Print and page setup data are globals shared by every test, so they are copied here and put
    // back in TearDown.
    void SetUp() override
    {
        CanvasFixture::SetUp();
        ASSERT_NE(nullptr, g_printData);
        ASSERT_NE(nullptr, g_pageSetupData);
        m_savedPrintData = *g_printData;
        m_savedPageSetupData = *g_pageSetupData;
    }

    // Order matters here. The default print runner goes back first. Previews are closed and events
    // are pumped so they are destroyed while their canvases still exist. Only then are the saved
    // settings restored and the documents closed by the base fixture.
    void TearDown() override
    {
        // A default-constructed runner is passed to mean "no test runner".
        Frame::UsePrintRunnerForTesting(Frame::PrintRunner());
        for (CPreviewFrame* frame : OpenPreviews())
            frame->Close(true);
        kvtest::PumpEvents();
        *g_printData = m_savedPrintData;
        *g_pageSetupData = m_savedPageSetupData;
        CanvasFixture::TearDown();
    }

    // Copies of the globals as they were before the test, restored whatever it changed.
    wxPrintData m_savedPrintData;
    wxPageSetupDialogData m_savedPageSetupData;
};

}  // namespace

// ---------------------------------------------------------------- page grid

TEST(PageGridTest, ColumnsRowsAndPreviewPageOfAnExtent)
{
    // One extent and device, with the grid expected for them.
    struct Case
    {
        const char* what;
        wxPoint extent;
        Device device;
        int columns, rows;
        wxSize previewPage;
    };
    // The grid works out to columns = extent.x / page.x + 1 and rows the same way, with the page
    // in screen pixels (printer pixels divided by the ratio, truncated). At 600 dpi the page is
    // 7016 / 6.25 = 1122 by 793, so 2000 by 1000 gives 2 by 2. An extent of exactly 1000 on a
    // 1000-wide page gives 1000 / 1000 + 1 = 2 columns, and 999 gives 1. Empty, negative and
    // zero-sized cases still give at least one page, and 81920 columns of width 1 are held at
    // 65535.
    const Case cases[] = {
        {"600 dpi landscape A4", {2000, 1000}, kA4At600, 2, 2, {1122, 793}},
        {"exactly one page wide gives a second, empty column", {1000, 100}, {96, 600, {6250, 4960}}, 2, 1, {1000, 793}},
        {"just under one page", {999, 792}, {96, 600, {6250, 4960}}, 1, 1, {1000, 793}},
        {"empty graph", {0, 0}, kA4At600, 1, 1, {1122, 793}},
        {"negative extent", {-5, -5}, kA4At600, 1, 1, {1122, 793}},
        {"same resolution", {2500, 700}, {96, 96, {1000, 700}}, 3, 2, {1000, 700}},
        {"no resolutions yet", {2000, 1000}, {0, 0, {0, 0}}, 1, 1, {0, 0}},
        {"a page of no width", {2000, 1000}, {96, 600, {0, 4960}}, 1, 2, {0, 793}},
        {"more columns than 16 bits hold", {4096 * 20, 10}, {96, 96, {1, 4960}}, 65535, 1, {1, 4960}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Computed from the extent and device figures alone, without a printout.
        const PageGrid grid = PageGrid::Compute(c.extent, c.device.screenPpi, c.device.printerPpi, c.device.pagePixels);
        EXPECT_EQ(c.columns, grid.columns);
        EXPECT_EQ(c.rows, grid.rows);
        EXPECT_EQ(c.previewPage, grid.previewPageSize);
        // The printer page size is passed through unchanged.
        EXPECT_EQ(c.device.pagePixels, grid.printPageSize);
        // One page per cell of the grid, so the count is columns times rows, 65535 in the capped
        // case.
        EXPECT_EQ(c.columns * c.rows, grid.GetPageCount());
    }
    // The ratio is printer over screen resolution, 600 / 96 = 6.25.
    EXPECT_FLOAT_EQ(6.25f, PageGrid::Compute({0, 0}, 96, 600, {7016, 4960}).resolutionRatio);
}

// ---------------------------------------------------------------- printout

TEST_F(PrintTest, PageInfoOfTheGraphExtentAndTheScaleOfPrintingAndPreviewing)
{
    DrawingDocument* doc = NewDocument();
    Canvas* canvas = CanvasOf(doc);
    // A unit at (1900, 900) makes the extent more than one but less than two 1122 by 793 pages
    // each way, which the asserts below check.
    AddUnit(doc, 1900, 900);
    const wxPoint extent = canvas->GetGraphExtent();
    ASSERT_GT(extent.x, 1122);
    ASSERT_LT(extent.x, 2245);
    ASSERT_GT(extent.y, 793);
    ASSERT_LT(extent.y, 1587);

    // Page info is the same whether the printout is printing or previewing; only the scale after
    // HasPage differs.
    for (bool preview : {false, true})
    {
        SCOPED_TRACE(preview ? "preview" : "printing");
        ProbePrintout printout(canvas, preview);
        Prepare(printout, kA4At600);
        const PageInfo info = AskPageInfo(printout);
        // Pages run from 1 to columns times rows, and all four are selected by default.
        EXPECT_EQ(1, info.minPage);
        EXPECT_EQ(4, info.maxPage);
        EXPECT_EQ(1, info.fromPage);
        EXPECT_EQ(4, info.toPage);
        EXPECT_EQ(2, printout.GetColumns());
        EXPECT_EQ(2, printout.GetRows());
        EXPECT_EQ(wxSize(1122, 793), printout.GetPreviewPageSize());
        EXPECT_EQ(wxSize(7016, 4960), printout.GetPrintPageSize());
        EXPECT_FLOAT_EQ(6.25f, printout.GetResolutionRatio());
        // Before any HasPage the scale is 1.0 in both modes.
        EXPECT_FLOAT_EQ(1.0f, printout.GetScale());

        // Page numbers outside 1..4 are refused, 0 included.
        EXPECT_TRUE(printout.HasPage(4));
        EXPECT_FALSE(printout.HasPage(5));
        EXPECT_FALSE(printout.HasPage(0));
        // HasPage sets the scale: the resolution ratio when printing, 1.0 when previewing, since a
        // preview page is already in screen pixels.
        EXPECT_FLOAT_EQ(preview ? 1.0f : 6.25f, printout.GetScale());
        // A new run starts again from 1.0.
        AskPageInfo(printout);
        EXPECT_FLOAT_EQ(1.0f, printout.GetScale());
    }
}

TEST_F(PrintTest, PagesRunAlongARowThenDownAndBeginAtTheSameGraphPointPrintedOrPreviewed)
{
    DrawingDocument* doc = NewDocument();
    Canvas* canvas = CanvasOf(doc);
    // Extent about (1991, 973): 2 by 2 pages at zoom 1, 4 by 3 at zoom 2,
    // one page at zoom 0.5.
    AddUnit(doc, 1900, 900);

    // One page at one zoom and mode, with the mapping its device context must end up with.
    struct Case
    {
        float zoom;
        bool preview;
        int page;
        wxPoint offset;  // device pixels: printer pixels, or screen pixels when previewing
        wxPoint origin;  // graph units: the offset divided by zoom and scale
        double userScale;
    };
    // Page n is at column (n - 1) % columns and row (n - 1) / columns, and its offset is that cell
    // times the page in device pixels. The origin is the offset divided by zoom times scale,
    // truncated. Printing page 2 at zoom 1: 7016 / 6.25 = 1122. At zoom 2 there are 4 columns, so
    // page 5 starts row 2: 4960 / 12.5 = 396. The user scale is zoom times scale.
    const Case cases[] = {
        {1.0f, false, 1, {0, 0}, {0, 0}, 6.25},
        {1.0f, false, 2, {7016, 0}, {1122, 0}, 6.25},
        {1.0f, false, 3, {0, 4960}, {0, 793}, 6.25},
        {1.0f, false, 4, {7016, 4960}, {1122, 793}, 6.25},
        {1.0f, true, 1, {0, 0}, {0, 0}, 1.0},
        {1.0f, true, 2, {1122, 0}, {1122, 0}, 1.0},
        {1.0f, true, 3, {0, 793}, {0, 793}, 1.0},
        {1.0f, true, 4, {1122, 793}, {1122, 793}, 1.0},
        {2.0f, false, 2, {7016, 0}, {561, 0}, 12.5},
        {2.0f, true, 2, {1122, 0}, {561, 0}, 2.0},
        {2.0f, false, 5, {0, 4960}, {0, 396}, 12.5},
        {2.0f, true, 5, {0, 793}, {0, 396}, 2.0},
        {0.5f, false, 1, {0, 0}, {0, 0}, 3.125},
        {0.5f, true, 1, {0, 0}, {0, 0}, 0.5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << (c.preview ? " preview" : " printing") << " page "
                                        << c.page);
        // Zoom is set straight on the canvas and put back to 1.0 after the loop.
        CanvasProbe(canvas).Zoom() = c.zoom;
        ProbePrintout printout(canvas, c.preview);
        // A small bitmap is enough: only the mapping and the result are checked here.
        const RenderedPage page = RenderPage(printout, kA4At600, c.page, wxSize(64, 64));
        EXPECT_TRUE(page.printed);
        EXPECT_EQ(c.offset, printout.GetPageOffset(c.page));
        EXPECT_EQ(c.origin, page.logicalOrigin);
        EXPECT_DOUBLE_EQ(c.userScale, page.userScale);
    }
    CanvasProbe(canvas).Zoom() = 1.0f;
}

TEST_F(PrintTest, APageWithoutADeviceContextIsNotPrinted)
{
    DrawingDocument* doc = NewDocument();
    // No SetDC call: the page exists, but there is nothing to draw on.
    ProbePrintout printout(CanvasOf(doc), false);
    Prepare(printout, kA4At600);
    AskPageInfo(printout);
    ASSERT_TRUE(printout.HasPage(1));
    EXPECT_FALSE(printout.OnPrintPage(1));
}

TEST_F(PrintTest, AnEmptyGraphIsOnePageWithOnlyItsHeading)
{
    DrawingDocument* doc = NewDocument();
    Canvas* canvas = CanvasOf(doc);
    for (bool preview : {false, true})
    {
        SCOPED_TRACE(preview ? "preview" : "printing");
        ProbePrintout printout(canvas, preview);
        // kSmall: ratio 2, and a page of 1000 by 750 screen pixels, larger than an empty graph.
        Prepare(printout, kSmall);
        EXPECT_EQ(1, AskPageInfo(printout).maxPage);
        // The same 1000 by 750 bitmap serves both modes; ExpectOnlyTheHeading measures its margins
        // on whatever image it gets.
        const RenderedPage page = RenderPage(printout, kSmall, 1, wxSize(1000, 750));
        ASSERT_TRUE(page.printed);
        ExpectOnlyTheHeading(page.image);
    }
}

TEST_F(PrintTest, EveryPagesHeadingIsWrittenInsideThePageMargins)
{
    DrawingDocument* doc = NewDocument();
    Canvas* canvas = CanvasOf(doc);
    // On the last page at both zooms: the pages of the first row are empty.
    AddUnit(doc, 1300, 900);
    // Every combination of zoom, mode and the three pages must show the heading and nothing of the
    // unit.
    for (float zoom : {1.0f, 2.0f})
        for (bool preview : {true, false})
            for (int pageNumber : {1, 2, 3})
            {
                SCOPED_TRACE(testing::Message() << "zoom " << zoom << (preview ? " preview" : " printing") << " page "
                                                << pageNumber);
                CanvasProbe(canvas).Zoom() = zoom;
                ProbePrintout printout(canvas, preview);
                // Each bitmap matches the page the mode draws: screen pixels when previewing,
                // printer pixels when printing.
                const wxSize size = preview ? wxSize(1000, 750) : wxSize(2000, 1500);
                const RenderedPage page = RenderPage(printout, kSmall, pageNumber, size);
                ASSERT_TRUE(page.printed);
                ExpectOnlyTheHeading(page.image);
            }
    CanvasProbe(canvas).Zoom() = 1.0f;
}

TEST_F(PrintTest, UnitsAndLinksAreDrawnOnTheirPageOnly)
{
    DrawingDocument* doc = NewDocument();
    Canvas* canvas = CanvasOf(doc);
    // A source unit with several pins on one side, tall enough to test the body fill across the
    // page.
    UnitSetup tall;
    tall.pins = "0:a;0:b;0:c;0:d;1:out";
    tall.type = QEL_TYPE_SOURCE;
    // Page 2 of the small device: graph x from 1000 to 2000, y 0 to 750.
    CQel* unit = AddUnit(doc, 1200, 200, tall);
    // Selected, so its ends are drawn with the green end marks checked below.
    CQelLine* link = AddLoadedLink(doc, wxPoint(1400, 600), wxPoint(1700, 600), QEL_MEDIA_TYPE());
    link->SetSelected(true);
    // Painting once lays the unit out; its rectangles are kept to show that printing does not lay
    // it out again.
    Render(canvas);
    const wxRect bodyBefore = unit->GetBodyRect();
    const wxRect boundsBefore = unit->GetBoundingRect();
    const wxColour body = unit->GetTypeColor(QEL_TYPE_SOURCE);
    const wxColour endMark(0, 255, 0);

    for (bool preview : {false, true})
    {
        SCOPED_TRACE(preview ? "preview" : "printing");
        const wxSize size = preview ? wxSize(1000, 750) : wxSize(2000, 1500);
        ProbePrintout printout(canvas, preview);
        const RenderedPage second = RenderPage(printout, kSmall, 2, size);
        // Page 2 starts one preview page to the right: 1000 graph units in both modes, since the
        // printing scale of 2 applies to 2000 printer pixels.
        ASSERT_EQ(wxPoint(1000, 0), second.logicalOrigin);
        // Fitted to the page setup's 15 mm margins of the 297 by 210 mm page.
        EXPECT_NEAR(15.0 * size.x / 297, second.deviceOrigin.x, 1.0);
        EXPECT_NEAR(15.0 * size.y / 210, second.deviceOrigin.y, 1.0);
        // The body's centre, mapped through the page, must fall on the bitmap and show the source
        // colour.
        const wxPoint inBody = second.PixelOf(Centre(unit->GetBodyRect()));
        ASSERT_TRUE(second.Inside(inBody));
        EXPECT_PIXEL(second.image, inBody.x, inBody.y, body);
        const wxPoint inMark = second.PixelOf(wxPoint(1700, 600));
        EXPECT_PIXEL(second.image, inMark.x, inMark.y, endMark);
        // The link's line between an end and its middle handle.
        const wxPoint onLine = second.PixelOf(wxPoint(1475, 600));
        // A one-pixel-wide strip five pixels tall around the line's y allows for rounding of the
        // mapping.
        EXPECT_TRUE(AnyPixelOf(second.image, wxRect(onLine.x, onLine.y - 2, 1, 5), *wxBLACK));

        // After a page the canvas keeps the printout's scale and offset and draws the whole graph
        // area; the screen paint below sets them back.
        EXPECT_FLOAT_EQ(preview ? 1.0f : 2.0f, CanvasProbe(canvas).PrintScale());
        EXPECT_EQ(printout.GetPageOffset(2), CanvasProbe(canvas).ScrollOffset());
        EXPECT_EQ(wxSize(GRAPH_AREA_WIDTH, GRAPH_AREA_HEIGHT), CanvasProbe(canvas).DrawSize());

        // A fresh printout for page 1, which covers graph x 0 to 1000: neither the body colour nor
        // the end mark may appear anywhere on it.
        ProbePrintout first(canvas, preview);
        const RenderedPage page1 = RenderPage(first, kSmall, 1, size);
        EXPECT_FALSE(AnyPixelOf(page1.image, wxRect(wxPoint(0, 0), size), body)) << "the unit leaks onto page 1";
        EXPECT_FALSE(AnyPixelOf(page1.image, wxRect(wxPoint(0, 0), size), endMark)) << "the link leaks onto page 1";
    }
    // Printing measures nothing anew: the screen's layout stays.
    EXPECT_EQ(bodyBefore, unit->GetBodyRect());
    EXPECT_EQ(boundsBefore, unit->GetBoundingRect());
    // The next screen paint takes its own values back.
    Render(canvas);
    EXPECT_FLOAT_EQ(1.0f, CanvasProbe(canvas).PrintScale());
    EXPECT_EQ(canvas->GetClientSize(), CanvasProbe(canvas).DrawSize());
}

TEST_F(PrintTest, WhatTheScreenDrawsLightOnTheCanvasColourIsBlackOnPaper)
{
    DrawingDocument* doc = NewDocument();
    Canvas* canvas = CanvasOf(doc);
    // A long name of wide letters gives text wide enough to find on both the screen and the page.
    CQel* a = AddUnit(doc, 100, 100, UnitSetup(), "WWWWWWWW");
    CQel* b = AddUnit(doc, 400, 300);
    // Output pin 1 of a to input pin 0 of b; at these positions the route gets a vertical segment.
    CQelLine* link = Wire(doc, a, 1, b, 0);
    ASSERT_NE(nullptr, link);
    const wxImage screen = Render(canvas);  // lays out and routes

    // The middle of the link's vertical segment, far from any unit.
    const wxPoint top = link->GetNode(2)->GetPosition(), bottom = link->GetNode(3)->GetPosition();
    ASSERT_EQ(top.x, bottom.x);
    const wxPoint onLink(top.x, (top.y + bottom.y) / 2);
    // The name, below the body on the canvas colour.
    wxCoord nameWidth = 0, nameHeight = 0;
    {
        // Measured with the unit name font on a 1 by 1 bitmap, since only the extent is wanted.
        wxBitmap probe(1, 1);
        wxMemoryDC measure(probe);
        measure.SetFont(g_qelNameFont);
        measure.GetTextExtent("WWWWWWWW", &nameWidth, &nameHeight);
    }
    // The name is placed 2 pixels below the body's bottom-left, at its measured size.
    const wxRect name(a->GetBodyRect().GetLeft(), a->GetBodyRect().GetBottom() + 2, nameWidth, nameHeight);
    // A narrow rectangle would make the dark and light checks below mean little.
    ASSERT_GT(name.width, 20);

    // On the screen: a white link, a light grey name.
    const wxPoint shownLink = DevicePixel(canvas, onLink);
    // Three pixels across the link's x allow for rounding of its position on the screen.
    EXPECT_TRUE(AnyPixelOf(screen, wxRect(shownLink.x - 1, shownLink.y, 3, 1), *wxWHITE));
    const wxRect shownName(DevicePixel(canvas, name.GetTopLeft()), name.GetSize());
    // Light text on the canvas colour; no dark pixel may be in the name's area.
    EXPECT_TRUE(AnyPixelWhere(screen, shownName, IsLighterThanTheCanvas));
    EXPECT_FALSE(AnyPixelWhere(screen, shownName, IsDark));

    for (bool preview : {true, false})
    {
        SCOPED_TRACE(preview ? "preview" : "printing");
        ProbePrintout printout(canvas, preview);
        const wxSize size = preview ? wxSize(1000, 750) : wxSize(2000, 1500);
        const RenderedPage page = RenderPage(printout, kSmall, 1, size);
        ASSERT_TRUE(page.printed);
        const wxPoint printedLink = page.PixelOf(onLink);
        // The link must map onto the page before its pixels are read.
        ASSERT_TRUE(page.Inside(printedLink));
        // Five pixels across, since printing lines are wider in printer pixels.
        EXPECT_TRUE(AnyPixelOf(page.image, wxRect(printedLink.x - 2, printedLink.y, 5, 1), *wxBLACK))
            << "the link is not drawn black";
        // (The page maps graph points to within a device pixel.)
        const wxRect printedName(page.PixelOf(name.GetTopLeft()), page.PixelOf(name.GetBottomRight()));
        // Any dark pixel in the mapped rectangle shows the name went to black.
        EXPECT_TRUE(AnyPixelWhere(page.image, printedName, IsDark)) << "the name is not drawn black";
    }

    // The screen is drawn as before once the page is done.
    const wxImage after = Render(canvas);
    EXPECT_TRUE(AnyPixelOf(after, wxRect(shownLink.x - 1, shownLink.y, 3, 1), *wxWHITE));
    EXPECT_FALSE(AnyPixelWhere(after, shownName, IsDark));
}

// The pin under the pointer shows its name (white text in a box of the
// canvas colour inside a dashed square) and its byte counter to the person
// at the screen; the document on paper has no pointer.
TEST_F(PrintTest, TheHoveredPinsLabelAndCounterDoNotPrint)
{
    DrawingDocument* doc = NewDocument();
    Canvas* canvas = CanvasOf(doc);
    CQel* a = AddUnit(doc, 100, 100);
    CQel* b = AddUnit(doc, 400, 300);
    ASSERT_NE(nullptr, Wire(doc, a, 1, b, 0));
    // The first input pin of b, which the wire ends on.
    CNode* pin = b->FindPinNode(b->GetPins().at(0));
    ASSERT_NE(nullptr, pin);
    const wxImage plainScreen = Render(canvas);
    const wxPoint p = pin->GetPosition();
    // A 60 by 12 area above and left of the pin, which the tests expect the pin's label to cover;
    // with no hover it must hold no light pixel.
    const wxRect aboveThePin(DevicePixel(canvas, wxPoint(p.x - 60, p.y - 24)), wxSize(60, 12));
    ASSERT_FALSE(AnyPixelWhere(plainScreen, aboveThePin, IsLight));

    for (bool preview : {true, false})
    {
        SCOPED_TRACE(preview ? "preview" : "printing");
        const wxSize size = preview ? wxSize(1000, 750) : wxSize(2000, 1500);
        // Neither hovered nor highlighted, for the reference page.
        CanvasProbe(canvas).HoverPin() = nullptr;
        pin->SetHighlight(false);
        ProbePrintout plain(canvas, preview);
        // Page 1 holds both units, so the hovered pin is on it.
        const wxImage withoutHover = RenderPage(plain, kSmall, 1, size).image;

        // Now hovered and highlighted; the screen paint must show the label.
        CanvasProbe(canvas).HoverPin() = pin;
        pin->SetHighlight(true);
        EXPECT_TRUE(AnyPixelWhere(Render(canvas), aboveThePin, IsLight)) << "no label on the screen";
        ProbePrintout hovered(canvas, preview);
        const wxImage withHover = RenderPage(hovered, kSmall, 1, size).image;
        EXPECT_TRUE(withHover.IsOk() && withoutHover.IsOk());
        // Both bitmaps have the size of the device page, so the two images match byte for byte
        // only if hover changed nothing on the page.
        EXPECT_EQ(0, memcmp(withHover.GetData(), withoutHover.GetData(),
                            static_cast<size_t>(size.x) * size.y * 3))
            << "the hovered pin printed otherwise than a pin nobody points at";

        // The screen still shows it.
        EXPECT_TRUE(pin->IsHighlighted());
        EXPECT_TRUE(AnyPixelWhere(Render(canvas), aboveThePin, IsLight)) << "printing took the label away";
    }
    // Hover and highlight are cleared so later paints of this canvas start plain.
    CanvasProbe(canvas).HoverPin() = nullptr;
    pin->SetHighlight(false);
}

TEST_F(PrintTest, ACanvasWithoutAViewOnlyPreparesTheBackground)
{
    DrawingDocument* doc = NewDocument();
    // A canvas with no view, a child of the document's frame, 200 by 150.
    Canvas* orphan = new Canvas(nullptr, ViewOf(doc)->GetChildFrame(), wxPoint(0, 0), wxSize(200, 150), 0);
    wxBitmap bitmap(100, 100, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        // Solid mode and a black background, so the test can see what DrawForPrint changes and
        // that it paints nothing.
        dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
        // Offset (500, 500) and scale 3: neither may be kept by a canvas with no view.
        orphan->DrawForPrint(dc, wxPoint(500, 500), 3.0f);
        EXPECT_EQ(wxBRUSHSTYLE_TRANSPARENT, dc.GetBackgroundMode());
        EXPECT_EQ(*wxWHITE, dc.GetBackground().GetColour());
    }
    // Scale and offset keep their defaults.
    EXPECT_FLOAT_EQ(1.0f, CanvasProbe(orphan).PrintScale());
    EXPECT_EQ(wxPoint(0, 0), CanvasProbe(orphan).ScrollOffset());
    // The middle pixel stays black: the background brush is set but not used to clear.
    EXPECT_PIXEL(bitmap.ConvertToImage(), 50, 50, *wxBLACK);
    // Destroy rather than delete, as for any wxWidgets window.
    orphan->Destroy();
}

TEST_F(PrintTest, DrawingAPageShowsTheStateTextAfterwards)
{
    DrawingDocument* doc = NewDocument();
    Canvas* canvas = CanvasOf(doc);
    AddUnit(doc, 100, 100);
    // Text that drawing a page should replace.
    ShowStateText(CanvasProbe(canvas).Frame(), "stale");
    ASSERT_EQ("stale", StateText(canvas));
    ProbePrintout printout(canvas, true);
    RenderPage(printout, kSmall, 1, wxSize(100, 100));
    // The status update is only read after pumping events, so it may arrive queued.
    kvtest::PumpEvents();
    // A unit is in the graph but none is selected, so the no-unit text shows.
    EXPECT_EQ(wxString(kNoUnitStateText), StateText(canvas));
}

TEST_F(PrintTest, APrintoutWhoseCanvasWentDrawsOnlyItsHeading)
{
    DrawingDocument* doc = NewDocument();
    Canvas* canvas = CanvasOf(doc);
    AddUnit(doc, 100, 100);
    ProbePrintout printout(canvas, true);
    // Closing every document destroys the canvas, and the printout's canvas pointer goes to null
    // with it.
    CloseAll();
    EXPECT_EQ(nullptr, printout.GetCanvas());
    Prepare(printout, kSmall);
    // Without a canvas, the grid is a single page.
    EXPECT_EQ(1, AskPageInfo(printout).maxPage);
    // The unit would show on this page: only the heading may.
    const RenderedPage page = RenderPage(printout, kSmall, 1, wxSize(1000, 750));
    EXPECT_TRUE(page.printed);
    ExpectOnlyTheHeading(page.image);
}

// ---------------------------------------------------------------- page setup

TEST_F(PrintTest, PageSetupCopiesThePrintDataInAndTheDialogsDataBackWhateverTheAnswer)
{
    for (int answer : {wxID_OK, wxID_CANCEL})
    {
        SCOPED_TRACE(answer == wxID_OK ? "OK" : "cancel");
        // The print data and the page setup's own print data are set to differing copies, so the
        // dialog shows which one it was given.
        g_printData->SetNoCopies(3);
        g_printData->SetPaperId(wxPAPER_A4);
        g_pageSetupData->GetPrintData().SetNoCopies(1);
        g_pageSetupData->SetMarginTopLeft(wxPoint(15, 15));
        bool asked = false;
        // Answers the page setup dialog in place of a user, checking what it was given and
        // changing its margins and paper.
        kvtest::Dialogs().Push([&](wxDialog* dialog) {
            wxPageSetupDialogBase* setup = dynamic_cast<wxPageSetupDialogBase*>(dialog);
            EXPECT_NE(nullptr, setup);
            if (setup == nullptr)
                return static_cast<int>(wxID_CANCEL);
            asked = true;
            wxPageSetupDialogData& data = setup->GetPageSetupDialogData();
            EXPECT_EQ(3, data.GetPrintData().GetNoCopies()) << "the print data was not copied in";
            EXPECT_EQ(wxPoint(15, 15), data.GetMarginTopLeft()) << "the margins did not stay";
            data.SetMarginTopLeft(wxPoint(20, 25));
            data.GetPrintData().SetPaperId(wxPAPER_A3);
            return answer;
        });
        EXPECT_TRUE(SendToMainFrame(ID_PAGE_SETUP));
        ASSERT_TRUE(asked);
        // Whether the answer is OK or cancel, the dialog's paper and margins are copied back, and
        // the print data's copy count of 3 stays.
        EXPECT_EQ(wxPAPER_A3, g_printData->GetPaperId());
        EXPECT_EQ(3, g_printData->GetNoCopies());
        EXPECT_EQ(wxPoint(20, 25), g_pageSetupData->GetMarginTopLeft());
        EXPECT_EQ(wxPAPER_A3, g_pageSetupData->GetPrintData().GetPaperId());
    }
}

// ---------------------------------------------------------------- print

TEST_F(PrintTest, PrintRunsOnTheActiveCanvasAndKeepsTheDialogsChoicesOnlyOnSuccess)
{
    struct Case
    {
        // What the print runner reports.
        Frame::PrintOutcome outcome;
        // The message box text expected for this outcome.
        const char* message;  // null: no message
        // Copies kept afterwards: the runner's choice of 5 only on success, otherwise the 2 set
        // before.
        int copiesAfter;
    };
    const Case cases[] = {
        {Frame::PRINT_DONE, nullptr, 5},
        {Frame::PRINT_FAILED, "There was a problem printing.\nPerhaps your current printer is not set correctly?", 2},
        {Frame::PRINT_CANCELLED, "You canceled printing", 2},
    };
    DrawingDocument* doc = NewDocument();
    Canvas* canvas = CanvasOf(doc);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "outcome " << c.outcome);
        // Starts each case with no recorded dialogs and no queued answers.
        kvtest::Dialogs().Clear();
        g_printData->SetNoCopies(2);
        int runs = 0;
        // Stands in for the printer's run: it checks parent, title, canvas and the copies it was
        // given, then changes the copies as a user would in the dialog.
        Frame::UsePrintRunnerForTesting([&](wxPrinter& printer, wxWindow* parent, wxPrintout& printout) {
            ++runs;
            EXPECT_EQ(GetMainFrame(), parent);
            EXPECT_EQ("Kelvanor Editor", printout.GetTitle());
            CPrintout* ours = dynamic_cast<CPrintout*>(&printout);
            EXPECT_TRUE(ours != nullptr && ours->GetCanvas() == canvas);
            EXPECT_EQ(2, printer.GetPrintDialogData().GetPrintData().GetNoCopies());
            // What the user chose in the dialog.
            printer.GetPrintDialogData().GetPrintData().SetNoCopies(5);
            return c.outcome;
        });
        // A queued OK answers the message box of a failed or cancelled print; a successful print
        // shows none.
        if (c.message != nullptr)
            kvtest::Dialogs().PushResult(wxID_OK);
        EXPECT_TRUE(SendToMainFrame(ID_PRINT));
        EXPECT_EQ(1, runs);
        EXPECT_EQ(c.copiesAfter, g_printData->GetNoCopies());
        if (c.message == nullptr)
        {
            // A successful print shows no dialog.
            EXPECT_EQ(0u, kvtest::Dialogs().Count());
            continue;
        }
        ASSERT_EQ(1u, kvtest::Dialogs().Count());
        const kvtest::DialogRecord& box = kvtest::Dialogs().Records().front();
        EXPECT_EQ("message", box.kind);
        EXPECT_EQ(wxString("Printing"), box.caption);
        EXPECT_EQ(wxString::FromUTF8(c.message), box.message);
        // Only an OK button: no cancel or yes/no choice.
        EXPECT_TRUE(box.style & wxOK);
        EXPECT_FALSE(box.style & (wxCANCEL | wxYES_NO));
    }
}

// The printer's own run, as far as it goes without a user: its print
// dialog is answered by the test, and the print operation that the dialog
// would start does not run.
TEST_F(PrintTest, ThePrintersOwnRunKeepsTheDialogsChoicesOrReportsTheCancel)
{
    DrawingDocument* doc = NewDocument();
    AddUnit(doc, 100, 100);
    // No test runner is set here, so ID_PRINT goes to the default runner, restored by the last
    // TearDown.
    for (int answer : {wxID_OK, wxID_CANCEL})
    {
        SCOPED_TRACE(answer == wxID_OK ? "OK" : "cancel");
        kvtest::Dialogs().Clear();
        g_printData->SetNoCopies(2);
        bool asked = false;
        // Answers the print dialog and changes the copies, to see whether that choice is kept.
        kvtest::Dialogs().Push([&](wxDialog* dialog) {
            wxPrintDialogBase* print = dynamic_cast<wxPrintDialogBase*>(dialog);
            EXPECT_NE(nullptr, print);
            if (print == nullptr)
                return static_cast<int>(wxID_CANCEL);
            asked = true;
            EXPECT_EQ(2, print->GetPrintDialogData().GetPrintData().GetNoCopies()) << "not a copy of the settings";
            print->GetPrintDialogData().GetPrintData().SetNoCopies(6);
            return answer;
        });
        // A cancelled dialog is followed by a message box, which this queued OK answers.
        if (answer == wxID_CANCEL)
            kvtest::Dialogs().PushResult(wxID_OK);
        SendToMainFrame(ID_PRINT);
        ASSERT_TRUE(asked);
        EXPECT_EQ(answer == wxID_OK ? 6 : 2, g_printData->GetNoCopies());
        if (answer == wxID_OK)
        {
            // After OK only the print dialog was recorded.
            EXPECT_EQ(1u, kvtest::Dialogs().Count());
            continue;
        }
        ASSERT_EQ(2u, kvtest::Dialogs().Count());
        // The second record is the message box that reports the cancel.
        EXPECT_EQ(wxString("Printing"), kvtest::Dialogs().Records()[1].caption);
        EXPECT_EQ(wxString("You canceled printing"), kvtest::Dialogs().Records()[1].message);
    }
}

TEST_F(PrintTest, PrintAndPreviewWithoutADocumentWindowDoNothing)
{
    int runs = 0;
    // Counts runs; it must never be called without a document window.
    Frame::UsePrintRunnerForTesting([&](wxPrinter&, wxWindow*, wxPrintout&) {
        ++runs;
        return Frame::PRINT_DONE;
    });
    // No document is open, so the main frame has no active canvas.
    ASSERT_EQ(nullptr, GetMainFrame()->GetActiveCanvas());
    SendToMainFrame(ID_PRINT);
    SendToMainFrame(ID_PRINT_PREVIEW);
    // A preview frame would appear only after events are processed, so they are pumped before
    // looking.
    kvtest::PumpEvents();
    EXPECT_EQ(0, runs);
    EXPECT_TRUE(OpenPreviews().empty());
    EXPECT_EQ(0u, kvtest::Dialogs().Count());
}

// ---------------------------------------------------------------- preview

TEST_F(PrintTest, PreviewOpensAWindowOnTwoPrintoutsOfTheActiveCanvas)
{
    DrawingDocument* doc = NewDocument();
    Canvas* canvas = CanvasOf(doc);
    AddUnit(doc, 300, 200);
    EXPECT_TRUE(SendToMainFrame(ID_PRINT_PREVIEW));
    // A hundred rounds of events for the preview frame to be created and shown.
    kvtest::PumpEvents(100);
    EXPECT_EQ(0u, kvtest::Dialogs().Count());
    const std::vector<CPreviewFrame*> frames = OpenPreviews();
    ASSERT_EQ(1u, frames.size());
    CPreviewFrame* frame = frames.front();
    EXPECT_EQ(wxString("Print Preview"), frame->GetTitle());
    EXPECT_EQ(wxString("frame"), frame->GetName());
    EXPECT_EQ(GetMainFrame(), frame->GetParent());
    EXPECT_TRUE(frame->IsShown());

    wxPrintPreviewBase* preview = frame->GetPrintPreview();
    ASSERT_NE(nullptr, preview);
    CPrintout* shown = dynamic_cast<CPrintout*>(preview->GetPrintout());
    // The preview holds one printout to show and a second one to print from the preview window.
    CPrintout* printing = dynamic_cast<CPrintout*>(preview->GetPrintoutForPrinting());
    ASSERT_TRUE(shown != nullptr && printing != nullptr);
    EXPECT_NE(shown, printing);
    // Both print the active canvas under the same title.
    for (CPrintout* printout : {shown, printing})
    {
        EXPECT_EQ(canvas, printout->GetCanvas());
        EXPECT_EQ("Kelvanor Print", printout->GetTitle());
    }
    EXPECT_TRUE(shown->IsPreview());
    EXPECT_FALSE(printing->IsPreview());
    // The preview has drawn its first page, at the zoom alone.
    EXPECT_GT(shown->GetPreviewPageSize().x, 0);
    // The shown printout stays at 1.0 after HasPage, and the zoom is 1.0.
    EXPECT_FLOAT_EQ(1.0f, shown->GetScale());

    // Closing with force, then pumping, destroys the frame.
    frame->Close(true);
    kvtest::PumpEvents();
    EXPECT_TRUE(OpenPreviews().empty());
    // The main frame is enabled again once its preview is gone.
    EXPECT_TRUE(GetMainFrame()->IsEnabled());
    // The canvas outlives its preview: its close is unaffected.
    CloseAll();
}

TEST_F(PrintTest, ClosingTheDocumentWindowClosesItsPreview)
{
    DrawingDocument* doc = NewDocument();
    Canvas* canvas = CanvasOf(doc);
    AddUnit(doc, 300, 200);
    DrawingDocument* other = NewDocument();
    AddUnit(other, 300, 200);
    // The preview of the first document, the second one active.
    wxDynamicCast(ViewOf(doc)->GetChildFrame(), wxDocMDIChildFrame)->Activate();
    kvtest::PumpEvents(50);
    ASSERT_EQ(canvas, GetMainFrame()->GetActiveCanvas());
    SendToMainFrame(ID_PRINT_PREVIEW);
    kvtest::PumpEvents(100);
    ASSERT_EQ(1u, OpenPreviews().size());
    // A weak reference turns null when the frame is destroyed, so the test can check that without
    // touching freed memory.
    wxWeakRef<CPreviewFrame> frame(OpenPreviews().front());
    CPrintout* printing = dynamic_cast<CPrintout*>(frame->GetPrintPreview()->GetPrintoutForPrinting());
    ASSERT_NE(nullptr, printing);

    // Closing another document leaves the preview alone.
    other->Modify(false);
    EditorEnvironment::Manager()->CloseDocument(other, true);
    kvtest::PumpEvents(50);
    ASSERT_EQ(1u, OpenPreviews().size());
    // The preview's printout still points at the first canvas.
    EXPECT_EQ(canvas, printing->GetCanvas());

    doc->Modify(false);
    EditorEnvironment::Manager()->CloseDocument(doc, true);
    // Closing the document closes its preview at once: it is already out of the list before any
    // event is pumped.
    EXPECT_TRUE(OpenPreviews().empty()) << "the preview stays open on a freed canvas";
    kvtest::PumpEvents(100);
    // Destruction itself happens at idle time, after the pump.
    EXPECT_FALSE(frame) << "the preview window was not destroyed";
    EXPECT_TRUE(GetMainFrame()->IsEnabled());
}
