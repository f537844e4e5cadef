#pragma once
// Aseprite's JSON export of a sprite: the sheet picture it names, where each
// frame lies on it (with the box a trimmed frame came from), each frame's
// duration, and the tags that group frames into animations. Both layouts of
// the export are read: frames as an array (json-array) or as an object keyed
// by frame name (json-hash), in file order.
#include <cstdint>
#include <string>
#include <vector>

#include "apps/gbx/png_import.h"
#include "engine/core/status.h"

struct AsepriteFrame {
  int32_t x = 0, y = 0, width = 0, height = 0;  // the box on the sheet
  int32_t sourceWidth = 0, sourceHeight = 0;    // the frame before trimming
  int32_t offsetX = 0, offsetY = 0;             // where the box lies in it
  int32_t durationMs = 0;                       // 0 when the export gives none
};

// Which way a tag plays its frames. Ping-pong goes to the far end and back
// without showing either end twice in a row.
enum class TagDirection { Forward, Reverse, PingPong, PingPongReverse };

struct AsepriteTag {
  std::string name;
  int32_t from = 0;  // first and last frame, both taken
  int32_t to = 0;
  TagDirection direction = TagDirection::Forward;
};

struct AsepriteExport {
  std::string image;                        // the sheet, relative to the JSON file
  int32_t sheetWidth = 0, sheetHeight = 0;  // meta.size, 0 when absent
  std::vector<AsepriteFrame> frames;
  std::vector<AsepriteTag> tags;
};

// Reads the export's text. A failure naming the key at fault and why (a key
// missing, a box outside its frame, a tag outside the frames, rotated frames).
Status ReadAsepriteExport(const std::string& text, AsepriteExport& out);

// Every frame of the export taken from its sheet, trimmed frames put back in
// their whole size (transparent around). A failure when a box lies outside
// the sheet.
Status AsepriteFrames(const AsepriteExport& sprite, const BgraPicture& sheet,
                      std::vector<BgraPicture>& frames);

// The frame numbers a tag plays in one round, in order.
std::vector<int32_t> TagSequence(const AsepriteTag& tag);
