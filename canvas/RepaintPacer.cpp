/*
 * Painted records each paint's end and cost, which TurnEnded weighs.
 */
#include "RepaintPacer.h"

void RepaintPacer::Painted(Clock::time_point start, Clock::time_point end)
{
    m_lastPaintEnd = end;
    m_lastPaintCost = end - start;
    m_owed = false;
}

bool RepaintPacer::TurnEnded(Clock::time_point now, bool changed, bool more)
{
    m_owed = m_owed || changed;
    if (!m_owed)
        return false;
    // Example: the last paint took 10 ms and, 4 ms later with more queued, the repaint waits.
    if (more && now - m_lastPaintEnd < m_lastPaintCost)
        return false;
    m_owed = false;
    return true;
}
