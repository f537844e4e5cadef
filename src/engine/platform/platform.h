#pragma once
// The set of seams one front-end hands to the engine. Each seam is declared in
// its own header beside this one; the engine holds them and never reaches the
// platform any other way. Only the Host is always there: a tool that merely
// loads project files brings no window, screen or audio.
class Host;
class SaverWindow;      // window and message queue (saver_window.h)
class ScreenPresenter;  // presents the memory back-end's screen (screen_presenter.h)
class DeviceSurfaces;   // the accelerated-surface layer (device_surfaces.h)
class Audio;            // wave and MIDI playback (audio.h)
class FileSystem;       // private folders and safe writes (file_system.h)

// Which back-end the display takes: by the display's depth (the device at 16
// and 24 bits, memory otherwise), or the one asked for, to try one or to test
// it. The device is never taken for a palettised display.
enum class BackEndChoice { ByDepth, Memory, Device };

// How a backdrop picture of other proportions than the display's is made the
// display's size: stretched to it (each side scaled on its own), scaled
// uniformly to cover it with the overflow cropped evenly (fill), or scaled
// uniformly to lie inside it with bars of the picture's edge colour (fit).
enum class BackdropFit { Stretch, Fill, Fit };

struct Platform {
  Host& host;
  SaverWindow* window = nullptr;
  ScreenPresenter* presenter = nullptr;
  DeviceSurfaces* device = nullptr;  // null: no accelerated surfaces
  Audio* audio = nullptr;
  FileSystem* files = nullptr;  // null: nothing can be written
  BackEndChoice backEnd = BackEndChoice::ByDepth;
  BackdropFit backdropFit = BackdropFit::Stretch;
};
