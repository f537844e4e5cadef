// The draw list: one square surface per on-screen actor, composed over the
// backdrop with dirty rectangles, with the stamps items leave on the backdrop.
#include <algorithm>

#include "engine/core/process_state.h"
#include "engine/core/services.h"
#include "engine/display/display.h"
#include "engine/display/update_rects.h"
#include "engine/platform/screen_presenter.h"

namespace {

// The pre-rotated slot chosen when an item is made: angle / 16, and 0 when
// that leaves the 16 slots.
int32_t AddObjectSlot(int32_t angle) {
  const int32_t k = angle / 16;
  return (k > 15 || k < 0) ? 0 : k;
}

// The pre-rotated slot chosen on refresh: the 22.5-degree step, clamped.
int32_t RefreshSlot(int32_t angle) {
  const int32_t k = int32_t(angle * (1 / 22.5));
  return std::clamp(k, 0, 15);
}

std::unique_ptr<Image> CopyOf(const Image& source) {
  auto copy = std::make_unique<Image>();
  // Without memory the copy has no pixels, which every blit refuses.
  (void)source.CopyTo(copy.get(), true);
  return copy;
}

// Whether a sprite of width x height in a box of boxWidth x boxHeight may be
// drawn on a display of displayWidth x displayHeight: no side beyond twice the
// display's larger side (and 2048 at least, also for a display that never
// started), whatever its sign, since a box's diagonal squares its sides. Such
// a sprite could never be seen whole, and damaged show parameters would
// otherwise ask for pictures of many gigabytes.
[[nodiscard]] bool DrawableSize(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight,
                                int32_t displayWidth, int32_t displayHeight) {
  const int64_t limit = 2 * int64_t(std::max({displayWidth, displayHeight, 1024}));
  for (int64_t side : {int64_t(width), int64_t(height), int64_t(boxWidth), int64_t(boxHeight)})
    if (side > limit || -side > limit) return false;
  return true;
}

}  // namespace

DrawItem* Display::FindItem(int32_t handle) {
  const auto found = itemsById_.find(handle);
  return found != itemsById_.end() ? found->second : nullptr;
}

Point Display::MappedCentre(const DrawItem& item) const {
  if (item.pMapping) return item.pMapping->MapPoint(item.x, item.y);
  return Point{item.x, item.y};
}

// `frame` at width x height, mirrored and flipped as asked and turned by
// `angle`; made anew with `remake`. The scaled picture the turn starts from
// is never made on its own: nothing else draws it.
std::shared_ptr<Image> Display::TurnedPicture(Image& frame, int32_t width, int32_t height,
                                              bool mirror, bool flip, int32_t angle, bool remake) {
  int32_t turn = angle % 360;
  if (turn < 0) turn += 360;
  const PictureKey key{
      &frame, frame.pixels.Data(), PictureKey::Kind::Turned, width, height, turn, mirror, flip};
  if (!remake)
    if (std::shared_ptr<Image> kept = turnedPictures.Find(key)) return kept;
  // Made in the storage of a picture the cache let go where it can.
  const int64_t side = frame.rotateInWidth ? width : Image::Diagonal(width, height);
  const int64_t bytes = PixelBuffer::PictureBytes(frame.BitCount(), std::max<int64_t>(side, 0),
                                                  std::max<int64_t>(side, 0));
  std::shared_ptr<Image> shown = turnedPictures.TakeSpare(size_t(std::max<int64_t>(bytes, 0)));
  if (!shown || !Image::ScaledTurnInto(*shown, frame, width, height, mirror, flip, angle))
    shown = Image::ScaledTurnedCopy(frame, width, height, mirror, flip, angle);
  turnedPictures.Keep(key, shown);
  return shown;
}

// A copy of rotated slot `k` of `frame` scaled to width x height; null (with
// an exit request) when the frame has no such copy.
std::shared_ptr<Image> Display::SlotPicture(Image& frame, int32_t k, int32_t width, int32_t height,
                                            bool remake) {
  Image* slot = frame.rotations[size_t(k)].get();
  if (!slot) {
    services.ExitWithCode(ExitCode::RefreshNoRotation);
    return nullptr;
  }
  const PictureKey key{slot, slot->pixels.Data(), PictureKey::Kind::Slot, width, height, k};
  if (!remake)
    if (std::shared_ptr<Image> kept = pictures.Find(key)) return kept;
  std::shared_ptr<Image> shown = CopyOf(*slot);
  if (!shown->Scale(width, height)) services.DebugLog("A pre-rotated copy keeps its size");
  shown->opaqueRuns = shown->FindOpaqueRuns();
  pictures.Keep(key, shown);
  return shown;
}

int32_t Display::AddObject(Image* image, const CoordMapping* mapping, int32_t width, int32_t height,
                           int32_t boxWidth, int32_t boxHeight, int32_t angle, int32_t frame,
                           ItemBlit blitCode, uint32_t colourKey, bool mirror, bool flip) {
  services.DebugLog("AddObject");
  if (!image) {
    services.ExitWithCode(ExitCode::NoPicture);
    return 0;
  }
  if (!DrawableSize(width, height, boxWidth, boxHeight, nDisplayWidth, nDisplayHeight)) {
    services.ExitWithCode(ExitCode::ItemTooLarge);
    return 0;
  }
  auto item = std::make_unique<DrawItem>();
  // A number is used up even when the item is not made after all.
  item->nId = ++process.nLastObjectId;
  item->pSource = image;
  if (process.bRotateActors) {
    item->pShown = SlotPicture(*image, AddObjectSlot(angle), width, height, false);
    if (!item->pShown) return 0;
  } else {
    item->pShown = TurnedPicture(*image, width, height, mirror, flip, angle, false);
  }

  const int32_t w = item->pShown->Width();
  const int32_t h = item->pShown->Height();
  // The box's diagonal fits the picture at any angle when it is drawn at the
  // box size; behaviours that draw larger (whirlpool 1.4x, burst 1.2x) would
  // otherwise end the show, so the surface takes the picture's size instead.
  const int32_t side = std::max({Image::Diagonal(boxWidth, boxHeight), w, h});
  // The caller tries again next frame when the device has no room.
  if (CreateSurface(side, side, false, item->surface) != SurfaceResult::Ok) return 0;
  if (DrawToDC(item->Surface(), *item->pShown, (side - w) / 2, (side - h) / 2) !=
      SurfaceResult::Ok) {
    ReleaseSurface(item->surface);
    return 0;
  }
  if (IsKeyed(blitCode) && !SetSurfaceColorKey(item->Surface(), colourKey)) {
    ReleaseSurface(item->surface);
    return 0;
  }

  item->pMapping = mapping;
  item->nWidth = width;
  item->nHeight = height;
  item->nAngle = angle;
  item->nFrame = frame;
  item->nBlitCode = blitCode;
  item->crKey = colourKey;
  item->nSurfaceWidth = item->nSurfaceHeight = side;
  item->bVisible = true;
  const int32_t id = item->nId;
  itemsById_.emplace(id, item.get());
  apItems.push_back(std::move(item));
  nItems = int32_t(apItems.size());
  return id;
}

bool Display::PlaceObject(int32_t handle, int32_t x, int32_t y) {
  services.DebugLog("PlaceObject");
  DrawItem* item = FindItem(handle);
  if (!item) return false;
  item->x = x;
  item->y = y;
  return true;
}

void Display::SetObjectVisible(int32_t handle, bool visible) {
  if (DrawItem* item = FindItem(handle)) item->bVisible = visible;
}

Image* Display::GetObjectImage(int32_t handle) {
  DrawItem* item = FindItem(handle);
  return item ? item->pShown.get() : nullptr;
}

bool Display::RedrawItem(DrawItem& item) {
  int32_t width = 0;
  int32_t height = 0;
  // A surface that cannot tell its size is made anew below, as one too small.
  if (!GetSurfaceSize(item.Surface(), width, height)) width = height = 0;
  if (width != height) {
    services.ExitWithCode(ExitCode::RefreshFailed);
    return false;
  }
  const int32_t w = Image::Width(item.pShown.get());
  const int32_t h = Image::Height(item.pShown.get());
  if (w > width || h > height) {
    // The picture outgrew its surface (an actor drawn larger than its box):
    // make the surface anew at the picture's size rather than end the show.
    const int32_t side = std::max(w, h);
    SurfaceSlot grown;
    if (CreateSurface(side, side, false, grown) != SurfaceResult::Ok) {
      services.ExitWithCode(ExitCode::RefreshTooLarge);
      return false;
    }
    ReleaseSurface(item.surface);
    item.surface = std::move(grown);
    item.nSurfaceWidth = item.nSurfaceHeight = width = height = side;
    if (IsKeyed(item.nBlitCode) && !SetSurfaceColorKey(item.Surface(), item.crKey)) return false;
  }
  return !item.pShown || DrawToDC(item.Surface(), *item.pShown, (width - w) / 2,
                                  (height - h) / 2) == SurfaceResult::Ok;
}

bool Display::RefreshObject(int32_t handle, int32_t width, int32_t height, int32_t angle,
                            int32_t frame, bool force, bool mirror, bool flip) {
  DrawItem* found = FindItem(handle);
  if (!found) return false;
  DrawItem& item = *found;
  // The picture this refresh replaces goes back to the cache's spares once
  // nothing else holds it (by then the item surface shows the new one).
  struct GiveBack {
    PictureCache& cache;
    std::shared_ptr<Image> picture;
    ~GiveBack() { cache.GiveSpare(std::move(picture)); }
  } giveBack{turnedPictures, item.pShown};
  const bool prerotated = process.bRotateActors;
  if (!DrawableSize(width, height, 0, 0, nDisplayWidth, nDisplayHeight)) {
    services.ExitWithCode(ExitCode::RefreshTooLarge);
    return false;
  }

  if (frame == item.nFrame && !force) {
    if (width == item.nWidth && height == item.nHeight) {
      if (angle == item.nAngle) return true;  // nothing changed
      if (!prerotated) {
        int32_t a = angle;
        if (a > 360) a -= 360;
        if (a < 0) a += 360;
        item.pShown = TurnedPicture(*item.pSource, width, height, mirror, flip, a, false);
        item.nWidth = width;
        item.nHeight = height;
        item.nAngle = a;
        return RedrawItem(item);
      }
      // Only a change of the 22.5-degree slot needs a new picture.
      const int32_t k = RefreshSlot(angle);
      const int32_t previous = int32_t(item.nAngle * (1 / 22.5));
      if (k == previous) {
        item.nAngle = angle;
        return true;
      }
      std::shared_ptr<Image> shown = SlotPicture(*item.pSource, k, width, height, false);
      if (!shown) return false;
      item.pShown = std::move(shown);
    } else if (!prerotated) {
      item.pShown = TurnedPicture(*item.pSource, width, height, mirror, flip, angle, false);
    } else {
      const int32_t k = RefreshSlot(angle);
      if (item.pShown && item.pShown->Width() == width && item.pShown->Height() == height)
        return true;
      std::shared_ptr<Image> shown = SlotPicture(*item.pSource, k, width, height, false);
      if (!shown) return false;
      item.pShown = std::move(shown);
    }
  } else {
    // A new frame: walk the sequence from its first frame.
    Image* reached = item.pSource ? item.pSource->first : nullptr;
    for (int32_t step = 0; step < frame; ++step) {
      if (!reached) {
        services.ExitWithCode(ExitCode::RefreshFrameMissing);
        return false;
      }
      reached = reached->next;
    }
    if (!reached) return false;
    item.pSource = reached;
    // A forced refresh makes its pictures anew.
    const bool remake = force;
    if (!prerotated) {
      item.pShown = TurnedPicture(*reached, width, height, mirror, flip, angle, remake);
    } else {
      item.pShown.reset();
      item.pShown = SlotPicture(*reached, RefreshSlot(angle), width, height, remake);
      if (!item.pShown) return false;
    }
    item.nFrame = frame;
  }
  item.nWidth = width;
  item.nHeight = height;
  item.nAngle = angle;
  return RedrawItem(item);
}

void Display::UpdateDrawList(UpdateRectList* updateRects) {
  services.DebugLog("UpdateDrawList");
  if (!updateRects) return;
  for (auto& item : apItems) {
    const Point centre = MappedCentre(*item);
    // The square uses the width for both sides.
    const int32_t s = Image::Width(item->pShown.get());
    const int32_t half = s / 2;
    updateRects->AddUpdateRect(centre.x - half, centre.y - half, centre.x - half + s,
                               centre.y - half + s);
  }
  updateRects->MergeUpdateRects();
}

Rect Display::OpaquePart(const DrawItem& item, const Rect& r, int32_t offX, int32_t offY) const {
  const OpaqueRuns* runs = item.pShown ? item.pShown->opaqueRuns.get() : nullptr;
  if (!runs || runs->width != item.pShown->Width() || runs->height != item.pShown->Height() ||
      runs->rowStart.size() != size_t(runs->height) + 1)
    return r;
  const Rect& box = runs->box;
  const Rect part = r.Intersected(box.Translated(offX, offY));
  return part.IsEmpty() ? Rect{} : part;
}

bool Display::BlitItems(ItemPass pass) {
  bool all = true;
  for (size_t i = 0; i < apItems.size(); ++i) {
    services.DebugLog("_BlitItem");
    all = BlitFoundItem(*apItems[i], pass) && all;
  }
  return all;
}

bool Display::BlitItem(int32_t handle, ItemPass pass) {
  services.DebugLog("_BlitItem");
  DrawItem* found = FindItem(handle);
  if (!found) {
    services.ExitWithCode(ExitCode::BlitNoItem);
    return false;
  }
  return BlitFoundItem(*found, pass);
}

bool Display::BlitFoundItem(DrawItem& item, ItemPass pass) {
  int32_t surfaceWidth = 0;
  int32_t surfaceHeight = 0;
  // A surface that cannot tell its size reads as 0 x 0: the blits below meet
  // its fault (a lost surface is restored there).
  if (!GetSurfaceSize(item.Surface(), surfaceWidth, surfaceHeight))
    surfaceWidth = surfaceHeight = 0;
  if (surfaceWidth != surfaceHeight) services.ExitWithCode(ExitCode::BlitFailed);
  const int32_t w = Image::Width(item.pShown.get());
  const int32_t h = Image::Height(item.pShown.get());
  const int32_t offX = (surfaceWidth - w) / 2;
  const int32_t offY = (surfaceHeight - h) / 2;

  for (;;) {
    const Point centre = MappedCentre(item);
    const Rect d{centre.x - w / 2, centre.y - h / 2, centre.x - w / 2 + w, centre.y - h / 2 + h};
    // The item clip stops one pixel short of the right and bottom edges.
    Rect c = d.Intersected(SizeRect(nDisplayWidth - 1, nDisplayHeight - 1));
    if (c.IsEmpty()) c = Rect{};
    Rect r{offX, offY, offX + w, offY + h};
    if (c.Width() < w) {
      if (c.left == 0)
        r.left = offX - d.left;
      else
        r.right = offX + c.Width();
    }
    if (c.Height() < h) {
      if (c.top == 0)
        r.top = offY - d.top;
      else
        r.bottom = offY + c.Height();
    }
    if (c.Width() == 0 || c.Height() == 0) return true;

    // The last blit's answer says whether to draw again or restore; a
    // failure of any of them is kept, so that a later one cannot hide it.
    SurfaceResult last = SurfaceResult::Ok;
    bool failed = false;
    auto note = [&](SurfaceResult result) {
      last = result;
      if (result == SurfaceResult::Failed) failed = true;
    };
    // The item surface's own redraws (XOR mode), which the blits do not report.
    SurfaceResult drawFault = SurfaceResult::Ok;
    const bool keyed = IsKeyed(item.nBlitCode);
    // Keyed blits copy the same pixels from the part of r that holds opaque
    // ones (on the device, which reads every pixel of what it is given).
    Rect kr = r;
    if (bUseDevice && FastBlits()) kr = OpaquePart(item, r, offX, offY);
    const int32_t kx = c.left + kr.left - r.left;
    const int32_t ky = c.top + kr.top - r.top;
    const bool anyOpaque = kr.Width() > 0 && kr.Height() > 0;
    auto keyedBlt = [&](const SurfaceRef& dest) {
      return anyOpaque ? BltFast(dest, kx, ky, item.Surface(), kr, true) : SurfaceResult::Ok;
    };
    if (!keyed) {
      note(BltFast(Back(), c.left, c.top, item.Surface(), r, false));
    } else if (item.bVisible) {
      note(keyedBlt(Back()));
    }

    if (StampsXor(item.nBlitCode)) {
      if (!pXorBuffer) {
        services.ExitWithCode(ExitCode::BlitFailed);
        return false;
      }
      // The silhouette: the item's opaque pixels take the XOR buffer's
      // pixels under them; everything that kept its value turns transparent.
      std::unique_ptr<Image> t = CopyOf(*item.pShown);
      if (t->BitCount() == pXorBuffer->BitCount())
        pXorBuffer->Blt(t.get(), c, Point{r.left - offX, r.top - offY}, BlitCode::Capture);
      drawFault = DrawToDC(item.Surface(), *t, offX, offY);
      t.reset();
      // Without its silhouette the item would stamp itself: no stamp then.
      if (drawFault == SurfaceResult::Ok && item.bVisible) note(keyedBlt(Backdrop()));
      const SurfaceResult restored = DrawToDC(item.Surface(), *item.pShown, offX, offY);
      if (drawFault == SurfaceResult::Ok) drawFault = restored;
    }
    if (pass == ItemPass::DrawAndStamp)
      note(keyed ? keyedBlt(Backdrop())
                 : BltFast(Backdrop(), c.left, c.top, item.Surface(), r, false));
    if (last == SurfaceResult::Ok) last = drawFault;

    if (last == SurfaceResult::StillDrawing) continue;
    if (last == SurfaceResult::SurfaceLost) {
      // The item was not drawn this frame whether or not the restore worked;
      // a failed restore has requested the show's end itself.
      (void)RestoreLostObjects();
      return false;
    }
    if (failed || last != SurfaceResult::Ok) {
      services.DebugLog("An item blit failed");
      return false;
    }
    return true;
  }
}

bool Display::DrawList(UpdateRectList* updateRects, DrawListPass pass) {
  services.DebugLog("DrawList");
  if (!updateRects) return true;
  if (pass == DrawListPass::Present && !bUseDevice && platform.presenter &&
      platform.presenter->ScreenReplaced())
    bRepaintScreen = true;
  if (pass == DrawListPass::Present && bRepaintScreen) {
    // A restored screen holds nothing of the show: it takes the whole back
    // buffer once, so the picture is whole again at the end of this frame.
    services.DebugLog("Blt from backbuffer to screen\n");
    const SurfaceResult result =
        BltFastWait(Primary(), 0, 0, Back(), Rect{0, 0, nDisplayWidth, nDisplayHeight}, false);
    if (result == SurfaceResult::SurfaceLost) {
      (void)RestoreLostObjects();  // the copy failed either way; see BlitFoundItem
      return false;
    }
    if (result != SurfaceResult::Ok) return false;
    bRepaintScreen = false;
    return true;
  }
  for (const Rect& entry : updateRects->apFlush) {
    const Rect r = entry.Intersected(SizeRect(nDisplayWidth, nDisplayHeight));
    if (r.IsEmpty()) continue;
    SurfaceResult result;
    if (pass == DrawListPass::RestoreBackdrop) {
      services.DebugLog("Blt from Backdrop to Backbuffer\n");
      result = BltFastWait(Back(), r.left, r.top, Backdrop(), r, false);
    } else {
      services.DebugLog("Blt from backbuffer to screen\n");
      result = BltFastWait(Primary(), r.left, r.top, Back(), r, false);
    }
    if (result == SurfaceResult::SurfaceLost) {
      (void)RestoreLostObjects();  // the copy failed either way; see BlitFoundItem
      return false;
    }
    if (result != SurfaceResult::Ok) return false;
  }
  return true;
}
