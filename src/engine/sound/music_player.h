#pragma once
// MusicPlayer: the background track on the MIDI sequencer. A play announces
// its end as a SaverMessage::MusicNotify in the saver window's queue; the
// window procedure hands that message to NotifyProc, and OnNotify repeats the
// track as many times as it was asked to.
#include <cstdint>

#include "engine/platform/platform.h"

class Services;
struct WindowMessage;

inline constexpr uint32_t kTrackEnd = 0xFFFFFFFF;

class MusicPlayer {
 public:
  // Counts the MIDI outputs and takes the saver window as the receiver of
  // completion notices. With no MIDI output there is no receiver, so a track
  // is never repeated. With MIDI output but no window to receive notices, the
  // end of the program is requested with code 401.
  MusicPlayer(Platform& platform, Services& services);
  // Forgets the notice receiver, then closes the device.
  ~MusicPlayer();
  MusicPlayer(const MusicPlayer&) = delete;
  MusicPlayer& operator=(const MusicPlayer&) = delete;

  // Opens `file` on the sequencer (closing a device still open). True when it
  // is open and its length could be read; on false nothing is open.
  [[nodiscard]] bool Open(const char* file);
  // Starts a play from `from` ms (0: where the device stands, the beginning
  // after Open) to `to` ms (kTrackEnd: the end), with `loops` plays due after
  // it (-1: without end). On false the device has been closed.
  [[nodiscard]] bool Play(int32_t loops, uint32_t from, uint32_t to);
  // A play has ended: plays again from nFrom (0: the beginning) while loops
  // are due, else closes the device.
  void OnNotify();
  // Stops the play; a device that refuses to stop is closed.
  void Stop();
  // Closes the device, waiting for it.
  void Close();

  // The notification window's procedure: a MusicNotify message reaches
  // OnNotify when this player has a receiver. True when the message was a
  // completion notice (whether or not it was acted on).
  [[nodiscard]] bool NotifyProc(const WindowMessage& message);

  // --- Members in the design's order ---
  uint32_t nDeviceId = 0;             // the open sequencer device; 0 = none
  bool bPlaying = false;              // a play started and not stopped or closed
  int32_t nMidiDevices = 0;           // 0 also when the mapper's query failed
  int32_t nLoops = 0;                 // plays still due after the current one; -1 = endless
  uint32_t nFrom = 0;                 // start of each play in ms; 0 = the beginning
  uint32_t nTo = kTrackEnd;           // end of each play in ms; kTrackEnd = the end
  SaverWindow* hNotifyWnd = nullptr;  // receiver of completion notices

 private:
  // Starts a play of the stored range; `fromAlways` sends the start even when
  // it is 0, as every repeat must (the device stands at the end by then).
  [[nodiscard]] bool StartPlay(bool fromAlways);
  // Closes without waiting, after a failure.
  void CloseAfterFailure();

  Platform& platform_;
};
