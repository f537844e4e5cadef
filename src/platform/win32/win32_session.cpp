/*
 * Chooses the movie a full-screen show plays, at its start and again while it runs, and settles
 * whether it has sound. The constructor reads the settings through the host, Begin puts the first
 * path into the session, and OnIdlePass later replaces that path and posts Create. Both get their
 * movie from NextFrom, which lets the shuffle pick from a folder's listing. Sound is switched
 * through the host's soundOverride, which the schedule's rules and the quiet time share.
 */
#include "platform/win32/win32_session.h"

#include <algorithm>
#include <cstdio>

#include "engine/project/project_format.h"
#include "engine/shell/saver_proc.h"
#include "engine/shell/settings.h"
#include "engine/shell/viewer.h"
#include "platform/win32/saver_movie.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_host.h"

namespace {

[[nodiscard]] bool EndsWithApj(const std::string& name) {
  // Without this the subtraction below would wrap for names under four characters.
  if (name.size() < 4) return false;
  const std::string tail = name.substr(name.size() - 4);
  return lstrcmpiA(tail.c_str(), ".apj") == 0;
}

// Judges by the leading bytes alone. An empty file, or one that cannot be opened or read, counts
// as no movie.
[[nodiscard]] bool IsMovieFile(const std::string& path) {
  HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  uint8_t bytes[kMovieKindBytes] = {};
  DWORD got = 0;
  const BOOL read = ReadFile(file, bytes, DWORD(sizeof bytes), &got, nullptr);
  CloseHandle(file);
  return read && got > 0 && MovieFileKindOf(bytes, size_t(got)) != MovieFileKind::None;
}

[[nodiscard]] bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  // The failure value has all bits set, so the directory bit alone would take a missing path for a
  // folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Runs from 0 to 1439: 22:30 gives 22 * 60 + 30 = 1350.
int32_t LocalMinuteOfDay() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return int32_t(now.wHour) * 60 + int32_t(now.wMinute);
}

}  // namespace

std::vector<std::string> ListWin32Movies(const std::string& folder, bool projectsOnly) {
  std::vector<std::string> movies;
  if (folder.empty()) return movies;
  const std::string prefix = folder.back() == '\\' || folder.back() == '/' ? folder : folder + "\\";
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(WidePath(prefix + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return movies;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::string name = Utf8(found.cFileName);
    // The name is tested first, so that other files are not even opened.
    if (projectsOnly && !EndsWithApj(name)) continue;
    if (IsMovieFile(prefix + name)) movies.push_back(prefix + name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // The search returns names in the file system's order; sorting gives the shuffle the same list
  // for the same files.
  std::sort(movies.begin(), movies.end());
  return movies;
}

// The process id is mixed into the shuffle's seed because savers started within one tick would
// otherwise share it.
Win32MovieSession::Win32MovieSession(Win32Host& host, SaverSession& session,
                                     const std::string& saverPath, int64_t cycleAfterFrames)
    : host_(host),
      session_(session),
      shuffle_(uint32_t(GetTickCount()) ^ (uint32_t(GetCurrentProcessId()) << 16),
               ReadShuffleState(host)),
      clock_(ReadCycleMinutes(host), ReadQuietAfterMinutes(host), int64_t(GetTickCount64())),
      cycleAfterFrames_(cycleAfterFrames) {
  const size_t slash = saverPath.find_last_of("\\/");
  ownFolder_ = slash == std::string::npos ? std::string(".") : saverPath.substr(0, slash);
  // An empty ownMovie_ means there is none, which Begin tests for.
  if (!ProjectPathForSaver(saverPath, ownMovie_)) ownMovie_.clear();
  schedule_ = ParseSchedule(ReadScheduleLines(host));
  for (const std::string& problem : schedule_.problems)
    std::fprintf(stderr, "gambolix: schedule line skipped: %s\n", problem.c_str());
}

void Win32MovieSession::ApplyRule(const ScheduleRule* rule) {
  // Once the quiet time has come it outranks the schedule: a later rule without quiet would
  // otherwise clear the override and bring the sound back.
  if (quiet_) return;
  if (rule && rule->quiet) {
    host_.soundOverride = false;
  } else {
    host_.soundOverride.reset();
  }
}

// A path that is no folder is returned without drawing from the shuffle. The listing is limited to
// projects only when the path is spelt exactly as ownFolder_.
std::string Win32MovieSession::NextFrom(const std::string& path) {
  const std::string next =
      IsFolder(path) ? shuffle_.Next(ListWin32Movies(path, path == ownFolder_)) : path;
  // A path too long for the engine goes by its short form where it has one.
  const std::string fits = EngineMoviePath(next);
  return fits.empty() ? next : fits;
}

void Win32MovieSession::Begin(bool beside) {
  const ScheduleRule* rule = MatchSchedule(schedule_, LocalMinuteOfDay());
  ApplyRule(rule);
  if (rule) {
    session_.projectPath = NextFrom(rule->path);
  } else if (beside) {
    // The round the shows before it stored says what they play.
    const std::string next = NextFrom(ownFolder_);
    if (!next.empty()) session_.projectPath = next;
  } else if (!ownMovie_.empty()) {
    // The saver's own movie plays first; the round counts it.
    shuffle_.NotePlayed(ownMovie_);
  }
  // A round that cannot be stored starts afresh at the next start.
  (void)WriteShuffleState(host_, shuffle_.State());
}

void Win32MovieSession::OnIdlePass() {
  const SessionClock::Due due = clock_.At(int64_t(GetTickCount64()));
  if (due.quieten) {
    quiet_ = true;
    host_.soundOverride = false;
    if (session_.pTheViewer) session_.pTheViewer->Quieten();
  }
  ++passes_;
  // With cycleAfterFrames_ at 300, passes 300, 600 and so on move the show on.
  const bool byFrames = cycleAfterFrames_ > 0 && passes_ % cycleAfterFrames_ == 0;
  if (!due.nextMovie && !byFrames) return;
  // The schedule is looked at only when a movie is due, so a rule whose time begins in mid-movie
  // waits for the next change.
  const ScheduleRule* rule = MatchSchedule(schedule_, LocalMinuteOfDay());
  const std::string next = NextFrom(rule ? rule->path : ownFolder_);
  // Nothing to play: the present show runs on, its sound setting untouched.
  if (next.empty()) return;
  (void)WriteShuffleState(host_, shuffle_.State());
  ApplyRule(rule);
  // Set before the post, since the show made anew on Create is to find the new path.
  session_.projectPath = next;
  session_.platform.window->Post(WindowMessage{SaverMessage::Create, 0, 0});
}
