// One include, named by the build: whether it compiles with a layer's
// include path is what the layering tests check.
#include KV_PROBE_HEADER
