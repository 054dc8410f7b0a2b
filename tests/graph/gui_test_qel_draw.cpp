// Unit drawing, checked by the pixels of a memory bitmap inside shapes: the
// title strip by state, the body by type, the picture's place, the pin
// squares and the order of the selection outline.
#include "unit_fixture.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <wx/dcmemory.h>

using namespace unittest;

namespace
{

const wxColour kBackground(10, 20, 30);
const wxColour kRunning(124, 194, 66), kPaused(254, 190, 16), kStopped(238, 58, 66), kError(0, 0, 0);
const wxColour kSelection(0, 255, 0), kHighlight(136, 242, 251);

std::string Describe(const wxColour& c)
{
    return "(" + std::to_string(c.Red()) + "," + std::to_string(c.Green()) + "," + std::to_string(c.Blue()) + ")";
}

// A bitmap the test draws units into, then reads as an image.
class Picture
{
public:
    explicit Picture(int width = 320, int height = 240) : m_bitmap(width, height, 24) {}

    void Draw(CQel* qel)
    {
        wxMemoryDC dc(m_bitmap);
        dc.SetBackground(wxBrush(kBackground));
        dc.Clear();
        qel->Draw(dc);
        dc.SelectObject(wxNullBitmap);
        m_image = m_bitmap.ConvertToImage();
    }

    wxColour At(int x, int y) const
    {
        return wxColour(m_image.GetRed(x, y), m_image.GetGreen(x, y), m_image.GetBlue(x, y));
    }
    wxColour At(wxPoint p) const { return At(p.x, p.y); }

    const wxImage& Image() const { return m_image; }

private:
    wxBitmap m_bitmap;
    wxImage m_image;
};

#define EXPECT_PIXEL(picture, point, colour) \
    EXPECT_EQ(Describe((picture).At(point)), Describe(colour)) << "at " << (point).x << "," << (point).y

class QelDrawTest : public UnitFixture
{
protected:
    // Counts the picture's opaque pixels that the drawing does not show at
    // `corner`, in the picture's first `rows` rows (all when negative).
    static int PictureMismatches(const Picture& drawn, const wxImage& image, wxPoint corner, int rows = -1)
    {
        int mismatches = 0;
        const int height = rows < 0 ? image.GetHeight() : std::min(rows, image.GetHeight());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
            {
                if (image.HasMask() && image.GetRed(x, y) == image.GetMaskRed() &&
                    image.GetGreen(x, y) == image.GetMaskGreen() && image.GetBlue(x, y) == image.GetMaskBlue())
                    continue;
                const wxColour c = drawn.At(corner.x + x, corner.y + y);
                if (c.Red() != image.GetRed(x, y) || c.Green() != image.GetGreen(x, y) ||
                    c.Blue() != image.GetBlue(x, y))
                    ++mismatches;
            }
        return mismatches;
    }

    // The picture the engine gives the unit now.
    wxImage EngineImage(QEL_HANDLE unit)
    {
        const char* const* xpm = nullptr;
        EXPECT_GE(KVR_GetQelFrame(m_engine, unit, &xpm), 0);
        return xpm ? wxImage(xpm) : wxImage();
    }
};

TEST_F(QelDrawTest, TitleStripShowsTheEngineState)
{
    const struct
    {
        const char* what;
        std::function<void(KVR_HANDLE, QEL_HANDLE)> act;
        wxColour colour;
    } cases[] = {
        {"new unit is stopped", [](KVR_HANDLE, QEL_HANDLE) {}, kStopped},
        {"running", [](KVR_HANDLE e, QEL_HANDLE u) { EXPECT_GE(KVR_StartQel(e, u), 0); }, kRunning},
        {"paused",
         [](KVR_HANDLE e, QEL_HANDLE u) {
             EXPECT_GE(KVR_StartQel(e, u), 0);
             EXPECT_GE(KVR_PauseQel(e, u), 0);
         },
         kPaused},
        {"state unreadable", [](KVR_HANDLE, QEL_HANDLE) { kvrt::ArmFailure("KVR_GetQelState", KVR_E_FAIL, 0, -1); },
         kError},
    };
    kvrt::SetManualScheduling(true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CQel* qel = MakeQel(PinSetup{"0:in;1:out"}, 60, 50);
        c.act(m_engine, qel->GetUnit());
        Picture picture;
        picture.Draw(qel);
        kvrt::DisarmAll();
        const wxRect title = qel->GetTitleRect();
        ASSERT_EQ(title, wxRect(60, 47, qel->GetBodyRect().width, 4));
        // The two rows inside the black outline of the strip.
        EXPECT_PIXEL(picture, wxPoint(title.x + title.width / 2, 48), c.colour);
        EXPECT_PIXEL(picture, wxPoint(title.x + title.width / 2, 49), c.colour);
        EXPECT_PIXEL(picture, wxPoint(title.x + title.width / 2, 47), *wxBLACK);
        EXPECT_PIXEL(picture, wxPoint(title.x + title.width / 2, 46), kBackground);
        KVR_StopQel(m_engine, qel->GetUnit());
    }
    EXPECT_EQ(kvtest::Dialogs().Count(), 0u);
}

TEST_F(QelDrawTest, BodyShowsTheTypeColourInsideABlackOutline)
{
    const struct
    {
        int type;
        wxColour colour;
    } cases[] = {
        {1, wxColour(255, 158, 0)}, {2, wxColour(206, 207, 255)}, {3, wxColour(255, 199, 148)},
        {4, wxColour(0, 199, 255)}, {5, wxColour(156, 207, 0)},   {6, wxColour(49, 207, 206)},
        {7, wxColour(255, 255, 255)}, {0, wxColour(255, 255, 255)}, {8, wxColour(255, 255, 255)},
        {-1, wxColour(255, 255, 255)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        PinSetup setup{""};
        setup.type = c.type;
        CQel* qel = MakeQel(setup, 60, 50);
        EXPECT_EQ(qel->GetType(), c.type);
        Picture picture;
        picture.Draw(qel);
        const wxRect body = qel->GetBodyRect();
        EXPECT_PIXEL(picture, wxPoint(body.x + body.width / 2, body.y + body.height / 2), c.colour);
        EXPECT_PIXEL(picture, wxPoint(body.x + 1, body.y + body.height - 2), c.colour);
        EXPECT_PIXEL(picture, wxPoint(body.x, body.y + body.height / 2), *wxBLACK);
        EXPECT_PIXEL(picture, wxPoint(body.x + body.width - 1, body.y + body.height / 2), *wxBLACK);
        EXPECT_PIXEL(picture, wxPoint(body.x + body.width / 2, body.y + body.height - 1), *wxBLACK);
        EXPECT_PIXEL(picture, wxPoint(body.x + body.width, body.y + body.height / 2), kBackground);
        DestroyQel(qel);
    }
}

TEST_F(QelDrawTest, PictureGoesBesideThePinColumnsOrInTheMiddle)
{
    const struct
    {
        const char* pins;
        const char* picture;
        // left of the picture: 'i' X + L + 4, 'o' X + 3, 'm' centred
        char place;
    } cases[] = {
        {"0:a;0:b", "small", 'i'}, {"1:a", "small", 'o'},  {"0:a;1:b", "large", 'm'},
        {"", "large", 'm'},        {"0:a;1:b;1:c;1:d", "small", 'm'},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.pins) + " " + c.picture);
        CQel* qel = MakeQel(PinSetup{c.pins, c.picture}, 60, 50);
        Picture picture;
        picture.Draw(qel);
        const wxImage image = EngineImage(qel->GetUnit());
        ASSERT_TRUE(image.IsOk());
        const wxRect body = qel->GetBodyRect();
        const int L = qel->GetLabelWidth();
        int px = body.x + body.width / 2 - image.GetWidth() / 2;
        if (c.place == 'i')
            px = body.x + L + 4;
        else if (c.place == 'o')
            px = body.x + 3;
        const wxPoint corner(px, body.y + body.height / 2 - image.GetHeight() / 2);
        EXPECT_EQ(PictureMismatches(picture, image, corner), 0);
        // One pixel off shows: the check can tell places apart.
        EXPECT_GT(PictureMismatches(picture, image, corner + wxPoint(1, 0)), 0);
        EXPECT_GT(PictureMismatches(picture, image, corner + wxPoint(0, 1)), 0);
        DestroyQel(qel);
    }
}

TEST_F(QelDrawTest, ChangedPictureIsDrawnAndRepaintsGiveTheSamePixels)
{
    // No pins: nothing but the name is drawn over a picture that outgrows
    // its body.
    QEL_HANDLE unit = AddUnit(PinSetup{"", "small"});
    CQel* qel = MakeQel(unit, 60, 50);
    Picture first, second;
    first.Draw(qel);
    second.Draw(qel);
    EXPECT_EQ(0, memcmp(first.Image().GetData(), second.Image().GetData(), 320 * 240 * 3));

    // A new picture replaces the converted one at once; the body keeps the
    // old layout until the pins are read again.
    const wxRect body = qel->GetBodyRect();
    Configure(unit, PinSetup{"", "large"});
    qel->UpdateFrameBitmap();
    Picture third;
    third.Draw(qel);
    EXPECT_EQ(qel->GetBodyRect(), body);
    const wxImage image = EngineImage(unit);
    ASSERT_EQ(image.GetWidth(), 48);
    const wxPoint corner(body.x + body.width / 2 - 24, body.y + body.height / 2 - 16);
    const int aboveName = body.y + body.height + 1 - corner.y;
    ASSERT_GT(aboveName, 16);
    EXPECT_EQ(PictureMismatches(third, image, corner, aboveName), 0);
    EXPECT_GT(PictureMismatches(third, image, corner + wxPoint(1, 0), aboveName), 0);
}

TEST_F(QelDrawTest, PinSquaresAreWhiteWithABlackBorder)
{
    CQel* qel = MakeQel(PinSetup{"0:in;1:out"}, 60, 50);
    Picture picture;
    picture.Draw(qel);
    for (CNode* node : qel->GetPinNodes())
    {
        const wxPoint p = node->GetPosition();
        EXPECT_PIXEL(picture, p, *wxWHITE);
        EXPECT_PIXEL(picture, p + wxPoint(-3, -3), *wxWHITE);
        EXPECT_PIXEL(picture, p + wxPoint(-4, 0), *wxBLACK);
        EXPECT_PIXEL(picture, p + wxPoint(3, 0), *wxBLACK);
        EXPECT_PIXEL(picture, p + wxPoint(0, -4), *wxBLACK);
        EXPECT_PIXEL(picture, p + wxPoint(0, 3), *wxBLACK);
    }
}

// Where shapes overlap, the drawing order shows: a selected unit's outline
// hides the output square's left border, yet a hovered pin's highlight must
// still show on top of the outline.
TEST_F(QelDrawTest, SelectionOutlineLiesOverPinSquaresAndUnderPinHighlights)
{
    for (int selected = 0; selected < 2; ++selected)
    {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        CQel* qel = MakeQel(PinSetup{"0:in;1:out"}, 60, 50);
        qel->SetSelected(selected);
        Picture picture;
        picture.Draw(qel);
        const wxRect body = qel->GetBodyRect();
        const int right = body.x + body.width - 1, bottom = body.y + body.height - 1;
        const wxColour edge = selected ? kSelection : *wxBLACK;
        // The four sides, from the title strip's top row down.
        EXPECT_PIXEL(picture, wxPoint(body.x + body.width / 2, body.y - 3), edge);
        EXPECT_PIXEL(picture, wxPoint(body.x, body.y - 1), edge);
        EXPECT_PIXEL(picture, wxPoint(right, body.y + 5), edge);
        EXPECT_PIXEL(picture, wxPoint(body.x + body.width / 2, bottom), edge);
        // Over both pin squares' borders on the body's edges.
        CNode* in = qel->GetPinNodes().front();
        CNode* out = qel->GetPinNodes().back();
        ASSERT_EQ(out->GetPosition().x, right + 4);
        EXPECT_PIXEL(picture, wxPoint(right, out->GetPosition().y), edge);
        EXPECT_PIXEL(picture, wxPoint(body.x, in->GetPosition().y), edge);

        // The highlight of the pin under the pointer is drawn over it.
        out->SetHighlight(true);
        picture.Draw(qel);
        EXPECT_PIXEL(picture, wxPoint(right, out->GetPosition().y - 7), kHighlight);
        EXPECT_PIXEL(picture, wxPoint(right, out->GetPosition().y), edge);
        out->SetHighlight(false);
        DestroyQel(qel);
    }
}

TEST_F(QelDrawTest, DrawLeavesTheContextAsItFoundIt)
{
    CQel* qel = MakeQel(PinSetup{"0:in;1:out"}, 60, 50);
    qel->SetSelected(true);
    wxBitmap bitmap(200, 200);
    for (int mode : {wxBRUSHSTYLE_SOLID, wxBRUSHSTYLE_TRANSPARENT})
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackgroundMode(mode);
        dc.SetTextForeground(*wxRED);
        qel->Draw(dc);
        EXPECT_EQ(dc.GetBackgroundMode(), mode);
        EXPECT_EQ(dc.GetTextForeground(), *wxBLACK);
        EXPECT_FALSE(dc.GetPen().IsOk());
        EXPECT_FALSE(dc.GetBrush().IsOk());
    }
}

}  // namespace
