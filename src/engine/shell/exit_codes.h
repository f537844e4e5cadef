#pragma once
// The program's exit codes, as ExitWithCode requests them. After a request
// the caller goes on with its current step (the comment says how); a pending
// request ends the timing loop at its next turn and the program then ends
// with the last code requested.
#include <cstdint>

// The user touched a key or the mouse while the show was loading (the load is
// abandoned, no box); also the end after a failed load or a disk-space notice.
inline constexpr int32_t kExitNormal = 0;
// DXInit failed (set-up goes on), DirectDraw could not start, or an actor
// could not be read (loading goes on with the next one).
inline constexpr int32_t kExitStartFailed = 1;
// The screen width is none of the display modes (the display's own rule).
inline constexpr int32_t kExitDisplayMode = 8;
// An actor's picture could not be prepared for its draw item.
inline constexpr int32_t kExitRefreshFailed = 11;
inline constexpr int32_t kExitRefreshScaleFailed = 84;
inline constexpr int32_t kExitRefreshRotateFailed = 876;
inline constexpr int32_t kExitRefreshSurfaceFailed = 977;
// Lost surfaces or their pictures could not be restored.
inline constexpr int32_t kExitRestoreFailed = 12;
inline constexpr int32_t kExitRestorePictureFailed = 13;
inline constexpr int32_t kExitRestoreItemFailed = 995;
// An item could not be drawn.
inline constexpr int32_t kExitBlitFailed = 14;
inline constexpr int32_t kExitBlitLost = 88;
// The DirectDraw library has no creation function.
inline constexpr int32_t kExitNoDirectDraw = 95;
// nShowType is none of 0 to 7: no more instances are made.
inline constexpr int32_t kExitBadShowType = 99;
// AddObject: no picture, or the item's surface is smaller than the picture.
inline constexpr int32_t kExitNoPicture = 104;
inline constexpr int32_t kExitItemTooSmall = 1113;
// The screen width or height is 0 (loading goes on).
inline constexpr int32_t kExitZeroWidth = 145;
inline constexpr int32_t kExitZeroHeight = 146;
// The music's notice receiver cannot be registered or made.
inline constexpr int32_t kExitMusicClass = 400;
inline constexpr int32_t kExitMusicWindow = 401;
// The starfield cannot reach the screen.
inline constexpr int32_t kExitStarfieldScreen = 1311;
// Backdrop mode 1 without a desktop copy (set-up goes on with a black
// backdrop).
inline constexpr int32_t kExitNoDesktop = 1313;
