#pragma once
// Viewer: the engine object, one per saver window. It owns everything it loads
// and builds: the show's values, the pictures, the actor catalogue, sound
// buffers, actor instances, the display, the update rectangles and the music
// player; actors, sound and the project loader get the parts they need by
// reference.
#include <cstdint>
#include <memory>

#include "engine/actors/cast.h"
#include "engine/actors/motion_state.h"
#include "engine/actors/show_context.h"
#include "engine/core/process_state.h"
#include "engine/core/rect.h"
#include "engine/display/display.h"
#include "engine/display/update_rects.h"
#include "engine/imaging/image.h"
#include "engine/imaging/starfield.h"
#include "engine/platform/host.h"
#include "engine/platform/platform.h"
#include "engine/project/project_content.h"
#include "engine/project/show_parameters.h"
#include "engine/sound/music_player.h"
#include "engine/sound/pending_sounds.h"
#include "engine/sound/show_sounds.h"

class Services;

class Viewer {
 public:
  // `services` carries the message boxes and the exit request; it outlives
  // the Viewer, so that the program's exit code survives the show.
  Viewer(Platform& platform, Services& services);
  ~Viewer();
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  // Lifecycle (viewer.cpp).
  [[nodiscard]] bool Load(const char* projectPath);
  // Sets the show up. A part that fails has shown its message or requested
  // the exit (the set-up goes on with the rest); the timing loop ends it.
  void Initialise(SaverWindow* window);
  void CreateActors();
  void Tick();
  void Deinitialise();
  void Shutdown();
  // Effects and music stop for the rest of the show (see ShowSounds::Silence).
  void Quieten() { sounds.Silence(); }

  // Frame cycle (frame_cycle.cpp).
  void RunFrame();

  // Input snapshot: a long load is abandoned as soon as the user touches
  // anything.
  void SnapshotInput();
  [[nodiscard]] bool InputSinceSnapshot();

  // Reads project.szProjectPath through the project loader.
  [[nodiscard]] bool LoadProject();
  // Removes what unpacking a package made for this show, and nothing else.
  void RemoveUnpackedPackage();

  Platform& platform;
  Services& services;

  // --- The values the design keeps per process, each with its own Reset() ---
  ProcessState process;
  ShowParameters show;
  ProjectContent project;
  CoordMapping mapping;
  Cast cast;
  MotionState motion;
  PendingSounds pendingSounds;

  // --- The screen, as loaded and as drawn ---
  struct ScreenState {
    int32_t nScreenWidth = 0;
    int32_t nScreenHeight = 0;
    int32_t nDisplayBits = 0;  // 8 when the screen is palettised
    Rect rcScreen;
    Rect rcLoadScreen;  // the screen as the project loader saw it
    Rect rcPlayArea;
  } screen;

  // --- The frame cycle's flags ---
  struct FrameFlags {
    bool bShowRunning = false;  // the instances exist; frames do nothing before
    bool bFirstFrame = false;   // the next frame shows the whole screen
    bool bFirstUpdate = false;  // forces the show's first RefreshObject
  } frames;

  // --- The saver window and its timer ---
  SaverWindow* hWnd = nullptr;
  uint32_t uTimerId = 0;

  // --- The user's input ---
  struct InputWatch {
    // The snapshot: scan codes 0..255 and the cursor.
    int16_t anSnapshotKeys[256] = {};
    CursorPos snapshotCursor;
    // The window procedure's mouse-move bookkeeping: the count of mouse-move
    // messages, the reference position taken from the first, and the flag
    // that makes Tick pause; and the cursor at window creation, from which
    // the default handling measures a movement that closes the saver.
    int32_t nMouseMoves = 0;
    CursorPos ptMouseReference;
    bool bMouseMoved = false;
    CursorPos ptCreateCursor;
  } input;

  // The user's sound setting.
  bool bSoundEnabled = false;

  // --- Owned parts ---
  Display display;
  UpdateRectList updateRects;
  MusicPlayer music;
  ShowSounds sounds;
  std::unique_ptr<Image> pDesktopImage;
  std::unique_ptr<StarfieldEffect> pBackdropEffect;

  // What every actor instance sees of the show.
  ShowContext context;
};
