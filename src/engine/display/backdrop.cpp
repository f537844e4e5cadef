// The backdrop (a picture kept for redraws, and a surface that stamps can be
// left on) and the XOR buffer that XOR-mode items reveal.
#include "engine/core/services.h"
#include "engine/display/display.h"

namespace {

// Solid white is also the transparent colour; a solid colour that must stay
// visible uses a white just short of it.
constexpr uint32_t kWhite = kTransparentColour;
constexpr uint32_t kNearWhite = 0xFDFDFD;

std::unique_ptr<Image> SolidPicture(int32_t width, int32_t height, uint32_t colour) {
  auto picture = std::make_unique<Image>();
  // A size beyond the bounds leaves the picture empty, which draws nothing.
  if (!picture->Create(24, width, height)) return picture;
  picture->Fill(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
  return picture;
}

}  // namespace

bool Display::SetBackdrop(Image* picture, uint32_t colour, const PictureFit& fit) {
  const int32_t w = nDisplayWidth;
  const int32_t h = nDisplayHeight;
  // Nothing to build before the display has a size.
  if (w <= 0 || h <= 0) return false;
  if (!Backdrop().Exists() && CreateSurface(w, h, false, backdrop) != SurfaceResult::Ok)
    return false;

  const bool palettised = nBits == 8;
  SurfaceResult drawn = SurfaceResult::Ok;
  if (pBackdropImage) {
    // Later calls only redraw the first backdrop: this wipes every stamp.
    drawn = DrawToDC(Backdrop(), *pBackdropImage, 0, 0);
  } else if (picture) {
    // A picture that cannot be fitted is stretched, and one that cannot be
    // scaled at all is shown at its own size.
    bool scaled = FitPicture(*picture, w, h, fit);
    if (!scaled && fit.fit != BackdropFit::Stretch) {
      services.DebugLog("The backdrop is stretched: it cannot be fitted");
      scaled = picture->Scale(w, h);
    }
    if (!scaled) services.DebugLog("The backdrop keeps its size: it cannot be scaled");
    if (palettised) picture->RemapToOmnipalette();
    // The kept picture shares the caller's pixels: neither is drawn on.
    pBackdropImage = std::make_unique<Image>();
    (void)picture->CopyTo(pBackdropImage.get(), false);  // shares, so it cannot fail
    drawn = DrawToDC(Backdrop(), *picture, 0, 0);
  } else {
    const uint32_t c = (palettised && colour == kWhite) ? kNearWhite : colour;
    pBackdropImage = SolidPicture(w, h, c);
    if (palettised) pBackdropImage->RemapToOmnipalette();
    drawn = DrawToDC(Backdrop(), *pBackdropImage, 0, 0);
  }
  if (drawn == SurfaceResult::SurfaceLost) {
    (void)RestoreLostObjects();  // the backdrop was not shown either way
    return false;
  }

  const Rect whole{0, 0, w, h};
  // Backdrop to back buffer, back buffer to screen, backdrop to screen; the
  // first that fails ends the presentation.
  const SurfaceRef from[3] = {Backdrop(), Back(), Backdrop()};
  const SurfaceRef to[3] = {Back(), Primary(), Primary()};
  for (int i = 0; i < 3; ++i) {
    const SurfaceResult result = BltFastWait(to[i], 0, 0, from[i], whole, false);
    if (result == SurfaceResult::SurfaceLost) {
      (void)RestoreLostObjects();  // the backdrop was not shown either way
      return false;
    }
    if (result != SurfaceResult::Ok) return false;
  }
  // A refused picture still leaves the copies made (a lost surface is found
  // and restored by them), and answers false.
  return drawn == SurfaceResult::Ok;
}

void Display::AddXorBuffer(Image* picture, uint32_t colour, const PictureFit& fit) {
  services.DebugLog("AddXorBuffer");
  const int32_t w = nDisplayWidth;
  const int32_t h = nDisplayHeight;
  if (w <= 0 || h <= 0) return;
  if (!picture) {
    pXorBuffer = SolidPicture(w, h, colour == kWhite ? kNearWhite : colour);
  } else {
    // A picture that cannot be scaled or made 24-bit is kept as it is: the
    // XOR blits take only a buffer of the back buffer's depth. One that
    // cannot be fitted is stretched.
    const bool fitted = FitPicture(*picture, w, h, fit) ||
                        (fit.fit != BackdropFit::Stretch && picture->Scale(w, h));
    if (!fitted || !picture->ConvertTo24Bit())
      services.DebugLog("The XOR buffer's picture cannot be scaled or converted");
    pXorBuffer = std::make_unique<Image>();
    if (!picture->CopyTo(pXorBuffer.get(), true)) pXorBuffer = SolidPicture(w, h, kNearWhite);
  }
  if (nBits == 8) pXorBuffer->RemapToOmnipalette();
}
