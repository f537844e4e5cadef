#include "engine/display/display.h"

#include <algorithm>

#include "engine/imaging/omnipalette.h"
#include "engine/platform/screen_presenter.h"
#include "engine/shell/services.h"

Display::Display(Platform& platform_) : platform(platform_) {}

Display::~Display() { DXUninit(); }

int32_t Display::DXInit(SaverWindow* window, int32_t width, int32_t height,
                        int32_t bits) {
  DebugLog("DXInit");
  hWnd = window;
  nScreenHeight = height;
  // The device serves only 16- and 24-bit displays; palettised and 32-bit
  // ones are composed in memory.
  bUseDirectDraw = platform.device != nullptr ? 1 : 0;
  if (bits == 8 || bits == 32) bUseDirectDraw = 0;

  if (bUseDirectDraw) {
    const DeviceOpenResult opened = platform.device->Open();
    DebugLog("Created DX surface");
    if (opened == DeviceOpenResult::AlreadyInUse) {
      ErrorBox(1,
               "DirectDraw is already running: close down any other applications "
               "that may be using DirectDraw");
      return 0;
    }
    if (opened != DeviceOpenResult::Ok) {
      ErrorBox(1, "Failed to initialise DirectDraw");
      ExitWithCode(1);
      return 0;
    }
    lpDD = platform.device;
    if (lpDD->SetCooperativeLevel(true) != SurfaceResult::Ok) {
      ErrorBox(1, "Failed to set DD Cooperative level");
      return 0;
    }
  } else {
    pGdiDevice = std::make_unique<GdiDevice>();
    GdiSetDisplayMode(width, height, bits);
  }

  nBits = bits;
  nMode = -1;
  for (int32_t i = 0; i < 6; ++i) {
    if (aModes[i][0] == width) {
      nMode = i;
      break;
    }
  }
  // Widths the table does not know (nearly every screen made since) are used
  // at their own size rather than refused.
  if (nMode >= 0) {
    nDisplayWidth = aModes[nMode][0];
    nDisplayHeight = aModes[nMode][1];
  } else {
    nDisplayWidth = width;
    nDisplayHeight = height;
  }

  if (CreateSurface(0, 0, true, lpDDSPrimary, pGdiPrimary) != SurfaceResult::Ok) {
    ErrorBox(1, "Failed to create DD Surface");
    return 0;
  }
  if (nBits == 8 && pGdiPrimary) {
    EnsureOmnipalette();
    GdiSetPalette(*pGdiPrimary);
  }
  if (CreateSurface(nDisplayWidth, nDisplayHeight, false, lpDDSBack, pGdiBack) !=
      SurfaceResult::Ok) {
    ErrorBox(1, "Failed to create DD BackSurface");
    return 0;
  }
  return 1;
}

void Display::DXUninit() {
  DebugLog("DXUninit");
  if (bUseDirectDraw) {
    if (!lpDD) return;
    if (lpDD->SetCooperativeLevel(false) != SurfaceResult::Ok) {
      ErrorBox(1, "Failed to reset DD Cooperative level");
      return;
    }
    if (lpDD->RestoreDisplayMode() != SurfaceResult::Ok) {
      ErrorBox(1, "Failed to restore DD DisplayMode");
      return;
    }
    ReleaseEverything();
    lpDD->Close();
    lpDD = nullptr;
    return;
  }
  GdiRestoreDisplayMode();
  ReleaseEverything();
  pGdiDevice.reset();
}

void Display::ReleaseEverything() {
  if (screenLent_) ReturnScreen();
  ReleaseSurface(lpDDSPrimary, pGdiPrimary);
  ReleaseSurface(lpDDSBack, pGdiBack);
  ReleaseSurface(lpDDSBackdrop, pGdiBackdrop);
  pXorBuffer.reset();
  pBackdropImage.reset();
  for (auto& item : apItems) ReleaseSurface(item->lpDDS, item->pGdiSurface);
  apItems.clear();
  nItems = 0;
}

// --- Surface operations: one call, the active back-end's way ---

SurfaceResult Display::CreateSurface(int32_t width, int32_t height, bool primary,
                                     DeviceSurfaceHandle& lpDDS,
                                     std::unique_ptr<GdiSurface>& pGdi) {
  if (bUseDirectDraw) {
    if (!lpDD) return SurfaceResult::Failed;
    DeviceSurfaceHandle made = 0;
    const SurfaceResult result = lpDD->CreateSurface(width, height, primary, made);
    if (result != SurfaceResult::Ok || made == 0) return SurfaceResult::Failed;
    lpDDS = made;
    return SurfaceResult::Ok;
  }
  pGdi = GdiCreateSurface(width, height, primary);
  return SurfaceResult::Ok;
}

bool Display::GetSurfaceSize(const SurfaceRef& surface, int32_t& width,
                             int32_t& height) {
  width = height = 0;
  if (bUseDirectDraw) {
    DevicePixelFormat format;
    return lpDD && surface.lpDDS &&
           lpDD->Describe(surface.lpDDS, width, height, format) == SurfaceResult::Ok;
  }
  if (!surface.pGdi || !surface.pGdi->pImage) return false;
  width = surface.pGdi->pImage->Width();
  height = surface.pGdi->pImage->Height();
  return true;
}

SurfaceResult Display::BltFast(const SurfaceRef& dest, int32_t x, int32_t y,
                               const SurfaceRef& source, const Rect& rect,
                               bool keyed) {
  if (bUseDirectDraw) {
    if (!lpDD || !dest.lpDDS || !source.lpDDS) return SurfaceResult::Failed;
    return lpDD->Blt(dest.lpDDS, x, y, source.lpDDS, rect, keyed);
  }
  if (!dest.pGdi || !source.pGdi) return SurfaceResult::Failed;
  return GdiBltFast(*dest.pGdi, x, y, *source.pGdi, rect, keyed);
}

SurfaceResult Display::BltFastWait(const SurfaceRef& dest, int32_t x, int32_t y,
                                   const SurfaceRef& source, const Rect& rect,
                                   bool keyed) {
  SurfaceResult result;
  do {
    result = BltFast(dest, x, y, source, rect, keyed);
  } while (result == SurfaceResult::StillDrawing);
  return result;
}

SurfaceResult Display::DrawToDC(const SurfaceRef& dest, const Image& picture,
                                int32_t x, int32_t y) {
  if (picture.Empty()) return SurfaceResult::Ok;
  if (bUseDirectDraw) return DeviceDrawToDC(dest.lpDDS, picture, x, y);
  if (!dest.pGdi) return SurfaceResult::Failed;
  GdiDrawToDC(*dest.pGdi, picture, x, y);
  return SurfaceResult::Ok;
}

void Display::SetSurfaceColorKey(const SurfaceRef& surface, uint32_t colour) {
  if (bUseDirectDraw) {
    DDSetColorKey(surface.lpDDS, colour);
  } else if (surface.pGdi) {
    GdiSetColorKey(*surface.pGdi, colour);
  }
}

SurfaceResult Display::RestoreSurface(const SurfaceRef& surface) {
  if (!bUseDirectDraw) return SurfaceResult::Ok;
  if (!lpDD || !surface.lpDDS) return SurfaceResult::Failed;
  return lpDD->Restore(surface.lpDDS);
}

void Display::ReleaseSurface(DeviceSurfaceHandle& lpDDS,
                             std::unique_ptr<GdiSurface>& pGdi) {
  if (lpDDS && lpDD) lpDD->Release(lpDDS);
  lpDDS = 0;
  pGdi.reset();
}

// --- The visible screen, pixel by pixel ---

bool Display::LendScreen() {
  if (screenLent_) return true;
  if (bUseDirectDraw) {
    if (!lpDD || !lpDDSPrimary ||
        lpDD->LendPixels(lpDDSPrimary, lentScreen_) != SurfaceResult::Ok)
      return false;
  }
  screenLent_ = true;
  return true;
}

void Display::RealiseScreenPalette() {
  if (bUseDirectDraw || !platform.presenter) return;
  if (std::unique_ptr<GdiPalette> palette = CreateOmnipaletteGdiPalette())
    platform.presenter->RealisePalette(OmnipaletteTable());
}

void Display::SetScreenPixel(int32_t x, int32_t y, uint32_t colour) {
  if (!screenLent_) return;
  if (bUseDirectDraw) {
    if (x < 0 || y < 0 || x >= lentScreen_.width || y >= lentScreen_.height) return;
    WriteDevicePixel(lentScreen_, x, y, PackColour(lentScreen_.format, colour));
    return;
  }
  if (platform.presenter) platform.presenter->SetPixel(x, y, colour);
}

void Display::ReturnScreen() {
  if (!screenLent_) return;
  screenLent_ = false;
  if (bUseDirectDraw && lpDD && lpDDSPrimary) lpDD->ReturnPixels(lpDDSPrimary);
  lentScreen_ = LentPixels{};
}
