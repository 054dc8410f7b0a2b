// Extent of the graph area in graph units (pixels at zoom 1).
#ifndef KELVANOR_GRAPH_GRAPHAREA_H
#define KELVANOR_GRAPH_GRAPHAREA_H

enum
{
    GRAPH_AREA_WIDTH = 4096,
    GRAPH_AREA_HEIGHT = 3072
};

#endif
