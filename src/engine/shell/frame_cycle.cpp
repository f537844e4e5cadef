// The frame cycle: one frame of the show, read top to bottom, each step one
// call into the layer that owns it.
#include "engine/actors/actor_instance.h"
#include "engine/core/numeric.h"
#include "engine/core/services.h"
#include "engine/imaging/image.h"
#include "engine/imaging/starfield.h"
#include "engine/shell/viewer.h"

void Viewer::RunFrame() {
  if (!frames.bShowRunning) return;

  // The first frame shows the whole screen.
  if (frames.bFirstFrame) updateRects.AppendFlush(screen.rcScreen);

  // A step of the frame that fails does not stop the frame: the display has
  // restored lost surfaces or asked for the show's end itself, and what it
  // could not draw is drawn again next frame. Their answers are not needed.

  // Erase last frame's sprites: backdrop over the old update rectangles.
  (void)display.DrawList(updateRects, DrawListPass::RestoreBackdrop);

  // Bring every visible item up to date with its instance, then step it. The
  // item shows the instance as it was before this step.
  const ItemBlit blit = project.bXorMode ? ItemBlit::KeyedXor : ItemBlit::Keyed;
  for (int32_t i = 0; i < cast.nActors; ++i) {
    ActorInstance* actor = cast[i];
    if (!actor) continue;
    if (actor->nState == ActorState::Active || actor->nState == ActorState::Paused) {
      const Motion* motion = actor->pMotion.get();
      const int32_t x = motion ? TruncToInt(motion->dX) : 0;
      const int32_t y = motion ? TruncToInt(motion->dY) : 0;
      const int32_t frameIndex = actor->pFrame ? actor->pFrame->frameIndex : 0;
      if (actor->nDrawItem == 0) {
        actor->nDrawItem = display.AddObject(
            actor->pFrame, mapping, actor->nWidth, actor->nHeight, TruncToInt(actor->dBaseWidth),
            TruncToInt(actor->dBaseHeight), TruncToInt(actor->dRotation), frameIndex, blit,
            kTransparentColour, actor->bMirror, actor->bFlip);
      }
      // Without an item (the device had no room) the next frame tries again.
      if (actor->nDrawItem != 0) {
        // A failed refresh leaves the item's last picture shown.
        (void)display.RefreshObject(actor->nDrawItem, actor->nWidth, actor->nHeight,
                                    TruncToInt(actor->dRotation), frameIndex, frames.bFirstUpdate,
                                    actor->bMirror, actor->bFlip);
        (void)display.PlaceObject(actor->nDrawItem, x, y);  // the item exists
      }
      frames.bFirstUpdate = false;
    }
    actor->Step();
  }

  // The sounds that this frame's steps asked for.
  if (ActorInstance* last = cast.Last()) last->EndFrame();

  display.UpdateDrawList(updateRects);
  // Show type 6 leaves its stamps on the backdrop, unless XOR compositing
  // stamps through the XOR buffer instead.
  (void)display.BlitItems(show.Is(ShowType::Stamp) && !project.bXorMode ? ItemPass::DrawAndStamp
                                                                        : ItemPass::Draw);
  (void)display.DrawList(updateRects, DrawListPass::Present);

  // Stars go straight onto the screen, after the frame.
  if (pBackdropEffect && !pBackdropEffect->Step(display))
    services.ExitWithCode(ExitCode::StarfieldScreen);

  frames.bFirstFrame = false;
}
