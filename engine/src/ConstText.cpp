// Texts of the engine's constants. Kept short and plain: hosts show a main
// media text directly followed by its sub media text.
#include "Engine.h"

namespace kvr
{

namespace
{

// One row of the table: the kind of a constant, its value within that kind, and its text.
struct ConstName
{
    int32_t kind;
    int32_t value;
    const char* text;
};

// One value can appear under several kinds, as Audio does under main media and under scope, so a
// row is found by its kind and value together. If a pair were listed twice, the earlier row would
// win.
const ConstName g_names[] = {
    {KVR_CONST_STATE, QEL_STATE_RUNNING, "Running"},
    {KVR_CONST_STATE, QEL_STATE_PAUSED, "Paused"},
    {KVR_CONST_STATE, QEL_STATE_STOPPED, "Stopped"},
    {KVR_CONST_STATE, QEL_STATE_ERROR, "Error"},

    {KVR_CONST_UNIT_TYPE, QEL_TYPE_SOURCE, "Source"},
    {KVR_CONST_UNIT_TYPE, QEL_TYPE_RENDERER, "Renderer"},
    {KVR_CONST_UNIT_TYPE, QEL_TYPE_ANALYSER, "Analyser"},
    {KVR_CONST_UNIT_TYPE, QEL_TYPE_PROCESS, "Process"},
    {KVR_CONST_UNIT_TYPE, QEL_TYPE_SPLITTER, "Splitter"},
    {KVR_CONST_UNIT_TYPE, QEL_TYPE_MIXER, "Mixer"},
    {KVR_CONST_UNIT_TYPE, QEL_TYPE_FREE_USER, "Free user"},

    {KVR_CONST_PARAM_TYPE, QEL_PARAM_NONE, "None"},
    {KVR_CONST_PARAM_TYPE, QEL_PARAM_INT8, "Int8"},
    {KVR_CONST_PARAM_TYPE, QEL_PARAM_UINT8, "UInt8"},
    {KVR_CONST_PARAM_TYPE, QEL_PARAM_INT16, "Int16"},
    {KVR_CONST_PARAM_TYPE, QEL_PARAM_UINT16, "UInt16"},
    {KVR_CONST_PARAM_TYPE, QEL_PARAM_INT32, "Int32"},
    {KVR_CONST_PARAM_TYPE, QEL_PARAM_UINT32, "UInt32"},
    {KVR_CONST_PARAM_TYPE, QEL_PARAM_INT64, "Int64"},
    {KVR_CONST_PARAM_TYPE, QEL_PARAM_UINT64, "UInt64"},
    {KVR_CONST_PARAM_TYPE, QEL_PARAM_FLOAT, "Float"},
    {KVR_CONST_PARAM_TYPE, QEL_PARAM_DOUBLE, "Double"},
    {KVR_CONST_PARAM_TYPE, QEL_PARAM_TIME, "Time"},

    {KVR_CONST_MAIN_MEDIA, QEL_MEDIA_AUDIO, "Audio"},
    {KVR_CONST_MAIN_MEDIA, QEL_MEDIA_VIDEO, "Video"},
    {KVR_CONST_MAIN_MEDIA, QEL_MEDIA_TEXT, "Text"},
    {KVR_CONST_MAIN_MEDIA, QEL_MEDIA_DATA, "Data"},

    {KVR_CONST_SUB_MEDIA, QEL_SUB_PCM16, "PCM16"},
    {KVR_CONST_SUB_MEDIA, QEL_SUB_PCMFLOAT, "PCMFloat"},
    {KVR_CONST_SUB_MEDIA, QEL_SUB_RGB24, "RGB24"},
    {KVR_CONST_SUB_MEDIA, QEL_SUB_YUV420, "YUV420"},
    {KVR_CONST_SUB_MEDIA, QEL_SUB_UTF8, "UTF8"},
    {KVR_CONST_SUB_MEDIA, QEL_SUB_RAW, "Raw"},
    {KVR_CONST_SUB_MEDIA, QEL_SUB_PACKETS, "Packets"},

    {KVR_CONST_SCOPE, QEL_SCOPE_MISC, "Misc"},
    {KVR_CONST_SCOPE, QEL_SCOPE_AUDIO, "Audio"},
    {KVR_CONST_SCOPE, QEL_SCOPE_VIDEO, "Video"},
    {KVR_CONST_SCOPE, QEL_SCOPE_TEXT, "Text"},
    {KVR_CONST_SCOPE, QEL_SCOPE_DATA, "Data"},
    {KVR_CONST_SCOPE, QEL_SCOPE_NETWORK, "Network"},
    {KVR_CONST_SCOPE, QEL_SCOPE_ALL, "All"},
};

}  // namespace

// The search is a linear walk over g_names. It returns a static string that lives as long as the
// program, or null when no row matches both kind and value.
const char* ConstText(int32_t kind, int32_t value)
{
    for (const ConstName& name : g_names)
        if (name.kind == kind && name.value == value)
            return name.text;
    return nullptr;
}

}  // namespace kvr
