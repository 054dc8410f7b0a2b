#include "CNode.h"

#include "CNodeManager.h"
#include "CQelColor.h"
#include "CQelLine.h"
#include "Globals.h"
#include "StringConv.h"

#include "../engine/kvr.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <wx/app.h>
#include <wx/brush.h>
#include <wx/dc.h>

wxPen g_pinHighlightPen(wxColour(136, 242, 251), 2, wxPENSTYLE_SHORT_DASH);
wxFont g_pinLabelFont;

namespace
{

const int kLabelRise = 24;            // the label sits this far above the pin
const int kHighlightHalf = 7;         // half side of the dashed square
const int kHandleHalf = 4;            // half side of the drawn handle square
const int kReach = 4;                 // hit and connect reach on each axis
const char* const kUndefinedName = "Undefined Pin Name";

std::atomic<bool> s_labelFontBuilt(false);
std::mutex s_labelFontMutex;

const wxBrush& LabelBackgroundBrush()
{
    // The canvas background, so that the label box hides what lies below.
    return *wxTheBrushList->FindOrCreateBrush(wxColour(101, 148, 201), wxBRUSHSTYLE_SOLID);
}

}  // namespace

void CNode::EnsureLabelFont()
{
    if (s_labelFontBuilt.load(std::memory_order_acquire))
        return;
    // Without a running toolkit the font cannot exist yet; nothing is drawn
    // then either, and the first node made afterwards builds it.
    // (wxTheApp casts to the GUI application class: ask the base instead.)
    const wxAppConsole* app = wxAppConsole::GetInstance();
    if (!app || !app->IsGUI())
        return;
    std::lock_guard<std::mutex> guard(s_labelFontMutex);
    if (s_labelFontBuilt.load(std::memory_order_relaxed))
        return;
    g_pinLabelFont = wxFont(wxSize(8, 12), wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                            "Courier New", wxFONTENCODING_DEFAULT);
    s_labelFontBuilt.store(true, std::memory_order_release);
}

CNode::CNode(wxPoint position, int type, IQelPin* pin, std::string name)
    : m_type(type),
      m_pin(pin),
      m_owner(nullptr),
      m_linkEnd(false),
      m_highlight(false),
      m_direction(0),
      m_counter(0),
      m_labelOffset(0),
      m_labelWidthFactor(0)
{
    EnsureLabelFont();
    m_pos[0] = position.x;
    m_pos[1] = position.y;
    PositionChanged();
    if (m_pin)
    {
        int32_t direction = 0;
        m_pin->GetDirection(&direction);
        m_direction = direction;
        m_labelOffset = direction == 0 ? -6 : 6;
        m_labelWidthFactor = direction == 0 ? -1 : 0;
    }
    // Most nodes (a link's points and handles) have no name: they share one
    // default label in place of a copy each.
    if (!name.empty())
        m_label = " " + name + " ";
}

const std::string& CNode::GetLabel() const
{
    static const std::string undefinedLabel = " " + std::string(kUndefinedName) + " ";
    return m_label.empty() ? undefinedLabel : m_label;
}

CNode::~CNode()
{
    m_label.clear();
}

void CNode::PositionChanged()
{
    // The registry keeps copies of where pin nodes and link ends stand.
    if (m_pin || m_linkEnd)
        CNodeManager::NodeChanged(this);
    if (m_link)
        m_link->OnNodeMoved();
}

void CNode::DrawHandle(wxDC& dc)
{
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawRectangle(m_pos[0] - kHandleHalf, m_pos[1] - kHandleHalf, 2 * kHandleHalf, 2 * kHandleHalf);
    dc.SetPen(wxNullPen);
    dc.SetBrush(wxNullBrush);
}

void CNode::Draw(wxDC& dc)
{
    if (!m_pin)
        return;
    EnsureLabelFont();
    const int x = m_pos[0];
    const int y = m_pos[1];
    if (m_highlight)
    {
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(g_pinHighlightPen);
        dc.DrawRectangle(x - kHighlightHalf, y - kHighlightHalf, 2 * kHighlightHalf, 2 * kHighlightHalf);

        dc.SetFont(g_pinLabelFont);
        dc.SetTextForeground(CQelColor::OnCanvasTextColour());
        const wxString label = WxFromStd(GetLabel());
        wxCoord w = 0, h = 0;
        dc.GetTextExtent(label, &w, &h);
        dc.SetBrush(LabelBackgroundBrush());
        dc.SetPen(*wxBLACK_PEN);
        const int lx = x + m_labelOffset + m_labelWidthFactor * w;
        dc.DrawRectangle(lx, y - kLabelRise, w, h);
        dc.DrawText(label, lx, y - kLabelRise);
        dc.SetTextForeground(*wxBLACK);

        int32_t state = 0;
        m_pin->GetState(&state);
        if (!g_showAllTxRx && state == QEL_PIN_CONNECTED)
            DrawCounter(dc);
        dc.SetBrush(wxNullBrush);
    }
    if (g_showAllTxRx)
    {
        int32_t state = 0;
        m_pin->GetState(&state);
        if (state == QEL_PIN_CONNECTED)
            DrawCounter(dc);
    }
}

void CNode::DrawCounter(wxDC& dc)
{
    std::ostringstream text;
    text << m_counter;
    const wxString counter(text.str());
    dc.SetFont(g_pinLabelFont);
    dc.SetTextForeground(*wxBLACK);
    wxCoord w = 0, h = 0;
    dc.GetTextExtent(counter, &w, &h);
    const int tx = m_pos[0] + m_labelOffset + m_labelWidthFactor * w;
    const int ty = static_cast<int>(m_pos[1] - 0.75 * h);
    dc.DrawText(counter, tx, ty);
}

void CNode::SetHighlight(bool highlight)
{
    m_highlight = highlight;
}

bool CNode::IsHighlighted()
{
    return m_highlight;
}

const int32_t* CNode::GetPositionPtr()
{
    return m_pos;
}

wxPoint CNode::GetPosition()
{
    return wxPoint(m_pos[0], m_pos[1]);
}

void CNode::SetPosition(int x, int y)
{
    m_pos[0] = x;
    m_pos[1] = y;
    PositionChanged();
}

void CNode::SetPosition(wxPoint point)
{
    SetPosition(point.x, point.y);
}

wxRect CNode::GetBoundingRect()
{
    // The 5 by 5 hit region follows from the position alone; it is not kept,
    // so that a node stays within two cache lines (a pool block of 128
    // bytes) and a whole-graph pass reads and writes one line of each.
    return wxRect(m_pos[0] - 2, m_pos[1] - 2, 5, 5);
}

IQelPin* CNode::GetPin()
{
    return m_pin;
}

void CNode::MoveTo(wxPoint point)
{
    SetPosition(point.x, point.y);
}

void CNode::MoveBy(int dx, int dy)
{
    SetPosition(m_pos[0] + dx, m_pos[1] + dy);
}

bool CNode::CanConnect(CNode& other)
{
    // Exactly one of the two must stand for a pin, and both must belong to
    // the same document.
    if (HasPin() == other.HasPin())
        return false;
    if (GetOwner() != other.GetOwner())
        return false;
    const wxPoint p = other.GetPosition();
    return std::abs(static_cast<int64_t>(p.x) - m_pos[0]) <= kReach &&
           std::abs(static_cast<int64_t>(p.y) - m_pos[1]) <= kReach;
}

bool CNode::HitTest(wxPoint point)
{
    // Two 5 by 5 squares overlap: plain comparisons, no region operation.
    return std::abs(static_cast<int64_t>(point.x) - m_pos[0]) <= kReach &&
           std::abs(static_cast<int64_t>(point.y) - m_pos[1]) <= kReach;
}

bool CNode::HasPin()
{
    return m_pin != nullptr;
}

void CNode::SetType(int type)
{
    m_type = type;
    if (m_pin || m_linkEnd)
        CNodeManager::NodeChanged(this);
}

void CNode::SetOwner(const void* owner)
{
    m_owner = owner;
    if (m_pin || m_linkEnd)
        CNodeManager::NodeChanged(this);
}

int CNode::GetType()
{
    return m_type;
}

void CNode::SetLinkEnd()
{
    if (m_linkEnd)
        return;
    m_linkEnd = true;
    CNodeManager::NodeMarkedLinkEnd(this);
}

bool CNode::IsLinkEnd()
{
    return m_linkEnd;
}

void CNode::UpdateCounter()
{
    if (!m_pin)
        return;
    uint64_t bytes = 0;
    m_pin->GetByteCount(&bytes);
    m_counter = bytes;
}
