/*
 * Start values: 24-bit pictures, no preview window, no rotated copies.
 */
#include "engine/shell/process_state.h"

int32_t nSurfaceBits = 24;
int32_t bPreviewMode = 0;
int32_t bRotateActors = 0;
