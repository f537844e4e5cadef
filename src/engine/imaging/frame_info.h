#pragma once
// What a catalogue frame carries beside its pixels: its name, its place in
// the animation sequence, its transparency key, the project's per-frame
// values, the 16 pre-rotated copies and the opaque runs the draw list found.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/rect.h"

class Image;

// The opaque pixels of a picture as runs of columns, row by row (stored
// rows, bottom row first): what a keyed blit copies, found once when the
// picture is made rather than on every blit.
struct OpaqueRuns {
  struct Run {
    int32_t begin;  // first opaque column
    int32_t end;    // one past the last
  };
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> rowStart;  // height + 1 offsets into runs
  std::vector<Run> runs;
  // The box of the opaque pixels, top-down (empty when there are none): a
  // device that reads every pixel it is given is given only this.
  Rect box;
  // Sets `box` from the runs, once they are all noted.
  void FindBox();
};

struct FrameInfo {
  // --- The sprite fields: what every copy of the frame carries ---
  std::optional<std::string> name;
  Image* next = nullptr;   // next frame of the sequence; a FrameList owns it
  Image* first = nullptr;  // first frame of the sequence
  int32_t frameIndex = 0;
  int32_t frameCount = 0;
  int32_t keyBlue = 0;
  int32_t keyGreen = 0;
  int32_t keyRed = 0;
  int32_t keyTolerance = 0;
  int32_t reserved = 0;
  int32_t rotateInWidth = 0;
  int32_t frameExtra = 0;

  // --- What belongs to these pixels alone, never copied ---
  std::array<std::unique_ptr<Image>, 16> rotations;
  // The opaque runs of the pixels as the draw list made them; whoever
  // changes the pixels afterwards drops them (the operations of Image do).
  std::shared_ptr<const OpaqueRuns> opaqueRuns;

  // The one copy of a frame's sprite fields, for every picture made from
  // another (a copy, a turn): all of the above but the rotations and the
  // opaque runs.
  void CopySpriteFields(const FrameInfo& from);
  // The sprite fields of a picture that is no frame of any sequence yet
  // (`self` its own first frame).
  void ClearSpriteFields(Image* self);
};
