#pragma once
// A small text label drawn with the program's own 5 x 7 bitmap font: light
// letters on a dark, opaque box (so that a label drawn afresh over the old one
// leaves nothing of it). The font knows the digits, the lower-case letters,
// the blank and ". : - / %"; any other character is drawn as a blank, and
// "\n" begins a new line.
#include <cstdint>
#include <string>
#include <vector>

struct TextLabel {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top-down
  uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

inline constexpr uint32_t kLabelInk = 0xFFFF60;    // yellow letters
inline constexpr uint32_t kLabelPaper = 0x000000;  // on black

// `text` at `scale` pixels per font dot (1 or more), with a margin of one
// scaled dot round it; lines are two dots apart, as wide as the longest.
TextLabel RenderTextLabel(const std::string& text, int32_t scale);

// The label of a frame rate: "59.9 fps" (one decimal).
std::string FrameRateText(double framesPerSecond);

// The label of a load, the share of the time the process worked: "load:
// 12.5%" for 0.125 (one decimal).
std::string LoadText(double share);
