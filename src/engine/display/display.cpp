/*
 * Brings the display up and down and routes its surface operations to one of two back-ends: the
 * device, or images composed in memory. DXInit records the choice in bUseDevice, and the surface
 * calls branch on it to use either the device handle or the memory pointer of a surface, so it has
 * to run before them. Writing single screen pixels is a path of its own: LendScreen opens a loan,
 * SetScreenPixel draws while it lasts and ReturnScreen ends it, with screenLent_ keeping the
 * state.
 */
#include "engine/display/display.h"

#include <algorithm>

#include "engine/core/process_state.h"
#include "engine/core/services.h"
#include "engine/imaging/omnipalette.h"
#include "engine/platform/screen_presenter.h"

Display::Display(Platform& platform_, Services& services_, ProcessState& process_)
    : platform(platform_), services(services_), process(process_) {}

Display::~Display() { DXUninit(); }

// Settles the back-end first, then the display size, then the primary and back surfaces, as each
// step rests on the one before. A false return leaves what was already opened or created in place;
// DXUninit, which the destructor also runs, deals with it.
bool Display::DXInit(SaverWindow* window, int32_t width, int32_t height, int32_t bits) {
  services.DebugLog("DXInit");
  hWnd = window;
  nScreenHeight = height;
  // The device serves only 16- and 24-bit displays; palettised and 32-bit
  // ones are composed in memory, unless the front-end asks for a back-end.
  bUseDevice = platform.device != nullptr;
  // Whatever is chosen, an 8-bit display ends up in memory, and a 32-bit one reaches the device
  // only through the explicit Device choice.
  switch (platform.backEnd) {
    case BackEndChoice::ByDepth:
      if (bits == 8 || bits == 32) bUseDevice = false;
      break;
    case BackEndChoice::Memory:
      bUseDevice = false;
      break;
    case BackEndChoice::Device:
      if (bits == 8) bUseDevice = false;
      break;
  }

  if (bUseDevice) {
    const DeviceOpenResult opened = platform.device->Open();
    services.DebugLog("Created DX surface");
    if (opened == DeviceOpenResult::AlreadyInUse) {
      services.ErrorBox(1,
                        "DirectDraw is already running: close down any other applications "
                        "that may be using DirectDraw");
      return false;
    }
    if (opened != DeviceOpenResult::Ok) {
      services.ErrorBox(1, "Failed to initialise DirectDraw");
      services.ExitWithCode(ExitCode::StartFailed, ExitNote::Shown);
      return false;
    }
    // Set only once Open has succeeded: DXUninit takes a null device to mean that there is nothing
    // to close.
    device = platform.device;
    if (device->SetCooperativeLevel(true) != SurfaceResult::Ok) {
      services.ErrorBox(1, "Failed to set DD Cooperative level");
      return false;
    }
  } else {
    MemorySetDisplayMode(bits);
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
  // at their own size rather than refused, and so are screens lower than the
  // table's entry for their width (1280 x 800 is no 1280 x 1024): a display
  // taller than the screen would be shown shifted and cropped.
  if (nMode >= 0 && height < aModes[nMode][1]) nMode = -1;
  // A screen at least as tall as its table entry takes the entry's height, so the display can be
  // shorter than the screen but not taller.
  if (nMode >= 0) {
    nDisplayWidth = aModes[nMode][0];
    nDisplayHeight = aModes[nMode][1];
  } else {
    nDisplayWidth = width;
    nDisplayHeight = height;
  }

  if (CreateSurface(0, 0, true, primary) != SurfaceResult::Ok) {
    services.ErrorBox(1, "Failed to create DD Surface");
    return false;
  }
  if (nBits == 8 && primary.memory) MemorySetPalette(*primary.memory);
  if (CreateSurface(nDisplayWidth, nDisplayHeight, false, back) != SurfaceResult::Ok) {
    services.ErrorBox(1, "Failed to create DD BackSurface");
    return false;
  }
  return true;
}

// On the device path a refused step returns early with the surfaces and the device still held, so
// another call starts again from the top. After a full run device is null and a repeat call stops
// at once.
void Display::DXUninit() {
  services.DebugLog("DXUninit");
  if (bUseDevice) {
    if (!device) return;
    if (device->SetCooperativeLevel(false) != SurfaceResult::Ok) {
      services.ErrorBox(1, "Failed to reset DD Cooperative level");
      return;
    }
    if (device->RestoreDisplayMode() != SurfaceResult::Ok) {
      services.ErrorBox(1, "Failed to restore DD DisplayMode");
      return;
    }
    // The surfaces go before Close, because ReleaseSurface needs the device to hand their handles
    // back.
    ReleaseEverything();
    device->Close();
    device = nullptr;
    return;
  }
  // The memory back-end never changed the display mode: nothing to give back.
  ReleaseEverything();
}

void Display::ReleaseEverything() {
  // The loan has to end first: ReturnScreen needs the primary's handle, which the next release
  // sets to 0.
  if (screenLent_) ReturnScreen();
  ReleaseSurface(primary);
  ReleaseSurface(back);
  ReleaseSurface(backdrop);
  pXorBuffer.reset();
  pBackdropImage.reset();
  // Released one by one before the list is cleared, so that device handles are given back and not
  // merely forgotten.
  for (auto& item : apItems) ReleaseSurface(item->surface);
  apItems.clear();
  itemsById_.clear();
  nItems = 0;
  pictures.Clear();
  turnedPictures.Clear();
}

// --- Surface operations: one call, the active back-end's way ---

SurfaceResult Display::CreateSurface(int32_t width, int32_t height, bool isPrimary,
                                     SurfaceSlot& slot) {
  if (bUseDevice) {
    if (!device) return SurfaceResult::Failed;
    DeviceSurfaceHandle made = 0;
    const SurfaceResult result = device->CreateSurface(width, height, isPrimary, made);
    // A handle of 0 means "no surface" throughout, so it counts as a failure even when the device
    // answers Ok. The slot is written only after this check and keeps its old handle on failure.
    if (result != SurfaceResult::Ok || made == 0) return SurfaceResult::Failed;
    slot.device = made;
    return SurfaceResult::Ok;
  }
  slot.memory = MemoryCreateSurface(width, height, isPrimary);
  return slot.memory ? SurfaceResult::Ok : SurfaceResult::Failed;
}

bool Display::GetSurfaceSize(const SurfaceRef& surface, int32_t& width, int32_t& height) {
  width = height = 0;
  if (bUseDevice) {
    DevicePixelFormat format;
    return device && surface.device &&
           device->Describe(surface.device, width, height, format) == SurfaceResult::Ok;
  }
  if (!surface.memory || !surface.memory->pImage) return false;
  width = surface.memory->pImage->Width();
  height = surface.memory->pImage->Height();
  return true;
}

SurfaceResult Display::BltFast(const SurfaceRef& dest, int32_t x, int32_t y,
                               const SurfaceRef& source, const Rect& rect, bool keyed) {
  if (bUseDevice) {
    if (!device || !dest.device || !source.device) return SurfaceResult::Failed;
    return device->Blt(dest.device, x, y, source.device, rect, keyed);
  }
  if (!dest.memory || !source.memory) return SurfaceResult::Failed;
  return MemoryBltFast(*dest.memory, x, y, *source.memory, rect, keyed);
}

SurfaceResult Display::BltFastWait(const SurfaceRef& dest, int32_t x, int32_t y,
                                   const SurfaceRef& source, const Rect& rect, bool keyed) {
  SurfaceResult result;
  // Repeats without a pause while the device is still drawing. Every other answer, a lost surface
  // included, goes back to the caller to handle.
  do {
    result = BltFast(dest, x, y, source, rect, keyed);
  } while (result == SurfaceResult::StillDrawing);
  return result;
}

SurfaceResult Display::DrawToDC(const SurfaceRef& dest, const Image& picture, int32_t x,
                                int32_t y) {
  // An empty picture counts as drawn, even before the destination is looked at. SetBackdrop relies
  // on this when its solid picture could not be made.
  if (picture.Empty()) return SurfaceResult::Ok;
  if (bUseDevice) return DeviceDrawToDC(dest.device, picture, x, y);
  if (!dest.memory) return SurfaceResult::Failed;
  return MemoryDrawToDC(*dest.memory, picture, x, y);
}

bool Display::SetSurfaceColorKey(const SurfaceRef& surface, uint32_t colour) {
  if (bUseDevice) return DDSetColorKey(surface.device, colour);
  if (!surface.memory) return false;
  MemorySetColorKey(*surface.memory, colour);
  return true;
}

SurfaceResult Display::RestoreSurface(const SurfaceRef& surface) {
  // Memory surfaces have nothing to bring back, so this succeeds at once.
  if (!bUseDevice) return SurfaceResult::Ok;
  if (!device || !surface.device) return SurfaceResult::Failed;
  return device->Restore(surface.device);
}

// Clears both halves of the slot whichever back-end filled it, so releasing the same slot again
// does nothing.
void Display::ReleaseSurface(SurfaceSlot& slot) {
  if (slot.device && device) device->Release(slot.device);
  slot.device = 0;
  slot.memory.reset();
}

// --- The visible screen, pixel by pixel ---

bool Display::LendScreen() {
  // Loans are not counted: a second call joins the open one, and a single ReturnScreen ends it for
  // both.
  if (screenLent_) return true;
  if (bUseDevice) {
    if (!device || !primary.device) return false;
    SurfaceResult lent = device->LendPixels(primary.device, lentScreen_);
    if (lent == SurfaceResult::SurfaceLost) {
      // A frame that blitted nothing did not notice the loss: the screen is
      // brought back here, with the rest, and whole again at the next present;
      // the second lend says whether that worked.
      (void)RestoreLostObjects();
      lent = device->LendPixels(primary.device, lentScreen_);
    }
    if (lent != SurfaceResult::Ok) return false;
  }
  // In memory no pixels are lent; the flag alone lets SetScreenPixel through to the presenter.
  screenLent_ = true;
  return true;
}

void Display::RealiseScreenPalette() {
  if (bUseDevice || !platform.presenter) return;
  if (CreateOmnipaletteGdiPalette(process.nSurfaceBits))
    platform.presenter->RealisePalette(OmnipaletteTable());
}

void Display::SetScreenPixel(int32_t x, int32_t y, uint32_t colour) {
  if (!screenLent_) return;
  if (bUseDevice) {
    // WriteDevicePixel works out its address without checking it, so a point off the screen has to
    // be stopped here.
    if (x < 0 || y < 0 || x >= lentScreen_.width || y >= lentScreen_.height) return;
    WriteDevicePixel(lentScreen_, x, y, PackColour(lentScreen_.format, colour));
    // Right and bottom lie one past the pixel: 5, 7 is reported as 5, 7, 6, 8.
    device->PixelsChanged(primary.device, Rect{x, y, x + 1, y + 1});
    return;
  }
  if (platform.presenter) platform.presenter->SetPixel(x, y, colour);
}

void Display::ReturnScreen() {
  if (!screenLent_) return;
  // Cleared before the device answers, so the loan is over even if the return is refused.
  screenLent_ = false;
  // Nothing is left to do when the device will not take its pixels back.
  if (bUseDevice && device && primary.device) (void)device->ReturnPixels(primary.device);
  // Drops the pointer to the lent pixels, which is not to be used once they are returned.
  lentScreen_ = LentPixels{};
}
