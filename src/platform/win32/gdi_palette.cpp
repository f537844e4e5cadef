/*
 * Builds a LOGPALETTE in a byte buffer from 256 four-byte colours and hands it to GDI.
 */
#include "platform/win32/gdi_palette.h"

#include <vector>

HPALETTE CreateTablePalette(const uint8_t* entries) {
  if (!entries) return nullptr;
  // LOGPALETTE already holds one entry, so 255 more make room for 256.
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
  LOGPALETTE* palette = reinterpret_cast<LOGPALETTE*>(block.data());
  palette->palVersion = 0x300;
  palette->palNumEntries = 256;
  for (int i = 0; i < 256; ++i) {
    PALETTEENTRY& e = palette->palPalEntry[i];
    e.peRed = entries[i * 4 + 2];
    e.peGreen = entries[i * 4 + 1];
    e.peBlue = entries[i * 4 + 0];
    e.peFlags = PC_NOCOLLAPSE;
  }
  return CreatePalette(palette);
}
