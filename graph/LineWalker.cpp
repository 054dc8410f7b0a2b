/*
 * Walks a line pixel by pixel with an integer error term, handing each pixel to a callback that
 * may stop the walk.
 */
#include "LineWalker.h"

#include <cstdint>
#include <cstdlib>

bool WalkLine(int x0, int y0, int x1, int y1, const std::function<bool(int, int)>& visit)
{
    // Integer Bresenham over the longer axis; 64-bit error terms so that no
    // pair of 32-bit coordinates can overflow them.
    const int64_t adx = std::llabs(static_cast<int64_t>(x1) - x0);
    const int64_t ady = std::llabs(static_cast<int64_t>(y1) - y0);
    const int sx = x1 >= x0 ? 1 : -1;
    const int sy = y1 >= y0 ? 1 : -1;
    const bool xMajor = adx >= ady;
    const int64_t major = xMajor ? adx : ady;
    const int64_t minor = xMajor ? ady : adx;

    int64_t x = x0;
    int64_t y = y0;
    // From (0,0) to (4,2): major 4, minor 2, error starts at 0, and the pixels visited are (0,0),
    // (1,0), (2,1), (3,1).
    int64_t error = 2 * minor - major;
    // Exactly major steps, so the end point is never visited.
    for (int64_t i = 0; i < major; ++i)
    {
        if (visit(static_cast<int>(x), static_cast<int>(y)))
            return true;
        if (error > 0)
        {
            if (xMajor)
                y += sy;
            else
                x += sx;
            error -= 2 * major;
        }
        error += 2 * minor;
        if (xMajor)
            x += sx;
        else
            y += sy;
    }
    return false;
}
