// The frame cycle: one frame of the show, read top to bottom, each step one
// call into the layer that owns it.
#include "engine/actors/actor_instance.h"
#include "engine/imaging/image.h"
#include "engine/imaging/starfield.h"
#include "engine/shell/viewer.h"

void Viewer::RunFrame() {
  if (!bShowRunning) return;

  // The first frame shows the whole screen.
  if (bFirstFrame) updateRects.AppendFlush(rcScreen);

  // Erase last frame's sprites: backdrop over the old update rectangles.
  display.DrawList(updateRects, 1);

  // Bring every visible item up to date with its instance, then step it. The
  // item shows the instance as it was before this step.
  for (int32_t i = 0; i < nActors; ++i) {
    ActorInstance* actor = apActors[i];
    if (!actor) continue;
    if (actor->nState == kActive || actor->nState == kPaused) {
      const Motion* motion = actor->pMotion.get();
      const int32_t x = motion ? TruncToInt(motion->dX) : 0;
      const int32_t y = motion ? TruncToInt(motion->dY) : 0;
      const int32_t frameIndex = actor->pFrame ? actor->pFrame->frameIndex : 0;
      if (actor->nDrawItem == 0) {
        actor->nDrawItem = display.AddObject(
            actor->pFrame, mapping, actor->nWidth, actor->nHeight, TruncToInt(actor->dBaseWidth),
            TruncToInt(actor->dBaseHeight), TruncToInt(actor->dRotation), frameIndex,
            bXorMode ? 5 : 1, 0xFFFFFF, actor->bMirror, actor->bFlip);
        display.PlaceObject(actor->nDrawItem, x, y);
      }
      display.RefreshObject(actor->nDrawItem, actor->nWidth, actor->nHeight,
                            TruncToInt(actor->dRotation), frameIndex, bFirstUpdate,
                            actor->bMirror, actor->bFlip);
      display.PlaceObject(actor->nDrawItem, x, y);
      bFirstUpdate = 0;
    }
    actor->Step();
  }

  // The sounds that this frame's steps asked for.
  if (nActors != 0 && apActors[nActors - 1]) apActors[nActors - 1]->EndFrame();

  display.UpdateDrawList(updateRects);
  // Show type 6 leaves its stamps on the backdrop, unless XOR compositing
  // stamps through the XOR buffer instead.
  display.BlitItems(nShowType == 6 && !bXorMode ? 2 : 0);
  display.DrawList(updateRects, 2);

  // Stars go straight onto the screen, after the frame.
  if (pBackdropEffect) pBackdropEffect->Step(display);

  bFirstFrame = 0;
}
