// Bringing lost device surfaces back: every surface is restored and redrawn
// from the pictures the display keeps, and the next present copies the whole
// back buffer to the screen. Stamps on the backdrop do not survive.
#include <string>

#include "engine/core/services.h"
#include "engine/display/display.h"

bool Display::RestoreLostObjects() {
  services.DebugLog("Attempting to restore lost objects");
  // Memory surfaces are never taken away.
  if (!bUseDevice) return true;

  if (RestoreSurface(Primary()) != SurfaceResult::Ok) {
    services.DebugLog("Failed to restore primary surface");
    services.ExitWithCode(ExitCode::RestoreFailed);
    return false;
  }
  // The restored screen is undefined until the next present repaints it.
  bRepaintScreen = true;
  // Every fault below is reported and the rest still restored, so that as
  // much as can be is whole again; the answer says whether all was.
  bool whole = true;
  if (RestoreSurface(Backdrop()) != SurfaceResult::Ok) {
    services.DebugLog("Failed to restore lpDDSBackdrop surface");
    services.ExitWithCode(ExitCode::RestoreFailed);
    whole = false;
  }
  if (!pBackdropImage) {
    services.DebugLog("Cannot restore backdrop, since it's been deleted!");
    services.ExitWithCode(ExitCode::RestoreFailed);
    return false;
  }
  // A backdrop surface that was not brought back cannot be drawn into; its
  // fault is reported above.
  if (DrawToDC(Backdrop(), *pBackdropImage, 0, 0) != SurfaceResult::Ok) whole = false;
  if (RestoreSurface(Back()) != SurfaceResult::Ok) {
    services.DebugLog("Failed to restore lpDDSBackdrop surface");
    services.ExitWithCode(ExitCode::RestoreFailed);
    whole = false;
  }
  // A back buffer left without the backdrop is drawn over by the next
  // frames' rectangles only: say so.
  if (BltFast(Back(), 0, 0, Backdrop(), Rect{0, 0, nDisplayWidth, nDisplayHeight}, false) !=
      SurfaceResult::Ok) {
    services.DebugLog("Failed to copy the backdrop into the back buffer");
    whole = false;
  }

  for (auto& entry : apItems) {
    DrawItem& item = *entry;
    const bool hasPicture = item.pShown != nullptr;
    const bool hasSurface = item.Surface().Exists();
    if (!hasPicture || !hasSurface) {
      if (!hasPicture) {
        services.DebugLog("Lost a sprite resource");
        services.ExitWithCode(ExitCode::RestoreFailed);
      }
      if (!hasSurface) {
        services.DebugLog("Lost a sprite surface");
        services.ExitWithCode(ExitCode::RestoreFailed);
      }
      services.ExitWithCode(hasPicture ? ExitCode::RestoreNoSurface : ExitCode::RestoreNoPicture);
      whole = false;
      continue;
    }
    if (RestoreSurface(item.Surface()) != SurfaceResult::Ok) {
      const std::string message = std::string("Unable to restore out-scoped resource ") +
                                  (item.pShown->name ? item.pShown->name->c_str() : "(null)") +
                                  "\n";
      services.ErrorBox(1, message.c_str());
      whole = false;
      continue;
    }
    const int32_t w = item.pShown->Width();
    const int32_t h = item.pShown->Height();
    if (DrawToDC(item.Surface(), *item.pShown, (item.nSurfaceWidth - w) / 2,
                 (item.nSurfaceHeight - h) / 2) != SurfaceResult::Ok) {
      services.ErrorBox(1, "Failed in DD to GetDC for Restore");
      return false;
    }
  }
  return whole;
}
