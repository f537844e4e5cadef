/*
 * Turns an exit code into a fixed English phrase by a switch over the enumeration, handing out
 * string literals that the caller must not free.
 */
#include "engine/core/exit_codes.h"

const char* ExitCodeMeaning(ExitCode code) {
  // There is no default case, so a compiler that checks switches over enumerations can warn when a
  // new code has no phrase.
  switch (code) {
    case ExitCode::Normal:
      return "the show ended normally";
    // Two different failures share this code, so the phrase has to name both.
    case ExitCode::StartFailed:
      return "the display could not start, or an actor could not be read";
    case ExitCode::RefreshFailed:
      return "an actor's item has no square surface";
    case ExitCode::RefreshFrameMissing:
      return "an actor's item asked for a frame it does not have";
    case ExitCode::RefreshTooLarge:
      return "an actor's picture grew too large to draw";
    case ExitCode::RefreshNoRotation:
      return "an actor's frame has no turned copy for its angle";
    case ExitCode::RestoreNoPicture:
      return "a lost item could not be restored: no picture";
    case ExitCode::RestoreNoSurface:
      return "a lost item could not be restored: no surface";
    case ExitCode::RestoreFailed:
      return "lost surfaces could not be restored";
    case ExitCode::BlitFailed:
      return "an item could not be drawn";
    case ExitCode::BlitNoItem:
      return "an item to be drawn does not exist";
    case ExitCode::BadShowType:
      return "the show type is none of 0 to 7";
    case ExitCode::NoPicture:
      return "an actor has no picture (the project has no actors)";
    case ExitCode::ItemTooLarge:
      return "an actor is far larger than the screen";
    case ExitCode::ZeroWidth:
      return "the screen is 0 pixels wide";
    case ExitCode::ZeroHeight:
      return "the screen is 0 pixels high";
    case ExitCode::MusicWindow:
      return "the music has no window for its notices";
    case ExitCode::StarfieldScreen:
      return "the starfield cannot reach the screen";
    case ExitCode::NoDesktop:
      return "backdrop mode 1 without a copy of the desktop";
  }
  // Reached by a number cast to ExitCode that matches no enumerator, such as 2. Callers must test
  // for null before printing the result.
  return nullptr;
}
