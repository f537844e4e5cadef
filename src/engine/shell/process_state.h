#pragma once
// The few values the design keeps once per process rather than per engine.
#include <cstdint>

// Working depth of all pictures: 8 when the display has at most 8 bits per
// pixel, else 24.
extern int32_t nSurfaceBits;
// The saver runs in the preview window.
extern int32_t bPreviewMode;
// Every actor frame gets its 16 pre-rotated copies (from the project file).
extern int32_t bRotateActors;
