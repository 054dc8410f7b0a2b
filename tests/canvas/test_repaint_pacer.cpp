// Without a display: when a drain of notifications repaints. Between turns
// a repaint waits until the canvas has been idle for as long as its last
// paint took; the turn that empties the queue draws whatever is owed; a
// paint pays what was owed.
#include "canvas/RepaintPacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

typedef RepaintPacer::Clock Clock;
typedef std::chrono::milliseconds Ms;

// One turn: when it ends after the end of the last paint, whether it changed
// what may be drawn, whether notifications still wait, and the answer.
struct Turn
{
    int atMs;
    bool changed;
    bool more;
    bool repaint;
};

TEST(RepaintPacerTest, TurnsAfterACostlyPaintRepaintOnceTheCanvasWasIdleAsLong)
{
    const struct
    {
        const char* what;
        std::vector<Turn> turns;
    } cases[] = {
        {"no change, nothing owed", {{0, false, false, false}, {500, false, true, false}}},
        {"too soon while more wait", {{10, true, true, false}, {99, true, true, false}}},
        {"idle as long as the paint took", {{100, true, true, true}}},
        {"the repaint is owed until it is due", {{10, true, true, false}, {150, false, true, true}}},
        {"the last turn repaints at once", {{1, true, false, true}}},
        {"the last turn pays what was owed", {{10, true, true, false}, {20, false, false, true}}},
        {"once paid, nothing is owed", {{100, true, true, true}, {200, false, false, false}}},
    };
    for (const auto& c : cases)
    {
        RepaintPacer pacer;
        const Clock::time_point start = Clock::now();
        const Clock::time_point end = start + Ms(100);
        pacer.Painted(start, end);
        for (size_t i = 0; i < c.turns.size(); ++i)
        {
            const Turn& turn = c.turns[i];
            EXPECT_EQ(pacer.TurnEnded(end + Ms(turn.atMs), turn.changed, turn.more), turn.repaint)
                << c.what << ", turn " << i;
        }
    }
}

TEST(RepaintPacerTest, APaintPaysWhatWasOwedAndSetsTheNextWait)
{
    RepaintPacer pacer;
    const Clock::time_point t0 = Clock::now();
    // Before any paint nothing holds a repaint back.
    EXPECT_TRUE(pacer.TurnEnded(t0, true, true));

    pacer.Painted(t0, t0 + Ms(50));
    EXPECT_FALSE(pacer.TurnEnded(t0 + Ms(60), true, true));
    // A paint of its own (a scroll, an expose) draws the owed change.
    pacer.Painted(t0 + Ms(70), t0 + Ms(75));
    EXPECT_FALSE(pacer.TurnEnded(t0 + Ms(76), false, false));
    // The wait follows the last paint's cost: 5 ms now.
    EXPECT_FALSE(pacer.TurnEnded(t0 + Ms(79), true, true));
    EXPECT_TRUE(pacer.TurnEnded(t0 + Ms(80), true, true));
}

}  // namespace
