/*
 * Drives DirectDraw through a ddraw.dll loaded at run time and hands out surfaces as numbered
 * handles. Load comes first, then Open, which makes the object that surfaces, cooperative level
 * and display mode depend on. When scale_ is above 1, the primary handle stands for two surfaces:
 * a small logical one that takes the drawing, and the real screen, which Enlarge fills from it.
 * While frozen_ or blanked_ is set, blits and lent pixels for the primary surface report success
 * without reaching it; a surface marked lost refuses them until Restore.
 */
#include "platform/win32/ddraw_surfaces.h"

#include <ddraw.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/win32/win32_window.h"

namespace {

// Busy and lost stay apart from other errors, so that a caller can try again or restore; any
// remaining code becomes Failed.
SurfaceResult ResultOf(HRESULT hr) {
  if (hr == DD_OK) return SurfaceResult::Ok;
  if (hr == DDERR_WASSTILLDRAWING) return SurfaceResult::StillDrawing;
  if (hr == DDERR_SURFACELOST) return SurfaceResult::SurfaceLost;
  return SurfaceResult::Failed;
}

DevicePixelFormat FormatOf(const DDSURFACEDESC& desc) {
  DevicePixelFormat format;
  format.bitCount = int32_t(desc.ddpfPixelFormat.dwRGBBitCount);
  format.redMask = desc.ddpfPixelFormat.dwRBitMask;
  format.greenMask = desc.ddpfPixelFormat.dwGBitMask;
  format.blueMask = desc.ddpfPixelFormat.dwBBitMask;
  return format;
}

// The pattern lost surface memory is overwritten with: whatever the restore
// does not redraw would show it.
constexpr uint8_t kLostPattern = 0xA5;

}  // namespace

// Returns null when the DLL or its entry point cannot be found. On success the new object owns the
// library reference and frees it in its destructor.
std::unique_ptr<DirectDrawSurfaces> DirectDrawSurfaces::Load(Win32SaverWindow& window) {
  HMODULE library = LoadLibraryA("ddraw.dll");
  if (!library) return nullptr;
  auto create = reinterpret_cast<CreateFunction>(
      reinterpret_cast<void*>(GetProcAddress(library, "DirectDrawCreate")));
  if (!create) {
    FreeLibrary(library);
    return nullptr;
  }
  return std::unique_ptr<DirectDrawSurfaces>(new DirectDrawSurfaces(window, library, create));
}

DirectDrawSurfaces::DirectDrawSurfaces(Win32SaverWindow& window, HMODULE library,
                                       CreateFunction create)
    : window_(window), library_(library), create_(create) {}

DirectDrawSurfaces::~DirectDrawSurfaces() {
  // The surfaces and the DirectDraw object run code inside the DLL, so they are released before it
  // is unloaded.
  Close();
  if (library_) FreeLibrary(library_);
}

// The pointer leads into surfaces_ and must not be used after Release or Close has erased the
// entry.
DirectDrawSurfaces::Surface* DirectDrawSurfaces::Find(DeviceSurfaceHandle handle) {
  auto it = surfaces_.find(handle);
  return it == surfaces_.end() || !it->second.surface ? nullptr : &it->second;
}

DeviceOpenResult DirectDrawSurfaces::Open() {
  // Creating again would overwrite dd_ and leak the object already held.
  if (dd_) return DeviceOpenResult::Ok;
  const HRESULT hr = create_(nullptr, &dd_, nullptr);
  if (hr == DDERR_DIRECTDRAWALREADYCREATED) return DeviceOpenResult::AlreadyInUse;
  if (FAILED(hr) || !dd_) {
    dd_ = nullptr;
    return DeviceOpenResult::Failed;
  }
  return DeviceOpenResult::Ok;
}

SurfaceResult DirectDrawSurfaces::SetCooperativeLevel(bool exclusive) {
  if (!dd_) return SurfaceResult::Failed;
  // DirectDraw accepts DDSCL_EXCLUSIVE only together with DDSCL_FULLSCREEN, so the two go as a
  // pair.
  return ResultOf(dd_->SetCooperativeLevel(
      window_.Handle(), exclusive ? DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN : DDSCL_NORMAL));
}

SurfaceResult DirectDrawSurfaces::RestoreDisplayMode() {
  if (!dd_) return SurfaceResult::Failed;
  return ResultOf(dd_->RestoreDisplayMode());
}

// Surfaces are released before the object that made them. A second call finds nothing to do, which
// lets the destructor call it after an explicit Close. next_ is not reset, so handles from before
// do not come to name surfaces made after a new Open.
void DirectDrawSurfaces::Close() {
  for (auto& [handle, s] : surfaces_) {
    if (s.surface) s.surface->Release();
    if (s.screen) s.screen->Release();
  }
  surfaces_.clear();
  if (dd_) dd_->Release();
  dd_ = nullptr;
}

SurfaceResult DirectDrawSurfaces::CreateSurface(int32_t width, int32_t height, bool primary,
                                                DeviceSurfaceHandle& surface) {
  // The handle stays 0 on each failing path.
  surface = 0;
  if (!dd_) return SurfaceResult::Failed;
  DDSURFACEDESC desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof desc;
  if (primary) {
    // The primary surface takes its size from the display mode; width and height are ignored.
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  } else {
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.dwWidth = DWORD(width);
    desc.dwHeight = DWORD(height);
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  }
  IDirectDrawSurface* made = nullptr;
  const HRESULT hr = dd_->CreateSurface(&desc, &made, nullptr);
  if (FAILED(hr) || !made) return FAILED(hr) ? ResultOf(hr) : SurfaceResult::Failed;
  Surface entry;
  entry.surface = made;
  entry.primary = primary;
  if (primary && scale_ > 1) {
    // The engine's screen: the logical size, in the screen's own format.
    DDSURFACEDESC screenDesc;
    std::memset(&screenDesc, 0, sizeof screenDesc);
    screenDesc.dwSize = sizeof screenDesc;
    HRESULT got = made->GetSurfaceDesc(&screenDesc);
    DDSURFACEDESC logical;
    std::memset(&logical, 0, sizeof logical);
    logical.dwSize = sizeof logical;
    logical.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    // The division drops any remainder: a screen 1366 wide at scale 4 gives 341 logical columns,
    // which cover 1364 screen columns. No pixel format is requested, so the surface gets the
    // display's, which Enlarge relies on when it copies pixel bytes unchanged.
    logical.dwWidth = screenDesc.dwWidth / DWORD(scale_);
    logical.dwHeight = screenDesc.dwHeight / DWORD(scale_);
    logical.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface* small = nullptr;
    if (SUCCEEDED(got)) got = dd_->CreateSurface(&logical, &small, nullptr);
    if (FAILED(got) || !small) {
      // The screen surface is not in surfaces_ yet, so Close would not release it.
      made->Release();
      return FAILED(got) ? ResultOf(got) : SurfaceResult::Failed;
    }
    // From here on `surface` is what the engine describes, locks and blits to, and `screen` is the
    // visible one behind it. With scale 1 `screen` stays null and `surface` is the display itself.
    entry.screen = made;
    entry.surface = small;
  }
  surface = next_++;
  surfaces_[surface] = std::move(entry);
  return SurfaceResult::Ok;
}

SurfaceResult DirectDrawSurfaces::Describe(DeviceSurfaceHandle handle, int32_t& width,
                                           int32_t& height, DevicePixelFormat& format) {
  Surface* s = Find(handle);
  if (!s) return SurfaceResult::Failed;
  DDSURFACEDESC desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof desc;
  const HRESULT hr = s->surface->GetSurfaceDesc(&desc);
  if (FAILED(hr)) return ResultOf(hr);
  width = int32_t(desc.dwWidth);
  height = int32_t(desc.dwHeight);
  format = FormatOf(desc);
  return SurfaceResult::Ok;
}

SurfaceResult DirectDrawSurfaces::LendPixels(DeviceSurfaceHandle handle, LentPixels& pixels) {
  Surface* s = Find(handle);
  if (!s) return SurfaceResult::Failed;
  // This flag is set by LoseSurfaces, not by DirectDraw, which would still grant the lock.
  if (s->lost) return SurfaceResult::SurfaceLost;
  DDSURFACEDESC desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof desc;
  if (s->primary && (frozen_ || blanked_)) {
    // The held screen takes no more pixels: lend a copy of its size.
    if (FAILED(s->surface->GetSurfaceDesc(&desc))) return SurfaceResult::Failed;
    // The copy has no padding between rows: 640 pixels at 16 bits make a pitch of 1280 bytes. It
    // starts zeroed, not with the screen's contents, and what is written into it is dropped. It
    // lives in copy_, so the next such loan reuses the buffer.
    const int32_t bytes = int32_t(desc.ddpfPixelFormat.dwRGBBitCount / 8);
    pixels.pitch = int32_t(desc.dwWidth) * bytes;
    copy_.assign(size_t(pixels.pitch) * desc.dwHeight, 0);
    pixels.bits = copy_.data();
    s->lentCopy = true;
  } else {
    const HRESULT hr = s->surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
    if (FAILED(hr)) return ResultOf(hr);
    pixels.bits = static_cast<uint8_t*>(desc.lpSurface);
    pixels.pitch = int32_t(desc.lPitch);
    s->lent = true;
  }
  pixels.width = int32_t(desc.dwWidth);
  pixels.height = int32_t(desc.dwHeight);
  pixels.format = FormatOf(desc);
  return SurfaceResult::Ok;
}

SurfaceResult DirectDrawSurfaces::ReturnPixels(DeviceSurfaceHandle handle) {
  Surface* s = Find(handle);
  if (!s) return SurfaceResult::Failed;
  // The copy was never locked, so there is nothing to unlock.
  if (s->lentCopy) {
    s->lentCopy = false;
    return SurfaceResult::Ok;
  }
  s->lent = false;
  // The unlock must come before Enlarge, which locks the same surface itself.
  const SurfaceResult returned = ResultOf(s->surface->Unlock(nullptr));
  if (s->screen) {
    std::vector<Rect> changed;
    // Taking the list out first leaves it empty for the next loan, even when a failing Enlarge
    // returns early.
    changed.swap(s->changed);
    for (const Rect& rect : changed) {
      const SurfaceResult shown = Enlarge(*s, rect);
      if (shown != SurfaceResult::Ok) return shown;
    }
  }
  return returned;
}

void DirectDrawSurfaces::PixelsChanged(DeviceSurfaceHandle handle, const Rect& rect) {
  Surface* s = Find(handle);
  if (!s || !s->screen || frozen_) return;
  // The surface is still locked by the loan, so Enlarge could not lock it; ReturnPixels shows the
  // rectangle later.
  if (s->lent) {
    s->changed.push_back(rect);
    return;
  }
  // Written through pixels already returned: shown now. A lost screen is
  // found at the next blit, which the engine looks at.
  (void)Enlarge(*s, rect);
}

// Copies `rect`, in logical pixels, to the screen with each pixel repeated n times across and
// down. Pixels are moved as raw bytes, so both surfaces must have the same format. An empty or
// wholly outside rectangle is Ok and draws nothing.
SurfaceResult DirectDrawSurfaces::Enlarge(Surface& primary, const Rect& rect) {
  const int32_t n = scale_;
  DDSURFACEDESC from, to;
  std::memset(&from, 0, sizeof from);
  from.dwSize = sizeof from;
  if (FAILED(primary.surface->GetSurfaceDesc(&from))) return SurfaceResult::Failed;
  std::memset(&to, 0, sizeof to);
  to.dwSize = sizeof to;
  if (FAILED(primary.screen->GetSurfaceDesc(&to))) return SurfaceResult::Failed;
  // Clipping comes before the multiplication by n, so the INT32_MAX edges that ShowAgain passes
  // shrink to the surface's size and cannot overflow. Dividing the screen's size by n keeps the
  // enlarged rectangle on the screen.
  const int32_t left = std::max(rect.left, 0), top = std::max(rect.top, 0);
  const int32_t right = std::min({rect.right, int32_t(from.dwWidth), int32_t(to.dwWidth) / n});
  const int32_t bottom = std::min({rect.bottom, int32_t(from.dwHeight), int32_t(to.dwHeight) / n});
  if (left >= right || top >= bottom) return SurfaceResult::Ok;
  RECT source{left, top, right, bottom};
  RECT dest{left * n, top * n, right * n, bottom * n};
  HRESULT hr = primary.surface->Lock(&source, &from, DDLOCK_WAIT | DDLOCK_READONLY, nullptr);
  if (FAILED(hr)) return ResultOf(hr);
  hr = primary.screen->Lock(&dest, &to, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr);
  if (FAILED(hr)) {
    // The first lock is already held and must not outlive this failure.
    primary.surface->Unlock(nullptr);
    return ResultOf(hr);
  }
  const size_t bytes = from.ddpfPixelFormat.dwRGBBitCount / 8;
  // Lock was given a rectangle, so both pointers already stand at its top left corner, and rows
  // and columns count from 0.
  const auto* in = static_cast<const uint8_t*>(from.lpSurface);
  auto* out = static_cast<uint8_t*>(to.lpSurface);
  for (int32_t row = 0; row < bottom - top; ++row) {
    const uint8_t* line = in + size_t(row) * size_t(from.lPitch);
    uint8_t* first = out + size_t(row) * size_t(n) * size_t(to.lPitch);
    uint8_t* at = first;
    for (int32_t column = 0; column < right - left; ++column)
      for (int32_t k = 0; k < n; ++k, at += bytes)
        std::memcpy(at, line + size_t(column) * bytes, bytes);
    const size_t rowBytes = size_t(right - left) * size_t(n) * bytes;
    for (int32_t k = 1; k < n; ++k)
      std::memcpy(first + size_t(k) * size_t(to.lPitch), first, rowBytes);
  }
  primary.screen->Unlock(nullptr);
  primary.surface->Unlock(nullptr);
  return SurfaceResult::Ok;
}

SurfaceResult DirectDrawSurfaces::Blt(DeviceSurfaceHandle dest, int32_t x, int32_t y,
                                      DeviceSurfaceHandle source, const Rect& rect, bool keyed) {
  Surface* to = Find(dest);
  Surface* from = Find(source);
  if (!to || !from) return SurfaceResult::Failed;
  if (to->lost || from->lost) return SurfaceResult::SurfaceLost;
  // Reported as done, so the engine goes on drawing while the screen is held.
  if (to->primary && (frozen_ || blanked_)) return SurfaceResult::Ok;
  RECT r{LONG(rect.left), LONG(rect.top), LONG(rect.right), LONG(rect.bottom)};
  // BltFast does not clip, so the rectangle must fit both surfaces. No wait flag is passed: a busy
  // blitter comes back as StillDrawing with nothing drawn. With `keyed`, pixels of the source's
  // SetColorKey colour are left out.
  const SurfaceResult drawn = ResultOf(to->surface->BltFast(
      DWORD(x), DWORD(y), from->surface, &r, keyed ? DDBLTFAST_SRCCOLORKEY : DDBLTFAST_NOCOLORKEY));
  if (drawn != SurfaceResult::Ok || !to->screen) return drawn;
  return Enlarge(*to, Rect{x, y, x + rect.Width(), y + rect.Height()});
}

SurfaceResult DirectDrawSurfaces::SetColorKey(DeviceSurfaceHandle handle, uint32_t key) {
  Surface* s = Find(handle);
  if (!s) return SurfaceResult::Failed;
  if (s->lost) return SurfaceResult::SurfaceLost;
  // Low and high ends are equal, so exactly one colour is transparent.
  DDCOLORKEY colourKey{key, key};
  return ResultOf(s->surface->SetColorKey(DDCKEY_SRCBLT, &colourKey));
}

SurfaceResult DirectDrawSurfaces::Restore(DeviceSurfaceHandle handle) {
  Surface* s = Find(handle);
  if (!s) return SurfaceResult::Failed;
  // The visible screen can be lost separately from the logical surface; if it cannot be restored,
  // the call stops with the logical surface untouched.
  if (s->screen && s->screen->IsLost() == DDERR_SURFACELOST) {
    const HRESULT screenRestored = s->screen->Restore();
    if (FAILED(screenRestored)) return ResultOf(screenRestored);
  }
  const HRESULT hr = s->surface->Restore();
  // Restoring brings back the memory, not the picture, so the caller must redraw. Only surfaces
  // marked by LoseSurfaces are counted in restored_.
  if (SUCCEEDED(hr) && s->lost) {
    s->lost = false;
    ++restored_;
  }
  return ResultOf(hr);
}

void DirectDrawSurfaces::Release(DeviceSurfaceHandle handle) {
  auto it = surfaces_.find(handle);
  if (it == surfaces_.end()) return;
  // Both references of a scaled primary are given up; an unknown handle is ignored.
  if (it->second.surface) it->second.surface->Release();
  if (it->second.screen) it->second.screen->Release();
  surfaces_.erase(it);
}

void DirectDrawSurfaces::ShowAgain() {
  for (auto& [handle, s] : surfaces_) {
    if (!s.primary || !s.surface || frozen_ || blanked_) continue;
    if (s.screen) {
      // The screen again from the logical one, all of it.
      (void)Enlarge(s, Rect{0, 0, INT32_MAX, INT32_MAX});
      continue;
    }
    // Locking and unlocking the whole screen marks all of it as drawn.
    DDSURFACEDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    if (SUCCEEDED(s.surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)))
      s.surface->Unlock(nullptr);
  }
}

void DirectDrawSurfaces::SetBlank(bool on) {
  // Only a change acts; otherwise repeating SetBlank(false) would lose the surfaces again.
  if (on == blanked_) return;
  blanked_ = on;
  if (!on) {
    // Ending the blank makes the engine restore and redraw its off-screen surfaces, as after a
    // real loss. The flag is cleared first, so its blits reach the primary surface again.
    LoseSurfaces();
    return;
  }
  for (auto& [handle, s] : surfaces_) {
    if (!s.primary || !s.surface || s.lost) continue;
    DDBLTFX fill;
    std::memset(&fill, 0, sizeof fill);
    fill.dwSize = sizeof fill;
    fill.dwFillColor = 0;
    s.surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fill);
  }
}

void DirectDrawSurfaces::LoseSurfaces() {
  for (auto& [handle, s] : surfaces_) {
    // The primary keeps its contents, and a surface already lost is not counted twice.
    if (s.primary || !s.surface || s.lost) continue;
    DDSURFACEDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    if (SUCCEEDED(s.surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) {
      // Filled row by row, because the pitch can be wider than the visible pixels.
      for (DWORD row = 0; row < desc.dwHeight; ++row)
        std::memset(static_cast<uint8_t*>(desc.lpSurface) + size_t(row) * size_t(desc.lPitch),
                    kLostPattern, size_t(desc.dwWidth) * (desc.ddpfPixelFormat.dwRGBBitCount / 8));
      s.surface->Unlock(nullptr);
    }
    // Marked even when the lock failed and the pattern could not be written.
    s.lost = true;
    ++lost_;
  }
}
