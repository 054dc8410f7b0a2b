/*
 * Fills both tables as ordered vectors, so a lookup scans the rows; scope codes 1000 and 0 follow
 * 5.
 */
#include "NameTables.h"

const QelNameTable g_qelTypeTable = {
    {1, "Source"}, {2, "Renderer"}, {3, "Analyser"}, {4, "Process"},
    {5, "Splitter"}, {6, "Mixer"}, {7, "Free user"},
};

const QelNameTable g_qelScopeTable = {
    {1, "Audio"}, {2, "Video"}, {3, "Text"}, {4, "Data"},
    {5, "Network"}, {1000, "All"}, {0, "Misc"},
};
