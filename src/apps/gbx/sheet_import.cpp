/*
 * Cuts a grid of equally sized frames out of one picture. CutSheet works out how many whole frames
 * fit, holds that against the wanted count and the limit, and then has CopyBox copy each frame
 * into a picture of its own. `frames` is emptied first and filled after the last check, so a
 * failure leaves it empty.
 */
#include "apps/gbx/sheet_import.h"

#include <cstring>
#include <string>

BgraPicture CopyBox(const BgraPicture& picture, int32_t x, int32_t y, int32_t width, int32_t height,
                    int32_t outWidth, int32_t outHeight, int32_t toX, int32_t toY) {
  BgraPicture out;
  out.width = outWidth;
  out.height = outHeight;
  out.bgra.assign(size_t(outWidth) * size_t(outHeight) * 4, 0);
  // Copied row by row, because the two pictures may differ in width and so in the distance from
  // one row to the next.
  for (int32_t row = 0; row < height; ++row)
    std::memcpy(&out.bgra[(size_t(toY + row) * size_t(outWidth) + size_t(toX)) * 4],
                &picture.bgra[(size_t(y + row) * size_t(picture.width) + size_t(x)) * 4],
                size_t(width) * 4);
  return out;
}

Status CutSheet(const BgraPicture& sheet, const SheetCut& cut, std::vector<BgraPicture>& frames) {
  frames.clear();
  // A step is a frame and the gap after it; it divides below, so it must not be zero.
  const int64_t stepX = int64_t(cut.frameWidth) + cut.spacing;
  const int64_t stepY = int64_t(cut.frameHeight) + cut.spacing;
  // Whole frames only: the last of a row needs no spacing after it.
  const int64_t columns = (int64_t(sheet.width) - cut.margin + cut.spacing) / stepX;
  // The same sum across: width 100, margin 2, spacing 1 and frames 32 wide give (100 - 2 + 1) / 33
  // = 3 columns, at x = 2, 35 and 68, the last ending at 100.
  const int64_t rows = (int64_t(sheet.height) - cut.margin + cut.spacing) / stepY;
  const std::string size = std::to_string(sheet.width) + " x " + std::to_string(sheet.height);
  if (columns <= 0 || rows <= 0)
    return Status::Failure("the sheet (" + size + ") holds no whole frame of " +
                           std::to_string(cut.frameWidth) + " x " +
                           std::to_string(cut.frameHeight) + " after the margin");
  const int64_t fit = columns * rows;
  if (cut.count && *cut.count > fit)
    return Status::Failure("count " + std::to_string(*cut.count) + " is more than the " +
                           std::to_string(fit) + " frames the sheet (" + size + ") holds (" +
                           std::to_string(columns) + " across, " + std::to_string(rows) + " down)");
  const int64_t count = cut.count ? *cut.count : fit;
  if (count > kMaxImportFrames)
    return Status::Failure(std::to_string(count) + " frames are more than the " +
                           std::to_string(kMaxImportFrames) + " one file may give");
  for (int64_t i = 0; i < count; ++i) {
    // With 3 columns, frame 4 is in column 1 of row 1.
    const int64_t x = cut.margin + (i % columns) * stepX;
    const int64_t y = cut.margin + (i / columns) * stepY;
    frames.push_back(CopyBox(sheet, int32_t(x), int32_t(y), cut.frameWidth, cut.frameHeight,
                             cut.frameWidth, cut.frameHeight, 0, 0));
  }
  return Status::Success();
}
