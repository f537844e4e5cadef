#pragma once
// Viewer: the engine object, one per saver window. It owns everything it loads
// and builds: pictures, the actor catalogue, sound buffers, actor instances,
// the display, the update rectangles and the music player.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/display/display.h"
#include "engine/display/update_rects.h"
#include "engine/imaging/image.h"
#include "engine/platform/host.h"
#include "engine/platform/platform.h"
#include "engine/shell/rect.h"
#include "engine/sound/music_player.h"

class ActorInstance;
class ByteStream;
class StarfieldEffect;

inline constexpr int kMaxActors = 512;
inline constexpr int kPathBytes = 256;

class Viewer {
 public:
  explicit Viewer(Platform& platform);
  ~Viewer();
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  // Lifecycle (viewer.cpp).
  bool Load(const char* projectPath);
  bool Initialise(SaverWindow* window);
  void CreateActors();
  void Tick();
  bool Deinitialise();
  void Shutdown();

  // Frame cycle (frame_cycle.cpp).
  void RunFrame();

  // Input snapshot: a long load is abandoned as soon as the user touches
  // anything.
  void SnapshotInput();
  bool InputSinceSnapshot();

  // Project files (project/project_loader.cpp, project/actor_catalogue.cpp).
  bool LoadProject();
  void LoadActorList(ByteStream& project, Image** catalogue);

  Platform& platform;

  // --- Members in the design's declaration order ---
  CoordMapping mapping;
  ActorInstance* apActors[kMaxActors] = {};  // owned
  int32_t nActors = 0;
  Display display;
  SaverWindow* hWnd = nullptr;
  char szProjectPath[kPathBytes] = {};
  int32_t bFromPackage = 0;
  int32_t bFirstFrame = 0;
  int32_t bFirstUpdate = 0;
  MusicPlayer music;
  uint32_t uTimerId = 0;
  UpdateRectList updateRects;
  int32_t bShowRunning = 0;
  Rect rcLoadScreen;
  Rect rcScreen;
  Rect rcPlayArea;
  Image* pActorCatalogue = nullptr;   // owned: head of the frame list
  Image* pNextCatalogueEntry = nullptr;
  Image* pBackdropPicture = nullptr;  // owned
  Image* pPreviewPicture = nullptr;   // owned
  Image* pDesktopImage = nullptr;     // owned
  std::unique_ptr<uint8_t[]> apSoundData[4];
  int32_t anSoundSize[4] = {};
  int32_t nDisplayBits = 0;
  int32_t nScreenWidth = 0;
  int32_t nScreenHeight = 0;
  StarfieldEffect* pBackdropEffect = nullptr;  // owned

  // Show parameters, in file order.
  int32_t nActorCount = 0;
  int32_t nSizePercent = 0;
  int32_t nDirection = 0;
  int32_t nActorBias = 0;
  int32_t nLifetime = 0;
  int32_t nResetInterval = 0;
  int32_t nStartDelay = 0;
  int32_t nSizeVariation = 0;
  int32_t nDirectionVariation = 0;
  int32_t nSpeed = 0;
  int32_t nSpeedVariation = 0;
  int32_t nTurnRate = 0;
  int32_t nSpinRate = 0;
  int32_t nPauseChance = 0;
  int32_t nReverseChance = 0;
  int32_t nShowType = 0;
  int32_t nBackdropMode = 0;
  int32_t bRandomActorChoice = 0;
  int32_t crBackdropColour = 0;
  int32_t bDoubleSpeed = 0;
  int32_t bFaceTravel = 0;

  int32_t bLoopBackgroundTrack = 0;
  int32_t bXorMode = 0;
  int32_t bFilesEmbedded = 0;
  int32_t bSoundEnabled = 0;
  char szBackgroundTrack[kPathBytes] = {};
  char szEffect1[kPathBytes] = {};
  char szEffect2[kPathBytes] = {};
  char szEffect3[kPathBytes] = {};
  char szBackdropPicture[kPathBytes] = {};

  // The input snapshot (scan codes 0..255 and the cursor).
  int16_t anSnapshotKeys[256] = {};
  CursorPos snapshotCursor;

  // Mouse-move bookkeeping of the window procedure: the count of mouse-move
  // messages, the reference position taken from the first, and the flag that
  // makes Tick pause; and the cursor at window creation, from which the
  // default handling measures a movement that closes the saver.
  int32_t nMouseMoves = 0;
  CursorPos ptMouseReference;
  int32_t bMouseMoved = 0;
  CursorPos ptCreateCursor;
};
