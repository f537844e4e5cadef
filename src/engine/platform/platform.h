#pragma once
// The set of seams one front-end hands to the engine. Each seam is declared in
// its own header beside this one; the engine holds them by reference and never
// reaches the platform any other way.
class Host;
class SaverWindow;       // window and message queue (saver_window.h)
class ScreenPresenter;   // presents the memory back-end's screen (screen_presenter.h)
class DeviceSurfaces;    // the accelerated-surface layer (device_surfaces.h)
class Audio;             // wave and MIDI playback (audio.h)

struct Platform {
  Host& host;
  SaverWindow& window;
  ScreenPresenter& presenter;
  DeviceSurfaces* device;  // null where the front-end has no accelerated surfaces
  Audio& audio;
};
