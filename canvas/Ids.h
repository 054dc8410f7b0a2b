// Command, window and control identifiers of the canvas, the view, the
// frame, the tree and the dialogs: one list, so that no two collide, kept
// with the lowest layer that uses them. The stock wx identifiers keep their
// meaning. The tree's information lines have their own range, apart from
// every command.
#ifndef KELVANOR_CANVAS_IDS_H
#define KELVANOR_CANVAS_IDS_H

enum
{
    ID_CUT_LAST_SEGMENT = 1,
    ID_ADD_DIRECTORY = 100,
    ID_DELETE_DIRECTORY = 101,
    ID_LOCK_ON_START = 102,
    ID_MOVE_CHILD_FRAME = 106,
    ID_RESIZE_CHILD_FRAME = 107,
    ID_EDITOR_OPTIONS = 109,
    ID_QEL_TREE = 1000,
    ID_TREE_SASH = 1001,
    ID_ENGINE_VERSION = 1002,
    ID_DESIGN_LOCK = 1003,
    ID_SHOW_ALL_TXRX = 1004,
    ID_INSERT_QEL = 1005,
    ID_INSERT_LINK = 1006,
    ID_ENGINE_START = 1007,
    ID_ENGINE_STOP = 1008,
    ID_ENGINE_PAUSE = 1009,
    ID_EXPORT = 1012,
    ID_PRINT = 1014,
    ID_PAGE_SETUP = 1015,
    ID_PRINT_PREVIEW = 1016,
    ID_RENAME_QEL = 1017,
    ID_QEL_PROPERTIES = 1020,
    ID_QEL_PROPERTY_PAGE = 1021,
    ID_START_SELECTED = 1022,
    ID_STOP_SELECTED = 1023,
    ID_PAUSE_SELECTED = 1024,
    ID_ZOOM_IN = 1026,
    ID_ZOOM_OUT = 1027,
    ID_TOOL_ADD_QEL = 1029,
    ID_TOOL_ADD_LINK = 1030,
    ID_TOOL_START = 1031,
    ID_TOOL_STOP = 1032,
    ID_TOOL_PAUSE = 1033,
    ID_LIST_BOX = 1034,
    ID_IN_PINS_LIST = 1035,
    ID_OUT_PINS_LIST = 1036,
    ID_OPEN_QUEUED_FILES = 1038,

    // The tree popup's information lines: a range of their own, so that a
    // chosen line reaches no command handler.
    ID_QEL_INFO_VERSION = 4000,
    ID_QEL_INFO_AUTHOR = 4001,
    ID_QEL_INFO_PATH = 4002
};

#endif
