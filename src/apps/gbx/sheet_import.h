#pragma once
// Sprite sheets: one picture holding many frames of one size.
#include <vector>

#include "apps/gbx/manifest.h"
#include "apps/gbx/png_import.h"
#include "engine/core/status.h"

// The frames `cut` takes from `sheet`, row by row, each row left to right. A
// failure that says why when no frame fits or `count` asks for more than fit.
Status CutSheet(const BgraPicture& sheet, const SheetCut& cut, std::vector<BgraPicture>& frames);

// The `width` x `height` part of `picture` whose top left is (x, y), placed at
// (toX, toY) of a transparent picture of `outWidth` x `outHeight`; the caller
// has checked that both boxes lie inside their pictures.
BgraPicture CopyBox(const BgraPicture& picture, int32_t x, int32_t y, int32_t width, int32_t height,
                    int32_t outWidth, int32_t outHeight, int32_t toX, int32_t toY);
