#pragma once
// A full-screen session of the Windows saver that moves on, as the settings
// in win.ini ask: the schedule's movie for the time of day at the start
// (quiet rules without sound), the next movie after CycleMinutes (from the
// schedule's folder, else the movies installed beside the saver's own), and
// no sound after QuietAfterMinutes. None of it applies to the preview.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/shell/movie_shuffle.h"
#include "engine/shell/schedule.h"
#include "engine/shell/session_clock.h"

struct SaverSession;
class Win32Host;

// The movies of `folder` (projects and packages by their content), sorted;
// with `projectsOnly`, only files named *.apj are looked at (the Windows
// folder holds the installed savers' movies among much else).
std::vector<std::string> ListWin32Movies(const std::string& folder, bool projectsOnly);

class Win32MovieSession {
 public:
  // `saverPath` is the saver's own path; the session outlives this object's
  // use of it. `cycleAfterFrames` (a test hook; 0: none) moves on every N
  // idle passes besides the stored minutes.
  Win32MovieSession(Win32Host& host, SaverSession& session, const std::string& saverPath,
                    int64_t cycleAfterFrames = 0);

  // Before the window is made: the schedule's movie, when a rule holds,
  // named for the show, and its sound set. A show `beside` others that
  // started before it (another monitor's) takes the next movie of the
  // saver's folder, so that every monitor plays another one while the
  // folder has enough.
  void Begin(bool beside = false);
  // On every idle pass: the quiet time and the cycle.
  void OnIdlePass();

 private:
  // The movie or folder the next movie comes from, and whether it is quiet.
  void ApplyRule(const ScheduleRule* rule);
  [[nodiscard]] std::string NextFrom(const std::string& path);

  Win32Host& host_;
  SaverSession& session_;
  std::string ownFolder_;  // where the movies beside the saver are
  std::string ownMovie_;
  Schedule schedule_;
  MovieShuffle shuffle_;
  SessionClock clock_;
  int64_t cycleAfterFrames_ = 0;
  int64_t passes_ = 0;
  bool quiet_ = false;  // the quiet time has come
};
