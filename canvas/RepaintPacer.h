// When a long drain of engine notifications repaints. Each turn of the drain
// may change what is drawn, but a paint of a large graph costs far more than
// a turn: one paint a turn would make the drain cost its number of turns
// times the graph's size. Between turns a repaint waits until the canvas has
// been idle for as long as its last paint took, so that painting takes about
// half of the time at most; the turn that empties the queue always repaints
// what is owed, so the last state is always shown. Pure logic, no window.
#ifndef KELVANOR_CANVAS_REPAINTPACER_H
#define KELVANOR_CANVAS_REPAINTPACER_H

#include <chrono>

class RepaintPacer
{
public:
    typedef std::chrono::steady_clock Clock;

    // A paint from `start` to `end`; whatever was owed is drawn by it.
    void Painted(Clock::time_point start, Clock::time_point end);

    // A turn that changed what may be drawn ends at `now`; `more` when
    // notifications still wait. True when the canvas is to repaint now.
    bool TurnEnded(Clock::time_point now, bool changed, bool more);

private:
    Clock::time_point m_lastPaintEnd{};
    Clock::duration m_lastPaintCost{};
    bool m_owed = false;
};

#endif
