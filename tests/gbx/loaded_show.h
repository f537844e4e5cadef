#pragma once
// What the player holds after loading a project the way the saver does,
// copied out of its Viewer. The engine's headers stay in loaded_show.cpp: the
// engine's sound-slot enum and the manifest's SoundSlot share one name, so no
// file can include both.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Host;
class Services;

namespace gbxtest {

inline constexpr int kLoadedShowParameters = 22;

struct LoadedPicture {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitCount = 0;
};

struct LoadedFrame {
  std::optional<std::string> name;
  int first = -1;  // the catalogue position of the frame's `first`; -1: none there
  int32_t frameIndex = 0;
  int32_t frameCount = 0;
  int32_t keyRed = 0, keyGreen = 0, keyBlue = 0, keyTolerance = 0;
  int32_t frameExtra = 0;
  int32_t rotateInWidth = 0;
  bool rotated = false;  // the first pre-rotated copy exists
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitCount = 0;
  std::vector<uint8_t> bgr;  // top-down pixels, of 24-bit frames only
};

struct LoadedShow {
  bool loaded = false;
  int32_t bFromPackage = 0;
  int32_t bFilesEmbedded = 0;
  int32_t bXorMode = 0;
  int32_t bLoopBackgroundTrack = 0;
  std::string soundNames[4];  // background track, effects 1 to 3
  int32_t soundSize[4] = {};
  std::optional<std::vector<uint8_t>> soundData[4];  // nullopt: no buffer
  std::string backdropName;
  std::optional<LoadedPicture> backdrop;
  std::optional<LoadedPicture> preview;
  // In file order; the rotated copies' flag is the process's.
  int32_t show[kLoadedShowParameters] = {};
  int32_t playAreaRight = 0;
  int32_t playAreaBottom = 0;
  std::vector<LoadedFrame> catalogue;
};

// Loads `path` into a fresh Viewer on a 640 x 480 screen of 32 bits, full
// screen or for the preview window, with the POSIX file system (a package is
// unpacked beside itself), `host` and `services` (built on it) for the boxes
// and the exit request.
LoadedShow LoadShow(Host& host, Services& services, const std::string& path, bool previewMode);

}  // namespace gbxtest
