// The sprite sheet cut of `gbx pack` on any bytes: the first five give the
// frame's width and height (1 to 64), the margin, the spacing (0 to 15) and a
// count (0: every frame); the rest is the sheet, a PNG. A cut it makes gives
// frames of that size whose corners are the sheet's pixels at their places.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "apps/gbx/png_import.h"
#include "apps/gbx/sheet_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  SheetCut cut;
  cut.frameWidth = 1 + data[0] % 64;
  cut.frameHeight = 1 + data[1] % 64;
  cut.margin = data[2] % 16;
  cut.spacing = data[3] % 16;
  if (data[4]) cut.count = data[4];
  BgraPicture sheet;
  if (!DecodePng(std::vector<uint8_t>(data + 5, data + size), sheet).Ok()) return 0;
  std::vector<BgraPicture> frames;
  if (const Status s = CutSheet(sheet, cut, frames); !s.Ok()) {
    if (s.Message().empty()) std::abort();
    return 0;
  }
  const int32_t columns = (sheet.width - cut.margin + cut.spacing) / (cut.frameWidth + cut.spacing);
  if (frames.empty() || (cut.count && frames.size() != size_t(*cut.count))) std::abort();
  for (size_t i = 0; i < frames.size(); ++i) {
    const BgraPicture& f = frames[i];
    if (f.width != cut.frameWidth || f.height != cut.frameHeight) std::abort();
    // The frame's bottom right pixel, found on the sheet.
    const size_t x = size_t(cut.margin) +
                     (i % size_t(columns)) * size_t(cut.frameWidth + cut.spacing) +
                     size_t(f.width - 1);
    const size_t y = size_t(cut.margin) +
                     (i / size_t(columns)) * size_t(cut.frameHeight + cut.spacing) +
                     size_t(f.height - 1);
    if (x >= size_t(sheet.width) || y >= size_t(sheet.height) ||
        std::memcmp(&f.bgra[f.bgra.size() - 4], &sheet.bgra[(y * size_t(sheet.width) + x) * 4], 4))
      std::abort();
  }
  return 0;
}
