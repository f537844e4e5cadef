#pragma once
// The program's exit codes, as Services::ExitWithCode requests them. After a
// request the caller goes on with its current step (the comment says how); a
// pending request ends the timing loop at its next turn and the program then
// ends with the last code requested.
#include <cstdint>

enum class ExitCode : int32_t {
  // The user touched a key or the mouse while the show was loading (the load
  // is abandoned, no box); also the end after a failed load or a disk-space
  // notice.
  Normal = 0,
  // The display could not start (set-up goes on), or an actor could not be
  // read (loading goes on with the next one).
  StartFailed = 1,
  // An actor's picture could not be prepared for its draw item.
  RefreshFailed = 11,
  RefreshFrameMissing = 84,
  RefreshTooLarge = 876,
  RefreshNoRotation = 977,
  // Lost surfaces could not be restored: an item without its picture, an
  // item without its surface, or a surface that refused.
  RestoreNoPicture = 12,
  RestoreNoSurface = 13,
  RestoreFailed = 995,
  // An item could not be drawn.
  BlitFailed = 14,
  BlitNoItem = 88,
  // nShowType is none of 0 to 7: no more instances are made.
  BadShowType = 99,
  // AddObject: no picture, or a sprite far too large for the display.
  NoPicture = 104,
  ItemTooLarge = 1113,
  // The screen width or height is 0 (loading goes on).
  ZeroWidth = 145,
  ZeroHeight = 146,
  // The music has MIDI output but no window to receive its notices.
  MusicWindow = 401,
  // The starfield cannot reach the screen.
  StarfieldScreen = 1311,
  // Backdrop mode 1 without a desktop copy (set-up goes on with a black
  // backdrop).
  NoDesktop = 1313,
};

// The code as the process reports it.
inline int32_t ToInt(ExitCode code) { return static_cast<int32_t>(code); }

// What a code means, in a few words for a line on standard error; null for a
// value that is none of the codes above.
const char* ExitCodeMeaning(ExitCode code);
