// Bringing lost device surfaces back: every surface is restored and redrawn
// from the pictures the display keeps. Stamps on the backdrop do not survive.
#include <string>

#include "engine/display/display.h"
#include "engine/shell/services.h"

int32_t Display::RestoreLostObjects() {
  DebugLog("Attempting to restore lost objects");
  // Memory surfaces are never taken away.
  if (!bUseDirectDraw) return 1;

  if (RestoreSurface(Primary()) != SurfaceResult::Ok) {
    DebugLog("Failed to restore primary surface");
    ExitWithCode(995);
    return 1;
  }
  if (RestoreSurface(Backdrop()) != SurfaceResult::Ok) {
    DebugLog("Failed to restore lpDDSBackdrop surface");
    ExitWithCode(995);
  }
  if (!pBackdropImage) {
    DebugLog("Cannot restore backdrop, since it's been deleted!");
    ExitWithCode(995);
    return 1;
  }
  DrawToDC(Backdrop(), *pBackdropImage, 0, 0);
  if (RestoreSurface(Back()) != SurfaceResult::Ok) {
    DebugLog("Failed to restore lpDDSBackdrop surface");
    ExitWithCode(995);
  }
  BltFast(Back(), 0, 0, Backdrop(), Rect{0, 0, nDisplayWidth, nDisplayHeight}, false);

  for (auto& entry : apItems) {
    DrawItem& item = *entry;
    const bool hasPicture = item.pShown != nullptr;
    const bool hasSurface = item.Surface().Exists();
    if (!hasPicture || !hasSurface) {
      if (!hasPicture) {
        DebugLog("Lost a sprite resource");
        ExitWithCode(995);
      }
      if (!hasSurface) {
        DebugLog("Lost a sprite surface");
        ExitWithCode(995);
      }
      ExitWithCode(hasPicture ? 13 : 12);
      continue;
    }
    if (RestoreSurface(item.Surface()) != SurfaceResult::Ok) {
      const std::string message = std::string("Unable to restore out-scoped resource ") +
                                  (item.pShown->name ? item.pShown->name->c_str() : "(null)") +
                                  "\n";
      ErrorBox(1, message.c_str());
      continue;
    }
    const int32_t w = item.pShown->Width();
    const int32_t h = item.pShown->Height();
    if (DrawToDC(item.Surface(), *item.pShown, (item.nSurfaceWidth - w) / 2,
                 (item.nSurfaceHeight - h) / 2) != SurfaceResult::Ok) {
      ErrorBox(1, "Failed in DD to GetDC for Restore");
      return 0;
    }
  }
  return 1;
}
