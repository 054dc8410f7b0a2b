/*
 * Holds the one installed canvas host, unowned, for the view and canvas to fetch.
 */
#include "ICanvasHost.h"

namespace
{

ICanvasHost* s_host = nullptr;

}  // namespace

void SetCanvasHost(ICanvasHost* host)
{
    s_host = host;
}

ICanvasHost* GetCanvasHost()
{
    return s_host;
}
