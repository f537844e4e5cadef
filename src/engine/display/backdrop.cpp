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
  picture->Create(24, width, height);
  picture->Fill(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
  return picture;
}

}  // namespace

bool Display::SetBackdrop(Image* picture, uint32_t colour) {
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
    picture->Scale(w, h);
    if (palettised) picture->RemapToOmnipalette();
    // The kept picture shares the caller's pixels: neither is drawn on.
    pBackdropImage = std::make_unique<Image>();
    picture->CopyTo(pBackdropImage.get(), false);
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
  if (drawn != SurfaceResult::Ok) return false;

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
  return true;
}

void Display::AddXorBuffer(Image* picture, uint32_t colour) {
  services.DebugLog("AddXorBuffer");
  const int32_t w = nDisplayWidth;
  const int32_t h = nDisplayHeight;
  if (w <= 0 || h <= 0) return;
  if (!picture) {
    pXorBuffer = SolidPicture(w, h, colour == kWhite ? kNearWhite : colour);
  } else {
    picture->Scale(w, h);
    picture->ConvertTo24Bit();
    pXorBuffer = std::make_unique<Image>();
    picture->CopyTo(pXorBuffer.get(), true);
  }
  if (nBits == 8) pXorBuffer->RemapToOmnipalette();
}
