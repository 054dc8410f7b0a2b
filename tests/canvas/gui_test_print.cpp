#include "canvas_fixture.h"
#include "canvas/CPrintout.h"
#include <wx/cmndata.h>

KV_CANVAS_TEST_APP()

using namespace canvastest;

namespace {
class PrintTest : public CanvasFixture {};
}

TEST_F(PrintTest, Explore)
{
    DrawingDocument* doc = NewDocument();
    Canvas* canvas = CanvasOf(doc);
    CQel* a = AddUnit(doc, 1900, 900);
    Render(canvas);
    printf("extent %d %d body %d %d %d %d\n", canvas->GetGraphExtent().x, canvas->GetGraphExtent().y,
      a->GetBodyRect().x, a->GetBodyRect().y, a->GetBodyRect().width, a->GetBodyRect().height);
    for (int preview = 0; preview < 2; ++preview)
    for (int page = 1; page <= 4; ++page) {
        CPrintout p(canvas, "x");
        p.SetPPIScreen(96, 96); p.SetPPIPrinter(600, 600); p.SetPageSizePixels(7016, 4960);
        p.SetPageSizeMM(297, 210); p.SetPaperRectPixels(wxRect(0, 0, 7016, 4960));
        wxBitmap bmp(preview ? 1122 : 7016, preview ? 793 : 4960, 24);
        wxMemoryDC dc(bmp);
        p.SetDC(&dc);
        int a1,b,c,d; p.GetPageInfo(&a1,&b,&c,&d);
        p.HasPage(page);
        if (preview) p.SetPreview(reinterpret_cast<wxPrintPreview*>(1));
        p.OnPrintPage(page);
        wxPoint lo = dc.GetLogicalOrigin(), dev = dc.GetDeviceOrigin();
        double sx, sy; dc.GetUserScale(&sx, &sy);
        printf("prev %d page %d pages %d scale %f lo %d %d dev %d %d us %f  g(0)->%d  g(1900)->%d, g(900)y->%d\n", preview, page, b, p.GetScale(), lo.x, lo.y, dev.x, dev.y, sx,
           dc.LogicalToDeviceX(0), dc.LogicalToDeviceX(1900), dc.LogicalToDeviceY(900));
        if (preview) p.SetPreview(nullptr);
        p.SetDC(nullptr);
    }
}
