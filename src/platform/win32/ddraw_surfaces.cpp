#include "platform/win32/ddraw_surfaces.h"

#include <ddraw.h>

#include <cstring>

#include "platform/win32/win32_window.h"

namespace {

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
  Close();
  if (library_) FreeLibrary(library_);
}

DirectDrawSurfaces::Surface* DirectDrawSurfaces::Find(DeviceSurfaceHandle handle) {
  auto it = surfaces_.find(handle);
  return it == surfaces_.end() || !it->second.surface ? nullptr : &it->second;
}

DeviceOpenResult DirectDrawSurfaces::Open() {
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
  return ResultOf(dd_->SetCooperativeLevel(
      window_.Handle(), exclusive ? DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN : DDSCL_NORMAL));
}

SurfaceResult DirectDrawSurfaces::RestoreDisplayMode() {
  if (!dd_) return SurfaceResult::Failed;
  return ResultOf(dd_->RestoreDisplayMode());
}

void DirectDrawSurfaces::Close() {
  for (auto& [handle, s] : surfaces_)
    if (s.surface) s.surface->Release();
  surfaces_.clear();
  if (dd_) dd_->Release();
  dd_ = nullptr;
}

SurfaceResult DirectDrawSurfaces::CreateSurface(int32_t width, int32_t height, bool primary,
                                                DeviceSurfaceHandle& surface) {
  surface = 0;
  if (!dd_) return SurfaceResult::Failed;
  DDSURFACEDESC desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof desc;
  if (primary) {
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
  surface = next_++;
  surfaces_[surface] = Surface{made, primary, false, false};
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
  if (s->lost) return SurfaceResult::SurfaceLost;
  DDSURFACEDESC desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof desc;
  if (s->primary && (frozen_ || blanked_)) {
    // The held screen takes no more pixels: lend a copy of its size.
    if (FAILED(s->surface->GetSurfaceDesc(&desc))) return SurfaceResult::Failed;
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
  }
  pixels.width = int32_t(desc.dwWidth);
  pixels.height = int32_t(desc.dwHeight);
  pixels.format = FormatOf(desc);
  return SurfaceResult::Ok;
}

SurfaceResult DirectDrawSurfaces::ReturnPixels(DeviceSurfaceHandle handle) {
  Surface* s = Find(handle);
  if (!s) return SurfaceResult::Failed;
  if (s->lentCopy) {
    s->lentCopy = false;
    return SurfaceResult::Ok;
  }
  return ResultOf(s->surface->Unlock(nullptr));
}

SurfaceResult DirectDrawSurfaces::Blt(DeviceSurfaceHandle dest, int32_t x, int32_t y,
                                      DeviceSurfaceHandle source, const Rect& rect, bool keyed) {
  Surface* to = Find(dest);
  Surface* from = Find(source);
  if (!to || !from) return SurfaceResult::Failed;
  if (to->lost || from->lost) return SurfaceResult::SurfaceLost;
  if (to->primary && (frozen_ || blanked_)) return SurfaceResult::Ok;
  RECT r{LONG(rect.left), LONG(rect.top), LONG(rect.right), LONG(rect.bottom)};
  return ResultOf(to->surface->BltFast(DWORD(x), DWORD(y), from->surface, &r,
                                       keyed ? DDBLTFAST_SRCCOLORKEY : DDBLTFAST_NOCOLORKEY));
}

SurfaceResult DirectDrawSurfaces::SetColorKey(DeviceSurfaceHandle handle, uint32_t key) {
  Surface* s = Find(handle);
  if (!s) return SurfaceResult::Failed;
  if (s->lost) return SurfaceResult::SurfaceLost;
  DDCOLORKEY colourKey{key, key};
  return ResultOf(s->surface->SetColorKey(DDCKEY_SRCBLT, &colourKey));
}

SurfaceResult DirectDrawSurfaces::Restore(DeviceSurfaceHandle handle) {
  Surface* s = Find(handle);
  if (!s) return SurfaceResult::Failed;
  const HRESULT hr = s->surface->Restore();
  if (SUCCEEDED(hr) && s->lost) {
    s->lost = false;
    ++restored_;
  }
  return ResultOf(hr);
}

void DirectDrawSurfaces::Release(DeviceSurfaceHandle handle) {
  auto it = surfaces_.find(handle);
  if (it == surfaces_.end()) return;
  if (it->second.surface) it->second.surface->Release();
  surfaces_.erase(it);
}

void DirectDrawSurfaces::ShowAgain() {
  for (auto& [handle, s] : surfaces_) {
    if (!s.primary || !s.surface || frozen_ || blanked_) continue;
    // Locking and unlocking the whole screen marks all of it as drawn.
    DDSURFACEDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    if (SUCCEEDED(s.surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)))
      s.surface->Unlock(nullptr);
  }
}

void DirectDrawSurfaces::SetBlank(bool on) {
  if (on == blanked_) return;
  blanked_ = on;
  if (!on) {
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
    if (s.primary || !s.surface || s.lost) continue;
    DDSURFACEDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    if (SUCCEEDED(s.surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) {
      for (DWORD row = 0; row < desc.dwHeight; ++row)
        std::memset(static_cast<uint8_t*>(desc.lpSurface) + size_t(row) * size_t(desc.lPitch),
                    kLostPattern, size_t(desc.dwWidth) * (desc.ddpfPixelFormat.dwRGBBitCount / 8));
      s.surface->Unlock(nullptr);
    }
    s.lost = true;
    ++lost_;
  }
}
