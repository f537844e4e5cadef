// Compiled by the layers tests against one engine layer's include roots: it
// includes GBX_PROBE_HEADER, which that layer may or may not see.
#include GBX_PROBE_HEADER
