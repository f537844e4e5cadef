#pragma once
// A GDI logical palette of 256 entries given as a colour table (blue, green,
// red, 0 per entry), each entry marked PC_NOCOLLAPSE so that it keeps its own
// slot of the system palette when realised.
#include <windows.h>

#include <cstdint>

// The caller owns the palette (DeleteObject); null when GDI cannot make one.
HPALETTE CreateTablePalette(const uint8_t* entries);
