// Drawing of a unit: title strip by state, body by type, picture, name, pin
// squares, selection outline, pin numbers and the pin nodes' own drawing.
#include "CQel.h"

#include "CNode.h"
#include "CQelPicture.h"
#include "Globals.h"
#include "TextPainter.h"

#include <vector>
#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/pen.h>

namespace
{

const wxColour kSelectionColour(0, 255, 0, wxALPHA_OPAQUE);

// Text widths the layout and the pin numbers depend on, measured once per
// font on a memory DC of our own: never on the DC being drawn, so a printer's
// metrics cannot change the layout the screen made, and an ordinary repaint
// measures no text at all.
class UnitTextMetrics
{
public:
    // Width of "00" in g_qelNameFont.
    int LabelWidth()
    {
        if (!m_labelValid || !(m_labelFont == g_qelNameFont))
        {
            m_labelFont = g_qelNameFont;
            m_labelWidth = Measure(m_labelFont, "00");
            m_labelValid = true;
        }
        return m_labelWidth;
    }

    // The pin number `index` in decimal and its width in g_pinNumberFont.
    const wxString& NumberText(size_t index, int* width)
    {
        if (!(m_numberFont == g_pinNumberFont))
        {
            m_numberFont = g_pinNumberFont;
            m_numbers.clear();
        }
        while (m_numbers.size() <= index)
        {
            wxString text = wxString::Format("%u", static_cast<unsigned>(m_numbers.size()));
            m_numbers.push_back(Number{text, Measure(m_numberFont, text)});
        }
        *width = m_numbers[index].width;
        return m_numbers[index].text;
    }

private:
    struct Number
    {
        wxString text;
        int width;
    };

    static int Measure(const wxFont& font, const wxString& text)
    {
        wxBitmap bitmap(1, 1);
        wxMemoryDC dc(bitmap);
        if (font.IsOk())
            dc.SetFont(font);
        wxCoord width = 0, height = 0;
        dc.GetTextExtent(text, &width, &height);
        return width;
    }

    bool m_labelValid = false;
    wxFont m_labelFont;
    int m_labelWidth = 0;
    wxFont m_numberFont;
    std::vector<Number> m_numbers;
};

// Drawing runs on the GUI thread only.
UnitTextMetrics& Metrics()
{
    static UnitTextMetrics metrics;
    return metrics;
}

void SelectFont(wxDC& dc, const wxFont& font)
{
    if (font.IsOk())
        dc.SetFont(font);
}

}  // namespace

void CQel::UpdateLayout()
{
    KvLock lock(m_lock);
    m_bodyPos = m_bodyRect.GetPosition();
    m_titlePos = m_titleRect.GetPosition();
    if (m_layoutValid)
        return;
    m_labelWidth = Metrics().LabelWidth();
    Layout();
    m_layoutValid = true;
}

void CQel::Draw(wxDC& dc)
{
    // A failed state query leaves no state to show: the error colour says
    // that the unit could not be read rather than claiming it runs.
    int32_t state = QEL_STATE_ERROR;
    if (KVR_GetQelState(m_engine, m_unit, &state) < 0)
        state = QEL_STATE_ERROR;
    DrawInState(dc, state);
}

void CQel::DrawInState(wxDC& dc, int32_t state)
{
    KvLock lock(m_lock);
    if (!m_layoutValid)
        SelectFont(dc, g_qelNameFont);
    UpdateLayout();

    DrawBoxes(dc, state);
    DrawPicture(dc);
    const int backgroundMode = dc.GetBackgroundMode();
    DrawNameText(dc);
    for (CNode* node : m_pinNodes)
        node->DrawHandle(dc);
    DrawSelection(dc);
    DrawPinNumbers(dc);
    for (CNode* node : m_pinNodes)
        node->Draw(dc);

    // The pin number font stays selected and the text colour is black, as
    // if each text had been drawn through the DC's own font and colour.
    if (g_pinNumberFont.IsOk() && dc.GetFont().GetRefData() != g_pinNumberFont.GetRefData())
        dc.SetFont(g_pinNumberFont);
    if (dc.GetTextForeground() != *wxBLACK)
        dc.SetTextForeground(*wxBLACK);
    dc.SetPen(wxNullPen);
    dc.SetBrush(wxNullBrush);
    dc.SetBackgroundMode(backgroundMode);
}

void CQel::DrawBoxes(wxDC& dc, int32_t state)
{
    dc.SetBrush(*wxTheBrushList->FindOrCreateBrush(GetStateColor(state), wxBRUSHSTYLE_SOLID));
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawRectangle(m_titleRect);

    dc.SetBrush(*wxTheBrushList->FindOrCreateBrush(GetTypeColor(m_type), wxBRUSHSTYLE_SOLID));
    dc.DrawRectangle(m_bodyRect);
    dc.SetPen(wxNullPen);
    dc.SetBrush(wxNullBrush);
}

void CQel::DrawPicture(wxDC& dc)
{
    if (m_picture == nullptr)
        return;

    const int32_t x = m_bodyPos.x, y = m_bodyPos.y;
    const int32_t width = m_bodySize.x, height = m_bodySize.y;
    int32_t px;
    if (m_inputCount > 0 && m_outputCount == 0)
        px = x + m_labelWidth + 4;
    else if (m_outputCount > 0 && m_inputCount == 0)
        px = x + 3;
    else
        px = x + width / 2 - m_pictureWidth / 2;
    const int32_t py = y + height / 2 - m_pictureHeight / 2;
    dc.DrawBitmap(m_picture->GetBitmap(), px, py, false);
}

void CQel::DrawNameText(wxDC& dc)
{
    const int mode = dc.GetBackgroundMode();
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    // Below the body, on the canvas colour.
    TextPainter::DrawText(dc, m_nameText, m_bodyPos.x, m_bodyPos.y + m_bodySize.y + 1, g_qelNameFont,
                          OnCanvasColour(*wxLIGHT_GREY));
    dc.SetBackgroundMode(mode);
}

void CQel::DrawPinNumbers(wxDC& dc)
{
    size_t index = 0;
    for (CNode* node : m_pinNodes)
    {
        int textWidth = 0;
        const wxString& text = Metrics().NumberText(index++, &textWidth);
        const int32_t y = node->GetPosition().y - 6;
        const int32_t x = IsInputNode(node) ? m_bodyPos.x + 3 : m_bodyRect.x + m_bodyRect.width - textWidth - 4;
        TextPainter::DrawText(dc, text, x, y, g_pinNumberFont, *wxWHITE);
    }
}

// A node whose pin a failed re-read dropped from the tables still has the
// type its pin's direction gave it: its number goes on that side.
bool CQel::IsInputNode(CNode* node) const
{
    auto entry = m_pinDirections.find(node->GetPin());
    if (entry != m_pinDirections.end())
        return entry->second == 0;
    return node->GetType() == NODE_TYPE_INPUT;
}

void CQel::DrawSelection(wxDC& dc)
{
    if (!m_selected)
        return;
    dc.SetPen(*wxThePenList->FindOrCreatePen(kSelectionColour, 1, wxPENSTYLE_SOLID));
    const int32_t left = m_bodyPos.x;
    const int32_t top = m_titlePos.y;
    const int32_t right = m_bodyRect.x + m_bodyRect.width - 1;
    const int32_t bottom = m_bodyRect.y + m_bodyRect.height - 1;
    dc.DrawLine(left, top, right, top);
    dc.DrawLine(right, top, right, bottom);
    dc.DrawLine(right, bottom, left, bottom);
    dc.DrawLine(left, bottom, left, top);
    dc.SetPen(wxNullPen);
}
