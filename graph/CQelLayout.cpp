// Unit geometry: body and title sizes from the pin counts, label width and
// picture, and the placement of one node per pin along the body's sides.
#include "CQel.h"

#include "CNode.h"
#include "CNodeManager.h"

#include <algorithm>

namespace
{

// Label width ComputeLayout uses when no device context is at hand.
const int32_t kDefaultLabelWidth = 8;

}  // namespace

void CQel::ComputeLayout()
{
    m_labelWidth = kDefaultLabelWidth;
    Layout();
}

void CQel::Layout()
{
    m_bodyPos = m_bodyRect.GetPosition();
    const int32_t x = m_bodyPos.x;
    const int32_t y = m_bodyPos.y;
    const int32_t labelColumn = m_labelWidth + 3;

    int32_t width = (m_inputCount > 0 ? labelColumn : 0) + (m_outputCount > 0 ? labelColumn : 0) +
                    std::max<int32_t>(m_pictureWidth + 4, 8);
    int32_t height = std::max<int32_t>(m_inputCount, m_outputCount) * 16 + 8;
    height = std::max<int32_t>({height, m_pictureHeight + 4, 16});
    width = std::max(width, labelColumn);

    PlacePins(NODE_TYPE_INPUT, m_inputCount, x - 3, height);
    PlacePins(NODE_TYPE_OUTPUT, m_outputCount, x + width + 3, height);

    m_bodySize = wxSize(width, height);
    m_bodyRect = wxRect(x, y, width, height);
    m_titlePos = wxPoint(x, y - 3);
    m_titleSize = wxSize(width, 4);
    m_titleRect = wxRect(x, y - 3, width, 4);
    DrawingChanged();
}

// Spreads a side's pins evenly down the body, whatever their number; the
// node goes where its square's centre will be drawn.
void CQel::PlacePins(int32_t direction, uint16_t count, int32_t x, int32_t height)
{
    if (count == 0)
        return;
    const int32_t gap = static_cast<uint16_t>((height - 8 * count) / (count + 1));
    int32_t slot = 0;
    for (IQelPin* pin : m_pins)
    {
        auto entry = m_pinDirections.find(pin);
        if (entry == m_pinDirections.end() || entry->second != direction)
            continue;
        PlacePinNode(pin, direction, wxPoint(x, m_bodyPos.y + gap + 4 + slot * (gap + 8)));
        ++slot;
    }
}

void CQel::PlacePinNode(IQelPin* pin, int32_t direction, wxPoint position)
{
    CNodeManager* registry = CNodeManager::Instance();
    if (CNode* node = FindPinNode(pin))
    {
        registry->MoveNode(node, position);
        return;
    }
    auto name = m_pinNames.find(pin);
    CNode* node = new CNode(position, direction, pin, name != m_pinNames.end() ? name->second : std::string());
    // The registry attaches link ends only to pins of their own document,
    // so the owner must be known before the node can be found.
    node->SetOwner(m_engine);
    node->SetUnit(this);
    m_pinNodes.push_back(node);
    registry->Register(node);
}
