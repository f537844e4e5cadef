#pragma once
// The Host seam: the platform services the engine relies on, shaped by what
// the engine needs rather than by any one system's calls. A front-end
// implements it; the engine receives it by reference.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/message_sink.h"

struct ScreenInfo {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
  bool palettised = false;  // a 256-colour display that realises palettes
};

struct CursorPos {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const CursorPos&) const = default;
};

// The boxes and the report line are the MessageSink's (the part of the host
// the Services use).
class Host : public MessageSink {
 public:
  virtual ScreenInfo Screen() = 0;

  // State of the key that a keyboard scan code (0..255) stands for: 0 when it
  // is up and has not been pressed since the last query, non-zero otherwise.
  virtual int16_t KeyState(int scanCode) = 0;
  virtual CursorPos Cursor() = 0;

  // A profile value (section, key): the settings of shell/settings.cpp;
  // nullopt when it is not stored.
  virtual std::optional<std::string> ReadProfileString(const std::string& section,
                                                       const std::string& key) = 0;
  [[nodiscard]] virtual bool WriteProfileString(const std::string& section, const std::string& key,
                                                const std::string& value) = 0;

  // Seconds since the epoch.
  virtual int64_t TimeSeconds() = 0;

  // Free bytes on the file system that holds `directory`; nullopt when unknown.
  virtual std::optional<uint64_t> FreeSpace(const std::string& directory) = 0;

  // The desktop as it was before the saver appeared, as 24-bit pixels in
  // blue-green-red order, rows top-down, `rowBytes` apart. False when no copy
  // can be had.
  [[nodiscard]] virtual bool CopyDesktop(int32_t width, int32_t height, uint8_t* pixels,
                                         int32_t rowBytes) = 0;
};
