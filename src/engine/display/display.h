#pragma once
// Display: the engine's screen. It chooses a back-end, owns the screen, back
// buffer and backdrop surfaces, the backdrop picture, the XOR buffer and the
// draw list, and composes frames with dirty rectangles.
//
// Two back-ends sit behind one small set of surface operations:
// - the memory back-end: every surface is a MemorySurface holding an Image;
//   the screen surface shows rectangles through the ScreenPresenter seam;
// - the device back-end: surfaces of the DeviceSurfaces seam, in the device's
//   own pixel format, which may answer still-drawing or be lost.
//
// The implementation is split by thing: display.cpp (start, stop, mode table,
// surface operations), memory_backend.cpp, device_backend.cpp, draw_list.cpp,
// backdrop.cpp, restore.cpp.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/rect.h"
#include "engine/display/picture_cache.h"
#include "engine/imaging/image.h"
#include "engine/imaging/picture_fit.h"
#include "engine/imaging/starfield.h"
#include "engine/platform/device_surfaces.h"
#include "engine/platform/platform.h"

class SaverWindow;
class Services;
class UpdateRectList;
struct ProcessState;

// A colour value that stands for no colour.
inline constexpr uint32_t kNoColour = 0xFFFFFFFF;
// The colour every item is keyed with: white, the transparent colour.
inline constexpr uint32_t kTransparentColour = 0xFFFFFF;

// How an item is drawn into the back buffer.
enum class ItemBlit : int32_t {
  Opaque = 0,    // every pixel, shown or hidden
  Keyed = 1,     // the transparent colour left out; nothing while hidden
  KeyedXor = 5,  // keyed, and its silhouette stamped on the backdrop through
                 // the XOR buffer
};
[[nodiscard]] inline bool IsKeyed(ItemBlit blit) { return (int32_t(blit) & 1) != 0; }
[[nodiscard]] inline bool StampsXor(ItemBlit blit) { return (int32_t(blit) & 4) != 0; }

// What BlitItems does with each item besides drawing it.
enum class ItemPass : int32_t {
  Draw = 0,          // into the back buffer only
  DrawAndStamp = 2,  // and onto the backdrop, where it stays
};

// The two copies DrawList makes over the flush list.
enum class DrawListPass : int32_t {
  RestoreBackdrop = 1,  // backdrop to back buffer: erases last frame's sprites
  Present = 2,          // back buffer to screen
};

// Whether this build draws every blit through the general path only: no
// keyed runs, no deferred pictures, no shared pixels (the GBX_GENERAL_BLIT
// option). The one place the option is read; Display::bGeneralBlit asks the
// same of one display at run time.
#ifdef GBX_GENERAL_BLIT
inline constexpr bool kGeneralBlitOnly = true;
#else
inline constexpr bool kGeneralBlitOnly = false;
#endif

// What a memory surface's pixels are. A surface changes state only through
// the memory back-end's transitions (memory_backend.cpp), which also choose
// its keyed blit.
enum class SurfaceState : uint8_t {
  // Pixels of its own.
  OwnPixels,
  // The pixels of the picture last put in whole, until something is drawn
  // into the surface; pictures put into surfaces are never changed.
  Shared,
  // Its own pixels, and a smaller picture put in whole (an item's picture in
  // its square) seen where it lies through `pDeferred`, which shares that
  // picture's pixels: copied in only when the surface is read outside it or
  // drawn into otherwise.
  Deferred,
  // Shared pixels, and such a picture beside them.
  SharedDeferred,
};

// How a keyed blit reads a memory surface, chosen when its state changes.
enum class KeyedBlit : uint8_t {
  Pixels,  // every pixel tested (Image::Blt with BlitCode::Keyed)
  Runs,    // the opaque runs of the picture last put in whole (BltKeyedRuns)
};

// A surface of the memory back-end: its pixels, or a 1 x 1 placeholder for the
// screen, which is reached through the presenter.
struct MemorySurface {
  std::unique_ptr<Image> pImage;
  bool bScreen = false;
  // The screen realises the Omnipalette before every copy (8-bit displays).
  bool bPalette = false;
  SurfaceState state = SurfaceState::OwnPixels;
  // Runs while `runs` holds the opaque runs of the picture last put in
  // whole, at runsAt; both dropped when anything else is drawn into it.
  KeyedBlit keyedBlit = KeyedBlit::Pixels;
  std::shared_ptr<const OpaqueRuns> runs;
  Point runsAt;
  // The deferred picture, at deferredAt, in the Deferred states; kept for
  // its headers (without pixels) in the others.
  std::unique_ptr<Image> pDeferred;
  Point deferredAt;

  [[nodiscard]] bool HasDeferred() const {
    return state == SurfaceState::Deferred || state == SurfaceState::SharedDeferred;
  }
  [[nodiscard]] bool SharesPixels() const {
    return state == SurfaceState::Shared || state == SurfaceState::SharedDeferred;
  }
};

// A surface of whichever back-end is active; not owning.
struct SurfaceRef {
  DeviceSurfaceHandle device = 0;
  MemorySurface* memory = nullptr;
  [[nodiscard]] bool Exists() const { return device != 0 || memory != nullptr; }
};

// An owned surface, filled on the active back-end's side only.
struct SurfaceSlot {
  DeviceSurfaceHandle device = 0;
  std::unique_ptr<MemorySurface> memory;
  SurfaceRef Ref() const { return SurfaceRef{device, memory.get()}; }
};

// One on-screen actor: a square surface holding its current picture, and where
// and how it is drawn.
struct DrawItem {
  int32_t nId = 0;
  SurfaceSlot surface;
  Image* pSource = nullptr;  // not owned: a frame of the actor's sequence
  // Shared with the display's picture cache; never changed once made. (The
  // scaled picture a turn starts from is folded into the turn.)
  std::shared_ptr<Image> pShown;
  const CoordMapping* pMapping = nullptr;  // null: x, y are screen pixels
  int32_t x = 0;
  int32_t y = 0;
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  int32_t nAngle = 0;
  int32_t nFrame = 0;
  ItemBlit nBlitCode = ItemBlit::Opaque;
  uint32_t crKey = 0;
  int32_t nSurfaceWidth = 0;
  int32_t nSurfaceHeight = 0;
  bool bVisible = false;

  SurfaceRef Surface() const { return surface.Ref(); }
};

class Display : public PixelScreen {
 public:
  // The process values it reads and keeps: the working depth, the rotated
  // copies' flag and the item counter.
  Display(Platform& platform, Services& services, ProcessState& process);
  ~Display() override;
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // --- Start and stop (display.cpp) ---
  // Chooses the back-end and makes the screen and back-buffer surfaces for a
  // screen of width x height at `bits` per pixel. True ready; false failed,
  // after its message box or exit request.
  [[nodiscard]] bool DXInit(SaverWindow* hWnd, int32_t width, int32_t height, int32_t bits);
  // Releases every surface, picture and draw item; on the device back-end
  // nothing is released when the device refuses to be given back.
  void DXUninit();

  // --- Device colour keys (device_backend.cpp) ---
  // The surface's own pixel value for `colour`, found by writing it to pixel
  // (0, 0) and reading the memory back; kNoColour when the surface cannot be
  // read. With kNoColour as colour, pixel (0, 0) is only read.
  uint32_t DDColorMatch(DeviceSurfaceHandle surface, uint32_t colour);
  // Makes `colour` the surface's source colour key, in its own format. False
  // when the device refused it.
  [[nodiscard]] bool DDSetColorKey(DeviceSurfaceHandle surface, uint32_t colour);

  // --- Draw list (draw_list.cpp) ---
  // A new item showing `image` at width x height, turned by `angle`, in a
  // square surface big enough for any turn of a boxWidth x boxHeight picture.
  // The new handle, or 0 when nothing was added.
  [[nodiscard]] int32_t AddObject(Image* image, const CoordMapping* mapping, int32_t width,
                                  int32_t height, int32_t boxWidth, int32_t boxHeight,
                                  int32_t angle, int32_t frame, ItemBlit blitCode,
                                  uint32_t colourKey, bool mirror, bool flip);
  [[nodiscard]] int32_t AddObject(Image* image, const CoordMapping& mapping, int32_t width,
                                  int32_t height, int32_t boxWidth, int32_t boxHeight,
                                  int32_t angle, int32_t frame, ItemBlit blitCode,
                                  uint32_t colourKey, bool mirror, bool flip) {
    return AddObject(image, &mapping, width, height, boxWidth, boxHeight, angle, frame, blitCode,
                     colourKey, mirror, flip);
  }
  // Moves the item's centre to (x, y) in mapping units. False: no such item.
  [[nodiscard]] bool PlaceObject(int32_t handle, int32_t x, int32_t y);
  // Re-renders the item when its frame, size or angle changed (or `force`).
  // True when the item shows what was asked (also when nothing changed);
  // false when there is no such item or frame, or its picture could not be
  // made or put into its surface (with an exit request where the show must
  // end).
  [[nodiscard]] bool RefreshObject(int32_t handle, int32_t width, int32_t height, int32_t angle,
                                   int32_t frame, bool force, bool mirror, bool flip);
  void SetObjectVisible(int32_t handle, bool visible);
  // The picture the item draws; null when there is no such item.
  Image* GetObjectImage(int32_t handle);
  // Queues every item's square and merges the update rectangles.
  void UpdateDrawList(UpdateRectList* updateRects);
  void UpdateDrawList(UpdateRectList& updateRects) { UpdateDrawList(&updateRects); }
  // Draws every item into the back buffer in list order (and, with
  // DrawAndStamp, onto the backdrop); an item that fails does not stop the
  // others. False when any failed.
  [[nodiscard]] bool BlitItems(ItemPass pass);
  // Draws one item (and its stamps). True drawn or nothing to draw, false
  // failed.
  [[nodiscard]] bool BlitItem(int32_t handle, ItemPass pass);
  // One of the two copies over the flush list. False when a copy failed.
  [[nodiscard]] bool DrawList(UpdateRectList* updateRects, DrawListPass pass);
  [[nodiscard]] bool DrawList(UpdateRectList& updateRects, DrawListPass pass) {
    return DrawList(&updateRects, pass);
  }

  // --- Backdrop and XOR buffer (backdrop.cpp) ---
  // Builds the backdrop (the first call keeps its picture or colour; later
  // calls redraw that, wiping every stamp) and shows it at once. False when
  // the backdrop surface could not be made, its picture was refused or a copy
  // failed. A picture is made the display's size as `fit` asks.
  [[nodiscard]] bool SetBackdrop(Image* picture, uint32_t colour, const PictureFit& fit = {});
  // Replaces the XOR buffer by `picture` (made the display's size as `fit`
  // asks) or by a solid `colour`.
  void AddXorBuffer(Image* picture, uint32_t colour, const PictureFit& fit = {});

  // --- Lost surfaces (restore.cpp) ---
  // Brings every device surface back and redraws it from the pictures kept;
  // the screen is repainted whole by the next present. True done or nothing
  // to do; false when a surface could not be brought back or redrawn (the
  // show's end requested, or its box shown).
  [[nodiscard]] bool RestoreLostObjects();

  // --- The visible screen, for single pixels (the starfield) ---
  int32_t ScreenBits() const override { return nBits; }
  [[nodiscard]] bool LendScreen() override;
  void RealiseScreenPalette() override;
  void SetScreenPixel(int32_t x, int32_t y, uint32_t colour) override;
  void ReturnScreen() override;

  // The display size W x H every surface is made with.
  int32_t Width() const { return nDisplayWidth; }
  int32_t Height() const { return nDisplayHeight; }
  SurfaceRef Primary() const { return primary.Ref(); }
  SurfaceRef Back() const { return back.Ref(); }
  SurfaceRef Backdrop() const { return backdrop.Ref(); }
  // The item of a handle, through the index by handle; null when none.
  [[nodiscard]] DrawItem* FindItem(int32_t handle);
  // Copies a memory surface's deferred picture into its own pixels, for
  // whatever reads them directly. False, the surface left as it was, when
  // there is no memory for pixels of its own.
  [[nodiscard]] static bool MemorySettle(MemorySurface& surface);
  // Whether surfaces take the fast paths: keyed runs, deferred and shared
  // pictures on the memory back-end; on the device, keyed blits of the
  // opaque box and pictures put in run by run.
  [[nodiscard]] bool FastBlits() const { return !kGeneralBlitOnly && !bGeneralBlit; }

  // --- Fields ---
  Platform& platform;
  Services& services;
  ProcessState& process;
  // The display sizes of the mode table, by width.
  int32_t aModes[6][2] = {{640, 480},  {800, 600},   {1024, 768},
                          {1152, 882}, {1280, 1024}, {1600, 1200}};
  // Index into aModes; -1 for a width the table does not list, or a screen
  // lower than the table's entry, whose display size is then the screen size
  // itself.
  int32_t nMode = -1;
  int32_t nBits = 0;
  int32_t nDisplayWidth = 0;
  int32_t nDisplayHeight = 0;
  // The measured screen height: copies to the memory back-end's screen take
  // their source rows relative to it.
  int32_t nScreenHeight = 0;
  // Which back-end is active; per display, so two engines can share a process.
  bool bUseDevice = false;
  // Set by a restore of the screen (or a presenter whose screen was
  // replaced): the next present copies the whole back buffer, not only the
  // update rectangles.
  bool bRepaintScreen = false;
  // Every blit through the general path (as a GBX_GENERAL_BLIT build has
  // it), for surfaces made or drawn into from now on; the tests compare both.
  bool bGeneralBlit = kGeneralBlitOnly;
  SaverWindow* hWnd = nullptr;
  DeviceSurfaces* device = nullptr;  // the opened device (device back-end)
  SurfaceSlot primary;
  SurfaceSlot back;
  SurfaceSlot backdrop;
  std::unique_ptr<Image> pBackdropImage;
  std::unique_ptr<Image> pXorBuffer;
  std::vector<std::unique_ptr<DrawItem>> apItems;
  int32_t nItems = 0;
  // The items' pictures by what they were made from: scaled pre-rotated
  // copies, which every refresh of an item meets again, and turned pictures,
  // which a sprite meets again only when its angle comes back, in a smaller
  // store of their own so that they never push out the others.
  PictureCache pictures{size_t(16) << 20};
  PictureCache turnedPictures{size_t(2) << 20};

 private:
  // --- Surface operations of both back-ends (display.cpp) ---
  // Makes an off-screen surface (or the screen) into `slot`.
  [[nodiscard]] SurfaceResult CreateSurface(int32_t width, int32_t height, bool primary,
                                            SurfaceSlot& slot);
  // False when the surface cannot tell its size.
  [[nodiscard]] bool GetSurfaceSize(const SurfaceRef& surface, int32_t& width, int32_t& height);
  [[nodiscard]] SurfaceResult BltFast(const SurfaceRef& dest, int32_t x, int32_t y,
                                      const SurfaceRef& source, const Rect& rect, bool keyed);
  // BltFast, repeated while the device is still drawing.
  [[nodiscard]] SurfaceResult BltFastWait(const SurfaceRef& dest, int32_t x, int32_t y,
                                          const SurfaceRef& source, const Rect& rect, bool keyed);
  // Puts `picture` 1:1 into the surface at (x, y) through a lent device
  // context; Failed when the surface refused it.
  [[nodiscard]] SurfaceResult DrawToDC(const SurfaceRef& dest, const Image& picture, int32_t x,
                                       int32_t y);
  [[nodiscard]] bool SetSurfaceColorKey(const SurfaceRef& surface, uint32_t colour);
  [[nodiscard]] SurfaceResult RestoreSurface(const SurfaceRef& surface);
  void ReleaseSurface(SurfaceSlot& slot);
  void ReleaseEverything();

  // --- The memory back-end (memory_backend.cpp) ---
  void MemorySetDisplayMode(int32_t bits);
  // Null for a size beyond the picture bounds.
  std::unique_ptr<MemorySurface> MemoryCreateSurface(int32_t width, int32_t height, bool primary);
  void MemorySetPalette(MemorySurface& screen);
  // Failed, after a trace of the reason, when the surfaces cannot be drawn
  // (no pixels, or depths that differ).
  SurfaceResult MemoryBltFast(MemorySurface& dest, int32_t x, int32_t y, MemorySurface& source,
                              const Rect& rect, bool keyed);
  // Failed, after a trace, when the surface or the picture has no pixels.
  SurfaceResult MemoryDrawToDC(MemorySurface& dest, const Image& picture, int32_t x, int32_t y);
  void MemorySetColorKey(MemorySurface& surface, uint32_t colour);
  SurfaceResult MemoryRefuse(const char* why) const;
  // The state transitions. A surface shares `picture`'s pixels, or keeps it
  // deferred at `at`; takes its opaque runs as its keyed blit; gets its own
  // copy of shared pixels; or becomes plain own pixels before being drawn
  // into otherwise. The last two answer false, the surface still sharing,
  // when there is no memory for its own pixels: nothing may draw into it then.
  static void MemoryShare(MemorySurface& surface, const Image& picture);
  static void MemoryDefer(MemorySurface& surface, const Image& picture, Point at);
  static void MemoryTakeRuns(MemorySurface& surface, const Image& picture, Point at);
  [[nodiscard]] static bool MemoryOwnPixels(MemorySurface& surface);
  [[nodiscard]] static bool MemoryMakeWritable(MemorySurface& surface);

  // --- The device back-end (device_backend.cpp) ---
  [[nodiscard]] SurfaceResult DeviceDrawToDC(DeviceSurfaceHandle dest, const Image& picture,
                                             int32_t x, int32_t y);

  // --- Draw list helpers (draw_list.cpp) ---
  std::shared_ptr<Image> TurnedPicture(Image& frame, int32_t width, int32_t height, bool mirror,
                                       bool flip, int32_t angle, bool remake);
  std::shared_ptr<Image> SlotPicture(Image& frame, int32_t k, int32_t width, int32_t height,
                                     bool remake);
  // Puts pShown centred into the item surface, made anew when the picture
  // outgrew it. False when the surface cannot tell its size or is not
  // square, cannot be grown, or refused the picture: the item then does not
  // show pShown (the show's end is requested where the surface is at fault).
  [[nodiscard]] bool RedrawItem(DrawItem& item);
  // BlitItem for an item already found.
  [[nodiscard]] bool BlitFoundItem(DrawItem& item, ItemPass pass);
  Point MappedCentre(const DrawItem& item) const;
  // The part of the source rectangle r (in the item surface, pShown at
  // offX, offY) that holds pShown's opaque pixels; r itself when pShown's
  // runs are not known, empty when it has no opaque pixel.
  Rect OpaquePart(const DrawItem& item, const Rect& r, int32_t offX, int32_t offY) const;

  // The screen lent for single pixels (LendScreen .. ReturnScreen).
  LentPixels lentScreen_;
  bool screenLent_ = false;
  // apItems by handle, kept in step with every add to and clear of the list:
  // items are found on every frame.
  std::unordered_map<int32_t, DrawItem*> itemsById_;
};
