#include "engine/imaging/picture_fit.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace {

constexpr BackdropFit kFits[] = {BackdropFit::Stretch, BackdropFit::Fill, BackdropFit::Fit};

// The pixel value that more than half of the `count` pixels from `first`,
// `step` bytes apart, hold (the majority vote, then its count checked);
// false where none does.
[[nodiscard]] bool MajorityPixel(const uint8_t* first, ptrdiff_t step, int32_t count,
                                 int32_t bytesPerPixel, uint8_t (&out)[3]) {
  const uint8_t* candidate = first;
  int32_t lead = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* p = first + i * step;
    if (lead == 0) {
      candidate = p;
      lead = 1;
    } else {
      lead += std::memcmp(p, candidate, size_t(bytesPerPixel)) == 0 ? 1 : -1;
    }
  }
  int32_t held = 0;
  for (int32_t i = 0; i < count; ++i)
    held += std::memcmp(first + i * step, candidate, size_t(bytesPerPixel)) == 0 ? 1 : 0;
  if (count <= 0 || 2 * held <= count) return false;
  std::memcpy(out, candidate, size_t(bytesPerPixel));
  return true;
}

// Fills the top-down rectangle of `image` with the pixel value `value`.
void FillRect(Image& image, const Rect& rect, const uint8_t (&value)[3], int32_t bytesPerPixel) {
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    uint8_t* p = image.PixelAt(rect.left, y);
    for (int32_t x = rect.left; x < rect.right; ++x, p += bytesPerPixel)
      std::memcpy(p, value, size_t(bytesPerPixel));
  }
}

}  // namespace

FitSize UniformFitSize(int32_t width, int32_t height, int32_t displayWidth, int32_t displayHeight,
                       BackdropFit fit) {
  if (fit == BackdropFit::Stretch || width <= 0 || height <= 0)
    return FitSize{displayWidth, displayHeight};
  // displayWidth / width against displayHeight / height, in whole numbers.
  const int64_t across = int64_t(displayWidth) * height;
  const int64_t down = int64_t(displayHeight) * width;
  // The side whose ratio is the factor is the display's own; the other is
  // side x display side / picture side, exact wherever the result is a
  // whole number (the products are below 2^53), truncated, and kept at least
  // (Fill) or at most (Fit) the display's side.
  const bool byWidth = fit == BackdropFit::Fill ? across >= down : across <= down;
  // Within the bounds of any picture side; the caller's Scale refuses more.
  const double limit = double(INT32_MAX);
  int32_t w = displayWidth, h = displayHeight;
  if (byWidth)
    h = int32_t(std::min(double(height) * double(displayWidth) / double(width), limit));
  else
    w = int32_t(std::min(double(width) * double(displayHeight) / double(height), limit));
  if (fit == BackdropFit::Fill) {
    w = std::max(w, displayWidth);
    h = std::max(h, displayHeight);
  } else {
    w = std::clamp(w, 1, displayWidth);
    h = std::clamp(h, 1, displayHeight);
  }
  return FitSize{w, h};
}

bool FitPicture(Image& picture, int32_t width, int32_t height, const PictureFit& how) {
  if (how.fit == BackdropFit::Stretch) return picture.Scale(width, height);
  const int32_t depth = picture.BitCount();
  if (depth != 8 && depth != 24) return false;
  if (width <= 0 || height <= 0 || picture.Width() <= 0 || picture.Height() <= 0 ||
      !picture.pixels.Complete())
    return false;
  const bool read = how.readWidth > 0 && how.readHeight > 0;
  const FitSize size =
      UniformFitSize(read ? how.readWidth : picture.Width(),
                     read ? how.readHeight : picture.Height(), width, height, how.fit);
  if (!PixelBuffer::WithinBounds(depth, size.width, size.height)) return false;

  // The display-sized picture is made first, so that a failure leaves the
  // picture as it was.
  Image out;
  if (!out.Create(depth, width, height)) return false;
  out.pixels.SetColourTable(picture.pixels.ColourTable());
  if (!picture.Scale(size.width, size.height)) return false;

  const int32_t bytesPerPixel = depth / 8;
  // Where the scaled picture's top-left pixel lands on the display; negative
  // where Fill crops.
  const int32_t atX = (width - size.width) / 2;
  const int32_t atY = (height - size.height) / 2;
  const Rect shown{std::max(atX, 0), std::max(atY, 0), std::min(atX + size.width, width),
                   std::min(atY + size.height, height)};
  const size_t rowBytes = size_t(shown.Width()) * size_t(bytesPerPixel);
  for (int32_t y = shown.top; y < shown.bottom; ++y)
    std::memcpy(out.PixelAt(shown.left, y), picture.PixelAt(shown.left - atX, y - atY), rowBytes);

  if (how.fit == BackdropFit::Fit) {
    uint8_t black[3] = {0, 0, 0};
    if (depth == 8) black[0] = uint8_t(picture.NearestColour(0));
    const ptrdiff_t down = -ptrdiff_t(picture.RowBytes());  // top-down rows lie backwards
    const ptrdiff_t across = bytesPerPixel;
    const int32_t lastX = size.width - 1, lastY = size.height - 1;
    struct Bar {
      Rect rect;
      const uint8_t* edge;  // the picture's first pixel of the edge the bar touches
      ptrdiff_t step;
      int32_t count;
    };
    const Bar bars[4] = {
        {{0, 0, shown.left, height}, picture.PixelAt(0, 0), down, size.height},
        {{shown.right, 0, width, height}, picture.PixelAt(lastX, 0), down, size.height},
        {{0, 0, width, shown.top}, picture.PixelAt(0, 0), across, size.width},
        {{0, shown.bottom, width, height}, picture.PixelAt(0, lastY), across, size.width},
    };
    for (const Bar& bar : bars) {
      if (bar.rect.Width() <= 0 || bar.rect.Height() <= 0) continue;
      uint8_t colour[3] = {};
      if (!MajorityPixel(bar.edge, bar.step, bar.count, bytesPerPixel, colour))
        std::memcpy(colour, black, sizeof colour);
      FillRect(out, bar.rect, colour, bytesPerPixel);
    }
  }

  for (std::unique_ptr<Image>& rotation : picture.rotations) rotation.reset();
  picture.opaqueRuns.reset();
  picture.pixels = std::move(out.pixels);
  return true;
}

Status ParseBackdropFit(std::string_view name, BackdropFit& fit) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  for (BackdropFit candidate : kFits) {
    if (lower == BackdropFitName(candidate)) {
      fit = candidate;
      return Status::Success();
    }
  }
  return Status::Failure("the backdrop fit is stretch, fill or fit, not \"" + std::string(name) +
                         "\"");
}

const char* BackdropFitName(BackdropFit fit) {
  switch (fit) {
    case BackdropFit::Fill:
      return "fill";
    case BackdropFit::Fit:
      return "fit";
    case BackdropFit::Stretch:
      break;
  }
  return "stretch";
}
